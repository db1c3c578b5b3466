#include "usb/Link.h"

#include <QCoreApplication>
#include <QTimer>
#include <optional>

#include "protocol/MainState.h"
#include "platform/FrontEnd.h"
#include "platform/ConsoleLog.h"
#include "platform/Dialogs.h"
#include "protocol/Communication.h"
#include "protocol/PeriodicRead.h"
#include "usb/D2XXUnit.h"

FirmwareUpgradeStart StartFirmwareUpgradeHook = nullptr;
UnlinkedListener UnlinkedHook = nullptr;
SilentPedalProbe SilentPedalAtLinkHook = nullptr;
LinkModeListener LinkModeChangedHook = nullptr;

namespace {

const QString NoDeviceFound = QStringLiteral("No device found");
bool bootloaderAcknowledged = false;
bool unplugPending = false;

// A command that holds the link finishes first (its calls fail quietly now);
// then the editor unlinks as "Unlink" does and says why, once.
constexpr int UnplugRetryMs = 20;

void finishUnplug()
{
    if (!unplugPending) return;
    if (PeriodicReadMustWait()) {
        QTimer::singleShot(UnplugRetryMs, qApp, &finishUnplug);
        return;
    }
    unplugPending = false;
    if (!mainState.DeviceLinked) return;
    UnlinkDevice();
    platform::ShowMessage(PedalDisconnectedText);
}

bool noticeDeviceGone(const QString& label, ft::FT_STATUS status)
{
    if (!mainState.DeviceLinked) return false;
    ConsolePrint("pedal disconnected: " + label + DriverStatusText(status));
    if (!unplugPending) {
        unplugPending = true;
        // Not from inside the failing call: its caller still runs on the link.
        QTimer::singleShot(0, qApp, &finishUnplug);
    }
    return true;
}

// Installed with the program: a linked editor, however it came to be linked,
// is unlinked by an unplug.
[[maybe_unused]] const bool deviceGoneHookInstalled = (DeviceGoneHook = &noticeDeviceGone, true);
bool linkRequest = false;

int lowLatencyHolders = 0;
std::optional<quint8> latencyBefore;
bool bootloaderHoldsLatency = false;

// Puts the saved latency back and forgets every holder (unlink, unplug).
void dropLowLatency()
{
    if (lowLatencyHolders > 0 && latencyBefore && UsbSetLatencyTimer(*latencyBefore) == ft::FT_OK)
        ConsolePrint(QStringLiteral("latency timer: back to %1 ms").arg(*latencyBefore));
    lowLatencyHolders = 0;
    latencyBefore.reset();
    bootloaderHoldsLatency = false;
}

void greetBootloader()
{
    SetLinkParameters(BootloaderLinkMode);
    UsbSetDataCharacteristics();
    const QString reply = GreetBootloader(ReplyWait{}.firstByteMs);
    ConsoleAppend("received Byte: " + reply);
    if (IsBootloaderGreeting(reply)) {
        platform::ShowMessage("Connection to bootloader succeeded, ready for firmware upgrade");
        frontEnd().bootloaderGreeted();
        if (StartFirmwareUpgradeHook) StartFirmwareUpgradeHook();
    } else {
        platform::ShowMessage("Connection to bootloader failed");
    }
}

}  // namespace

void SetLinkParameters(int mode)
{
    const bool wasBootloader = LinkSetForBootloader();
    LinkParameters.BaudRate = 115200;
    LinkParameters.WordLength = ft::FT_BITS_8;
    LinkParameters.StopBits = ft::FT_STOP_BITS_1;
    LinkParameters.Parity = mode == BootloaderLinkMode ? ft::FT_PARITY_EVEN : ft::FT_PARITY_NONE;
    if (LinkSetForBootloader() != wasBootloader) {
        // Thousands of one-byte replies: the adapter hands each over at once.
        if (LinkSetForBootloader() && !bootloaderHoldsLatency) {
            bootloaderHoldsLatency = true;
            HoldLowLatency(QStringLiteral("the bootloader"));
        } else if (!LinkSetForBootloader() && bootloaderHoldsLatency) {
            bootloaderHoldsLatency = false;
            ReleaseLowLatency();
        }
        if (LinkModeChangedHook) LinkModeChangedHook();
    }
}

