#pragma once
#include <QString>

// The EEPROM service commands of the debug console, also used by "Erase
// Settings": erase and read the pedal's settings memory at an I2C address,
// and a hand-typed parameter write.  The address is two hexadecimal digits
// ("50", "51"), inserted into the message as they are.

// "0B" + address + "00" + "0000"; "0C" + address + "0000" + "0000".
QString EepromEraseMessage(const QString& i2cAddr);
QString EepromReadMessage(const QString& i2cAddr);
// "01" + four address digits + eight value digits.
QString HandTypedWriteMessage(const QString& address, const QString& data);

// True (with a console line) when `what` cannot go to the pedal now: another
// command waits for it, or the link is set for its bootloader, which would
// take the message's bytes for commands of its own.
bool EepromServiceRefused(const QString& what);

// Send the messages with their pauses (100 ms after an erase, 4000 ms after
// a read, during which the memory dump queues up for the periodic read).
// Text that is not hex of the right length is refused with a console line
// and nothing is sent.  False when nothing went out.
bool EraseEEPROM(const QString& i2cAddr);
bool ReadEEPROM(const QString& i2cAddr);
bool SendHandTypedWrite(const QString& address, const QString& data);
