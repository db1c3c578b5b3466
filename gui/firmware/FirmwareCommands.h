#pragma once
#include "firmware/BootloaderSession.h"
#include "firmware/EraseSettings.h"

class TformMain;

// Connects the main window's "Firmware Upgrade" menu and installs what the
// link needs from the firmware upgrade (the window's opening after a
// bootloader greeting, the probe of a pedal that stays silent at link time).
// Called where the windows are created.
void InstallFirmwareUpgrade(TformMain* main);

// Run when a link gets no report: looks for a pedal waiting in its
// bootloader (even parity, 0x7F, then an ACK, or a NACK from one already
// synchronised) and offers the upgrade.  True when the bootloader answered.
bool ProbeBootloaderAfterSilence();
