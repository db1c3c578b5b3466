// The console's service input: the hand-typed parameter write and the
// EEPROM commands with the texts a user types.  Text that is not hex of
// the right length sends nothing; text that is sends exactly its message;
// nothing goes out while the link is set for the bootloader.
#include "FuzzSupport.h"

#include "firmware/BootloaderSession.h"
#include "firmware/EepromService.h"
#include "protocol/Communication.h"
#include "protocol/MainState.h"
#include "usb/Link.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Session s;
    fuzz::Input in(data, size);
    mainState.DeviceLinked = true;
    const quint8 op = in.byte();
    if (op & 0x80) {
        ApplyLinkParameters(BootloaderLinkMode);
        SetBootloaderAnswered(true);
    }
    const QString first = QString::fromUtf8(in.line(64));
    const QString second = QString::fromUtf8(in.line(64));
    QString message;
    bool valid = false;
    bool sent = false;
    switch (op % 3) {
        case 0:
            sent = SendHandTypedWrite(first, second);
            valid = IsHexOfLength(first, 4) && IsHexOfLength(second, 8);
            message = HandTypedWriteMessage(first, second);
            break;
        case 1:
            sent = EraseEEPROM(first);
            valid = IsHexOfLength(first, 2);
            message = EepromEraseMessage(first);
            break;
        case 2:
            sent = ReadEEPROM(first);
            valid = IsHexOfLength(first, 2);
            message = EepromReadMessage(first);
            break;
    }
    const bool refused = LinkSetForBootloader();
    const QByteArray written = fuzz::Written(*s.device);
    if (!valid || refused) {
        Check(!sent && written.isEmpty(), "refused service input sent something", QString(written.toHex()));
        return 0;
    }
    Check(sent, "valid service input did not go out", message);
    Check(written == QByteArray::fromHex(message.toLatin1()), "the message sent is not the one typed",
          QString(written.toHex()) + " for " + message);
    return 0;
}
