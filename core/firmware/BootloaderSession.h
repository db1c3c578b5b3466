#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Getting the link to the pedal's bootloader and back, for every front end:
// "Upgrade Mode"'s entry by message and SHIFT, the probe of a pedal that
// stays silent at link time (left in its bootloader by a cut upgrade), and
// the way out after an upgrade (Go into a whole firmware, or the pedal left
// in its bootloader and unlinked).  The upgrade itself is FirmwareUpgrader's.

// Fills LinkParameters for `mode` (usb/Link.h) and applies them to the device.
void ApplyLinkParameters(int mode);

// The embedded image `name` (found without regard to case), logged as
// "Firmware num of bytes: N"; nothing (and a message box) when it is missing.
std::optional<QByteArray> LoadFirmwareImage(const QString& name);

// The firmware number a choice of the upgrade window names: the digits after
// "Firmware_" ("Firmware_14" gives 14); nullopt for any other text.
std::optional<int> FirmwareNumberOfName(const QString& name);

// How the entry into the bootloader by message ended.
enum class BootloaderEntry {
    Legacy,    // no firmware of 9 or more known: the legacy way (LegacyUpgradeMode set), nothing sent
    Declined,  // No to the SHIFT question: only the bypass went out; FirmwareUpgradeMode is false again
    Refused,   // another command holds the link; nothing further sent
    Greeted,   // the bootloader answered; "Release SHIFT button and click OK." has been shown
    NoAnswer,  // no bootloader answered; "Connection to bootloader failed" has been shown
};
// "Upgrade Mode" turned on (FirmwareUpgradeMode set): from firmware 9 on,
// the bypass, the SHIFT question, the bootloader-entry message, the switch
// to the bootloader's link settings and its greeting.
BootloaderEntry EnterBootloaderByMessage();

// Asked when a pedal found waiting in its bootloader may be upgraded now.
extern const QString BootloaderRecoveryQuestion;
// Run when a link gets no report: looks for a pedal waiting in its
// bootloader (even parity, 0x7F, then an ACK, or a NACK from one already
// synchronised).  True when one answered: the link stays set for it, the
// periodic read stopped, and the firmware it showed before is forgotten.
// False (link back on the firmware's settings) otherwise.
bool FindBootloaderAfterSilence();

// Go into the new firmware, only when the flash holds a whole one: false
// (console line, nothing started) when the check or Go failed and the pedal
// is still in its bootloader.
bool StartWrittenFirmware();
// After Go: driver errors shown again, the normal link settings, a fresh
// report (still read in firmware-upgrade mode), the periodic read, and
// firmware-upgrade mode off.
void ReturnToNormalLink();
// The pedal stays in its bootloader: says so, and sets the link and the mode
// back for the next link.  The caller then unlinks.
void LeaveInBootloader();
