#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>

class QIODevice;

namespace pedal {

class PedalModel;  // the device behind the wire (firmware, bootloader, EEPROM)

// The virtual pedal as the host's serial side sees it: bytes written by the
// editor travel to the device model and its answers come back over a wire
// that takes its time at the configured baud rate and parity, after a
// turnaround latency.  Time comes from platform::NowUs(), so tests that
// install a virtual clock see the same timing without waiting.
//
// This is the whole surface the FT device layer's `virtual` backend uses.
class VirtualPedal {
public:
    VirtualPedal();
    ~VirtualPedal();

    // What the device list shows.
    QString serialNumber() const;  // "BR000015"
    QString description() const;   // "Brontle MK3"

    // False once the pedal is unplugged: every host call then fails.
    bool present() const;

    // Serial settings of the bridge; codes as the FTDI library uses them:
    // wordLength 7 or 8, stopBits 0 (one) or 2 (two), parity 0 none, 1 odd,
    // 2 even, 3 mark, 4 space.
    void setBaudRate(quint32 baud);
    void setDataCharacteristics(int wordLength, int stopBits, int parity);

    // Host side of the wire.  Once unplugged, hostWrite and hostAvailable
    // return -1, hostRead returns nothing and hostPurge does nothing.
    // hostWrite takes every byte, as a driver does, but what does not fit
    // the receive buffer is lost (see kBufferBytes).
    qint64 hostWrite(const QByteArray& bytes);  // bytes accepted (all, while present)
    qint64 hostAvailable();                     // bytes arrived in the receive queue by now
    QByteArray hostRead(qint64 maxBytes);       // takes up to maxBytes arrived bytes
    void hostPurge(bool rx, bool tx);

    // The device behind the wire: its state, EEPROM and flash, and the
    // faults on demand (model().faults() for silence, short, garbled,
    // four-digit and split replies; model().bootloader().setNackFault() for
    // a NACK at a chosen bootloader step; unplug() below).  Not guarded:
    // use it from the thread that makes the host calls.
    PedalModel& model();

    // --- Beyond what the device layer uses: set-up for tests and the
    // pseudo-terminal program. ---

    // Unplugging loses everything in flight; plugging in powers the pedal up
    // again (into the bootloader when SHIFT is held).
    void unplug();
    void plugIn();
    void setSerialNumber(const QString& serial);

    // Turnaround before an answer reaches the host's receive queue (the FTDI
    // latency timer, 16 ms unless changed).
    void setLatencyMs(int ms);
    int latencyMs() const;

    // On a pseudo-terminal the frame format does not travel, so the pedal
    // cannot insist on its parity there.
    void setFormatChecked(bool checked);

    // What each direction of the link holds at most, as a real adapter and
    // UART do: bytes the host writes while this many still wait for the
    // wire to the pedal, and bytes the pedal sends while this many wait for
    // the host to read them, are dropped, counted and recorded as events.
    // The editor hands a whole algorithm upload (up to 64 KiB) to the
    // driver at once and then waits for the answer, and answers at most a
    // 16 KiB memory dump, so it never loses a byte; a client that writes
    // faster than the wire carries loses what does not fit, and memory
    // stays flat.  (64 KiB for the host driver's queue, 4 KiB for the
    // adapter's and the microcontroller's buffers.)
    static constexpr qint64 kBufferBytes = 64 * 1024 + 4 * 1024;
    qint64 droppedToPedal() const;  // bytes lost so far on the way to the pedal
    qint64 droppedToHost() const;   // bytes lost so far on the way to the host
    // Bytes that the host side could not take and lost on its own (the
    // pseudo-terminal program's buffer toward a client that does not read).
    void hostOverrun(qint64 bytes);

    quint32 baudRate() const;
    // Time that `bytes` bytes take on the wire at the current settings.
    qint64 wireTimeUs(qint64 bytes) const;
    // When the next byte reaches either end, or -1 when nothing is in flight.
    qint64 nextEventUs();

    // Every message received and sent, as hex with a time stamp, one a line.
    void setTrace(QIODevice* device);  // nullptr: none

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The pedal that the `virtual` backend lists when the editor runs with
// --virtual-pedal; tests install their own.
VirtualPedal* InstalledVirtualPedal();
void InstallVirtualPedal(VirtualPedal* pedal);  // nullptr: none listed

}  // namespace pedal
