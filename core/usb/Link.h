#pragma once
#include <QString>

// Discovery and link: list the attached devices at start-up, link the pedal
// with "Scan And Link", greet its bootloader in firmware-upgrade mode, and
// unlink it.  The main window's handlers (menuScanClick, ConnectOnClick,
// Link, menuDisconnectClick) call these.

// Shown once when the linked pedal goes away (a driver call reports the
// device gone); the editor is then unlinked as "Unlink" leaves it.
inline const QString PedalDisconnectedText = QStringLiteral("The pedal was disconnected.");

// Link parameter modes; the numbers are also the library's parity codes.
constexpr int NormalLinkMode = 0;
constexpr int BootloaderLinkMode = 2;

// The bootloader's acknowledgement as ReadReplyText gives it in
// firmware-upgrade mode.
inline const QByteArray BootloaderAck = QByteArrayLiteral("79");

// Fills LinkParameters for `mode`: 115,200 baud, 8 data bits, 1 stop bit,
// no parity (normal) or even parity (bootloader).  A change of mode is
// told to LinkModeChangedHook.
void SetLinkParameters(int mode);

// True while the link is set for the pedal's bootloader: from a greeting (at
// link, by "Upgrade Mode" or through the recovery offer) until the firmware
// is started again or the pedal is unlinked.  Nothing but bootloader frames
// may go out then: a pedal message would be taken for bootloader commands
// and throw it out of step.
bool LinkSetForBootloader();

// A command named `what` refused, with a console line, while the link is set
// for the bootloader; false (nothing said) otherwise.
bool RefusedOnBootloaderLink(const QString& what);

// True once the bootloader has answered on this link (ACK or NOT ACK to the
// synchronisation byte); cleared by an unlink, a new open and a started
// firmware.
bool BootloaderAnswered();
void SetBootloaderAnswered(bool answered);

// Sends the bootloader's synchronisation byte 0x7F and returns its answer
// as two hexadecimal digits ("79", "1F"), or "" when none came within
// firstByteMs (for both tries together).  A bootloader synchronised before takes a lone 0x7F for a
// command and waits for its complement, so a silent first try is followed
// by a second 0x7F, which such a bootloader refuses with NOT ACK.  Either
// answer means a bootloader in step.  The link must be in firmware-upgrade
// mode (replies in the bootloader's form).
QString GreetBootloader(int firstByteMs);
bool IsBootloaderGreeting(const QString& reply);

// Told when the link changes between normal and bootloader settings; the
// windows install the switching of their pedal commands here.
using LinkModeListener = void (*)();
extern LinkModeListener LinkModeChangedHook;

// Start-up listing: appends the serial numbers to "Device Serial: ", takes
// the last device's serial number and description.  Opens nothing.
void ListDevices();

// "Scan And Link": links the first listed device whose open succeeds and
// opens no further one.
void ScanAndLink();

// Body of TformMain::Link: opens the device named by DeviceSerialNumber and,
// on success, enters the linked state and asks for the device information.
// True when linked.
bool LinkDevice();

// Opens by serial number and applies the link parameters; in
// firmware-upgrade mode it then greets the bootloader (a failed open there
// shows "Connection to bootloader failed" and sends nothing).  True when the
// open succeeded.
bool OpenDevice();

// "Unlink": closes the device; false (and still linked) when the close fails.
bool UnlinkDevice();

// Run after a bootloader acknowledgement in OpenDevice; the firmware upgrade
// unit installs its StartFirmwareUpgrade here.
using FirmwareUpgradeStart = void (*)();
extern FirmwareUpgradeStart StartFirmwareUpgradeHook;

// Run at the end of every unlink (Unlink, or the pedal pulled); the firmware
// upgrade unit installs the closing of its window here.
using UnlinkedListener = void (*)();
extern UnlinkedListener UnlinkedHook;

// Run when the report asked for at link time does not come; true when it
// found why (a pedal waiting in its bootloader) and dealt with it.  The
// firmware upgrade unit installs its bootloader probe here.
using SilentPedalProbe = bool (*)();
extern SilentPedalProbe SilentPedalAtLinkHook;
// True while a link runs its device-information request.
bool LinkRequestRunning();

// Back to the start values (tests).
void ResetLink();

// The adapter's lowest latency while many short replies are awaited: the
// bootloader's (from its greeting to Go, held by the link's mode) and the
// uploads'.  The first holder saves the timer and asks for 1 ms (2 ms where
// the chip refuses 1); the last one puts the saved value back.  A port
// without a timer (a pseudo-terminal, another driver) goes on as it is, with
// one console line.  An unlink (or an unplug) puts it back before the close.
void HoldLowLatency(const QString& why);
void ReleaseLowLatency();
class LowLatencyScope {
public:
    explicit LowLatencyScope(const QString& why) { HoldLowLatency(why); }
    ~LowLatencyScope() { ReleaseLowLatency(); }
    LowLatencyScope(const LowLatencyScope&) = delete;
    LowLatencyScope& operator=(const LowLatencyScope&) = delete;
};