void HoldLowLatency(const QString& why)
{
    if (lowLatencyHolders++ > 0) return;
    quint8 before = 0;
    if (UsbGetLatencyTimer(&before) != ft::FT_OK) {
        ConsolePrint("latency timer: not adjustable on this port; " + why + " goes on at its latency");
        return;
    }
    for (const quint8 ms : {quint8(1), quint8(2)}) {
        if (UsbSetLatencyTimer(ms) == ft::FT_OK) {
            latencyBefore = before;
            ConsolePrint(QStringLiteral("latency timer: %1 ms for %2 (was %3 ms)").arg(ms).arg(why).arg(before));
            return;
        }
    }
    ConsolePrint(QStringLiteral("latency timer: the adapter keeps %1 ms for %2").arg(before).arg(why));
}

void ReleaseLowLatency()
{
    if (lowLatencyHolders == 0 || --lowLatencyHolders > 0) return;
    if (latencyBefore && UsbSetLatencyTimer(*latencyBefore) == ft::FT_OK)
        ConsolePrint(QStringLiteral("latency timer: back to %1 ms").arg(*latencyBefore));
    latencyBefore.reset();
}

bool LinkSetForBootloader()
{
    return LinkParameters.Parity == ft::FT_PARITY_EVEN;
}

bool RefusedOnBootloaderLink(const QString& what)
{
    if (!LinkSetForBootloader()) return false;
    ConsolePrint(QStringLiteral("%1 refused: the link is set for the pedal's bootloader; nothing sent").arg(what));
    return true;
}

bool BootloaderAnswered()
{
    return bootloaderAcknowledged;
}

void SetBootloaderAnswered(bool answered)
{
    bootloaderAcknowledged = answered;
}

bool IsBootloaderGreeting(const QString& reply)
{
    return reply == QString::fromLatin1(BootloaderAck) || reply == QStringLiteral("1F");
}

QString GreetBootloader(int firstByteMs)
{
    UsbPurgeRx();  // the answer must be the first byte after the greeting
    // Both tries together take no longer than the one wait allowed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TxBuffer[0] = 0x7F;
        UsbWrite(1);
        if (LastDriverStatus != ft::FT_OK) return {};
        ReplyWait wait;
        wait.firstByteMs = firstByteMs / 2;
        QByteArray reply;
        if (ReadReplyText(reply, wait).ok()) {
            const QString text = QString::fromLatin1(reply);
            if (IsBootloaderGreeting(text)) bootloaderAcknowledged = true;
            return text;
        }
        if (DeviceGone()) return {};
    }
    return {};
}

void ListDevices()
{
    GetFTDeviceCount();
    for (ft::DWORD i = 0; i < DeviceCount; ++i) {
        GetFTDeviceSerialNo(int(i));
        const QString serial = QString::fromLocal8Bit(DeviceString);
        frontEnd().serialNumberListed(serial);
        mainState.DeviceSerialNumber = serial;
        GetFTDeviceDescription(int(i));
        frontEnd().showDeviceName(QString::fromLocal8Bit(DeviceString));
    }
}

void ScanAndLink()
{
    if (LinkBusy()) {
        ConsolePrint("link busy: Scan And Link refused while waiting for the pedal");
        return;
    }
    frontEnd().showDeviceName("Device Name");
    // A failed count leaves the previous one; a scan then finds nothing.
    if (GetFTDeviceCount() != ft::FT_OK) DeviceCount = 0;
    ConsolePrint("FT device count: " + QString::number(DeviceCount));
    if (DeviceCount == 0) {
        platform::ShowMessage(NoDeviceFound);
        frontEnd().showDeviceName(NoDeviceFound);
        return;
    }
    const ft::DWORD count = DeviceCount;
    for (ft::DWORD i = 0; i < count; ++i) {
        if (GetFTDeviceSerialNo(int(i)) != ft::FT_OK) continue;  // DeviceString would still name the previous device
        ConsolePrint("FT_Device_String: " + QString::fromLocal8Bit(DeviceString));
        mainState.DeviceSerialNumber = QString::fromLocal8Bit(DeviceString);
        if (GetFTDeviceDescription(int(i)) == ft::FT_OK)
            frontEnd().showDeviceName(QString::fromLocal8Bit(DeviceString));
        // One link at a time: a second open would leave the first device open
        // with no handle to close it.
        if (LinkDevice()) return;
    }
}

