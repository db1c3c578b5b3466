#include "firmware/BootloaderSession.h"

#include "protocol/MainState.h"
#include "platform/ConsoleLog.h"
#include "editor/EffectEditor.h"
#include "platform/FrontEnd.h"
#include "firmware/BootloaderProtocol.h"
#include "platform/Dialogs.h"
#include "platform/Resources.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "protocol/PeriodicRead.h"
#include "usb/D2XXUnit.h"
#include "usb/Link.h"

const QString BootloaderRecoveryQuestion = QStringLiteral(
    "The pedal is waiting in its bootloader; an earlier firmware upgrade did not finish. Upgrade its firmware now?");

namespace {

const QString BootloaderEntryMessage = QStringLiteral("7325397959298323");
// A silent pedal answers the probe within this long, or not at all.
constexpr int ProbeReplyLimitMs = 300;

}  // namespace

void ApplyLinkParameters(int mode)
{
    SetLinkParameters(mode);
    UsbSetBaudRate();
    UsbSetDataCharacteristics();
}

std::optional<QByteArray> LoadFirmwareImage(const QString& name)
{
    const std::optional<QByteArray> image = platform::FindResource(name);
    if (!image) {
        platform::ShowMessage(QStringLiteral("Resource %1 not found").arg(name));
        return std::nullopt;
    }
    ConsolePrint("Firmware num of bytes: " + QString::number(image->size()));
    return image;
}

std::optional<int> FirmwareNumberOfName(const QString& name)
{
    const int length = int(name.size());
    if (length < 10 || length > 12) return std::nullopt;
    bool ok = false;
    const int n = name.right(length - 9).toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

BootloaderEntry EnterBootloaderByMessage()
{
    bool known = false;
    const int firmware = mainState.DeviceFirmwareVersion.toInt(&known);
    if (mainState.DeviceFirmwareVersion == "0" || !known || firmware < 9) {
        mainState.LegacyUpgradeMode = true;
        return BootloaderEntry::Legacy;
    }
    SetPedalBypass(true);
    if (!platform::AskYesNo("Keep SHIFT button on the pedal pressed and click YES.")) {
        mainState.FirmwareUpgradeMode = false;
        return BootloaderEntry::Declined;
    }
    ExchangeLock lock(QStringLiteral("Upgrade Mode"));
    if (!lock.acquired()) return BootloaderEntry::Refused;
    SendHexMessage(BootloaderEntryMessage);
    platform::Sleep(200);
    mainState.FirmwareUpgradeMode = true;
    StopPeriodicRead();
    ApplyLinkParameters(BootloaderLinkMode);
    const QString reply = GreetBootloader(BootReplyLimitMs);
    ConsolePrint("received Byte from bootloader: " + reply);
    if (IsBootloaderGreeting(reply)) {
        platform::ShowMessage("Release SHIFT button and click OK.");
        return BootloaderEntry::Greeted;
    }
    platform::ShowMessage("Connection to bootloader failed");
    return BootloaderEntry::NoAnswer;
}

bool FindBootloaderAfterSilence()
{
    if (mainState.FirmwareUpgradeMode) return false;
    ConsolePrint("no report from the pedal: looking for its bootloader");
    mainState.FirmwareUpgradeMode = true;  // replies in the bootloader's form
    ApplyLinkParameters(BootloaderLinkMode);
    const QString reply = GreetBootloader(ProbeReplyLimitMs);
    ConsolePrint("bootloader probe: " + (reply.isEmpty() ? QStringLiteral("no reply") : reply));
    if (!IsBootloaderGreeting(reply)) {
        mainState.FirmwareUpgradeMode = false;
        ApplyLinkParameters(NormalLinkMode);
        return false;
    }
    // A bootloader: it runs no firmware, and whatever an earlier link showed
    // of one is gone.  The link stays set for it (no pedal command goes out).
    StopPeriodicRead();
    mainState.DeviceFirmwareVersion = "0";
    mainState.DeviceAlgorithmVersion.clear();
    frontEnd().showFirmwareVersion("Device Firmware:");
    frontEnd().showAlgorithmVersion("Device Algorithm:");
    return true;
}

bool StartWrittenFirmware()
{
    // Go only into a whole firmware: a pedal whose upgrade was cut halfway
    // (or never checked) stays in its bootloader.
    if (const BootResult check = CheckFlashBeforeGo(); !check.ok) {
        ConsolePrint("no Go: " + BootFailureText(check));
        return false;
    }
    const BootResult go = SendGoCommand();
    if (!go.ok) {
        // Not started: the pedal is still in its bootloader, where a report
        // request would find nothing.
        ConsolePrint(BootFailureText(go));
        return false;
    }
    return true;
}

void ReturnToNormalLink()
{
    ShowDriverErrors = true;
    SetBootloaderAnswered(false);
    ApplyLinkParameters(NormalLinkMode);
    // The report still comes in firmware-upgrade mode, as it always has.
    if (RequestDeviceInfoHook) RequestDeviceInfoHook();
    if (mainState.DeviceLinked) StartPeriodicRead();
    mainState.FirmwareUpgradeMode = false;
}

void LeaveInBootloader()
{
    // Go would start a half-written image; the pedal stays in its bootloader,
    // where the next link finds it and offers the upgrade again.
    platform::ShowMessage(
        "The pedal stays in its bootloader until a firmware upgrade succeeds. The editor unlinks it now; "
        "link it again to upgrade its firmware.");
    ShowDriverErrors = mainState.ReportUSBErrors;
    SetLinkParameters(NormalLinkMode);
    mainState.FirmwareUpgradeMode = false;
}
