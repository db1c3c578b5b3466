/*
 * Each EEPROM command runs the same gate before anything goes out: EepromServiceRefused rejects a
 * busy link or a bootloader link, and refuseUnlessHex rejects malformed hex text. Only then is the
 * message built and sent. Erase and read then pause with the window kept alive, so their result
 * can arrive before the caller goes on.
 */
#include "firmware/EepromService.h"

#include "platform/ConsoleLog.h"
#include "protocol/Communication.h"
#include "usb/D2XXUnit.h"
#include "usb/Link.h"

namespace {

// Returns true when the text is refused, so callers write `if (refuse...) return false`. For
// example, "5" checked for 2 digits logs a console line and returns true.
bool refuseUnlessHex(const QString& what, const QString& text, int digits)
{
    if (IsHexOfLength(text, digits)) return false;
    ConsolePrint(QStringLiteral("%1 refused: \"%2\" is not %3 hexadecimal digits; nothing sent")
                     .arg(what, text)
                     .arg(digits));
    return true;
}

}  // namespace

bool EepromServiceRefused(const QString& what)
{
    // The busy check comes first, so a busy link logs only the busy line, and the bootloader check
    // is never reached.
    if (LinkBusy()) {
        ConsolePrint(QStringLiteral("link busy: %1 refused while waiting for the pedal").arg(what));
        return true;
    }
    return RefusedOnBootloaderLink(what);
}

QString EepromEraseMessage(const QString& i2cAddr)
{
    // For example, i2cAddr "50" gives "0B" + "50" + "00" + "0000" = "0B50000000".
    return "0B" + i2cAddr + "00" + "0000";
}

QString EepromReadMessage(const QString& i2cAddr)
{
    return "0C" + i2cAddr + "0000" + "0000";
}

QString HandTypedWriteMessage(const QString& address, const QString& data)
{
    return "01" + address + data;
}

bool EraseEEPROM(const QString& i2cAddr)
{
    if (EepromServiceRefused(QStringLiteral("Erase E2P"))) return false;
    if (refuseUnlessHex(QStringLiteral("E2P address"), i2cAddr, 2)) return false;
    const QString text = EepromEraseMessage(i2cAddr);
    ConsolePrint("erase message: " + text);
    UsbPurgeTx();
    if (!SendHexMessage(text)) return false;  // nothing to wait for
    PauseWithWindowAlive(100, QStringLiteral("Erasing settings…"));
    return true;
}

bool ReadEEPROM(const QString& i2cAddr)
{
    if (EepromServiceRefused(QStringLiteral("Read E2P"))) return false;
    if (refuseUnlessHex(QStringLiteral("E2P address"), i2cAddr, 2)) return false;
    const QString text = EepromReadMessage(i2cAddr);
    ConsolePrint("Read message: " + text);
    if (!SendHexMessage(text)) return false;  // no dump will come
    // The dump collects in the receive queue meanwhile; the periodic read
    // waits for the end of the pause.
    PauseWithWindowAlive(4000, QStringLiteral("Reading memory…"));
    return true;
}

bool SendHandTypedWrite(const QString& address, const QString& data)
{
    if (EepromServiceRefused(QStringLiteral("Send"))) return false;
    // The address is checked before the data, so a bad address refuses the command without
    // checking the data.
    if (refuseUnlessHex(QStringLiteral("Send: address"), address, 4)) return false;
    if (refuseUnlessHex(QStringLiteral("Send: data"), data, 8)) return false;
    const QString text = HandTypedWriteMessage(address, data);
    ConsolePrint(text);
    return SendHexMessage(text);
}