bool LinkDevice()
{
    if (LinkBusy()) {
        ConsolePrint("link busy: Link refused while waiting for the pedal");
        return false;
    }
    const bool ok = OpenDevice();
    if (!ok) return false;  // nothing to ask a device that is not open
    mainState.DeviceLinked = true;
    // The bootloader takes no pedal commands: the front end keeps them off
    // while the link is set for it.
    frontEnd().linkedCommands();
    ConsolePrint(QStringLiteral("firmware upgrade mode: ") + (mainState.FirmwareUpgradeMode ? "True" : "False"));
    if (mainState.FirmwareUpgradeMode)
        StopPeriodicRead();
    else
        StartPeriodicRead();
    // A bootloader that has answered would take 02 00 for a command and
    // refuse it; it gets no device-information request.
    const bool bootloaderLinked = mainState.FirmwareUpgradeMode && bootloaderAcknowledged;
    if (!mainState.LegacyUpgradeMode && !bootloaderLinked && RequestDeviceInfoHook) {
        linkRequest = true;
        RequestDeviceInfoHook();
        linkRequest = false;
    }
    return true;
}

bool OpenDevice()
{
    bootloaderAcknowledged = false;
    ConsolePrint("serial number: " + mainState.DeviceSerialNumber);
    // Every link starts on the firmware's settings; the greeting below
    // changes them for a bootloader.
    SetLinkParameters(NormalLinkMode);
    const ft::FT_STATUS status = Open_USB_Device_By_Serial_Number(mainState.DeviceSerialNumber);
    if (status != ft::FT_OK) {
        // No greeting goes to a device that is not open, but the user still
        // learns that the bootloader link failed (driver errors are often off
        // in firmware-upgrade mode).
        if (mainState.FirmwareUpgradeMode) platform::ShowMessage("Connection to bootloader failed");
        return false;
    }
    // An unplug of the previous link not yet dealt with belongs to that
    // link: it must not unlink this one.
    unplugPending = false;
    frontEnd().showDeviceName(frontEnd().deviceName() + " linked");
    UsbSetBaudRate();
    UsbSetDataCharacteristics();
    ConsolePrint("FT_HANDLE: 0x" + DeviceHandleText());
    ConsoleAppend("baud rate = " + QString::number(LinkParameters.BaudRate));
    if (mainState.FirmwareUpgradeMode) greetBootloader();
    return true;
}

bool UnlinkDevice()
{
    if (LinkBusy()) {
        ConsolePrint("link busy: Unlink refused while waiting for the pedal");
        return false;
    }
    dropLowLatency();  // before the close: the adapter keeps its timer
    if (UsbClose() != ft::FT_OK) return false;
    // A link that talked to the bootloader takes its upgrade mode with it:
    // the next link finds whatever the pedal runs then, and a bootloader
    // still waiting there is offered the upgrade again.
    if (bootloaderAcknowledged && mainState.FirmwareUpgradeMode) {
        mainState.FirmwareUpgradeMode = false;
        mainState.LegacyUpgradeMode = false;
    }
    frontEnd().showDeviceName(frontEnd().deviceName().remove("linked"));
    frontEnd().unlinkedCommands();
    mainState.DeviceLinked = false;
    bootloaderAcknowledged = false;
    // The next link starts on the firmware's settings.
    SetLinkParameters(NormalLinkMode);
    StopPeriodicRead();
    if (UnlinkedHook) UnlinkedHook();
    return true;
}

bool LinkRequestRunning()
{
    return linkRequest;
}

void ResetLink()
{
    StartFirmwareUpgradeHook = nullptr;
    UnlinkedHook = nullptr;
    SilentPedalAtLinkHook = nullptr;
    LinkModeChangedHook = nullptr;
    lowLatencyHolders = 0;
    latencyBefore.reset();
    bootloaderHoldsLatency = false;
    linkRequest = false;
    bootloaderAcknowledged = false;
    unplugPending = false;
}
