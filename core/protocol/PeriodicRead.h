#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// The periodic read: every 50 ms while the pedal is linked in normal mode,
// Timer_USB_Read's tick drains the receive queue, so that stray bytes do not
// end up in the next command's reply, and checks the one unsolicited answer,
// the memory dump (0xAB followed by the 16,384 bytes of the settings
// memory), for emptiness.

constexpr quint8 MemoryDumpMark = 0xAB;
constexpr int MemoryBytes = 16384;
constexpr int MemoryDumpBytes = MemoryBytes + 1;
// A dump that stops growing for this long is given up as incomplete.
constexpr int MemoryDumpQuietLimitMs = 2000;

// Body of TformMain::Timer_USB_ReadTimer.
void PeriodicRead();
// The 50 ms timer whose tick runs PeriodicRead (the main window's
// Timer_USB_Read, or the command line's own); none: the read never runs.
class QTimer;
void SetPeriodicReadTimer(QTimer* timer);

// Stop and start Timer_USB_Read: a command that waits for a reply stops it
// first, since a tick would take the reply out of the receive queue.
void StopPeriodicRead();
void StartPeriodicRead();
bool PeriodicReadRunning();

// Stops the periodic read for a scope and starts it again at its end if it
// ran before and the pedal is still linked.
class PeriodicReadPause {
public:
    PeriodicReadPause();
    ~PeriodicReadPause();
    PeriodicReadPause(const PeriodicReadPause&) = delete;
    PeriodicReadPause& operator=(const PeriodicReadPause&) = delete;

private:
    bool wasRunning;
};

// True when the 16,384 memory bytes after the mark are all 0xFF.  `dump`
// holds the mark and at least MemoryBytes bytes after it.
bool MemoryIsEmpty(const QByteArray& dump);
// The console line of one memory byte: "100: 00".
QString MemoryDumpLine(int address, quint8 value);

// Bytes of a dump collected so far (0 when none is being collected).
int MemoryDumpCollected();

// Back to the start values (tests).
void ResetPeriodicRead();
