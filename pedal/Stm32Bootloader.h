#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

namespace pedal {

// The steps of a bootloader exchange at which the device answers; a fault
// can turn the answer at one of them into a NACK.
enum class BootStep {
    Sync,       // 0x7F
    Command,    // command byte and its complement
    Address,    // address frame of Read Memory, Write Memory, Go
    ReadCount,  // byte count of Read Memory
    WriteData,  // count, data and checksum of Write Memory
    Erase,      // global erase code or page list
};
std::optional<BootStep> BootStepFromName(const QString& name);  // "sync", "command", ... "erase"

// Memory of an STM32F103 with 128 KiB of flash (product id 0x410).
struct Stm32Memory {
    static constexpr quint32 kFlashBase = 0x08000000;
    static constexpr quint32 kFlashSize = 128 * 1024;
    static constexpr quint32 kPageSize = 1024;
    static constexpr quint32 kRamBase = 0x20000000;
    static constexpr quint32 kRamSize = 20 * 1024;
    static constexpr quint32 kRamUserBase = 0x20000200;  // the bootloader keeps the first 512 bytes
    static constexpr quint32 kSystemBase = 0x1FFFF000;
    static constexpr quint32 kSystemSize = 2048;
    static constexpr quint32 kOptionBase = 0x1FFFF800;
    static constexpr quint32 kOptionSize = 16;
    static constexpr quint32 kVersionRecord = 0x0801FC00;

    QByteArray flash = QByteArray(int(kFlashSize), char(0xFF));
    QByteArray ram = QByteArray(int(kRamSize), char(0x00));

    // A vector table at `base` whose stack pointer lies in RAM and whose
    // reset handler is Thumb code inside programmed flash.
    bool hasValidVectorTable(quint32 base = kFlashBase) const;
    // The firmware number of the version record (seven zero bytes and the
    // number), or nothing when the record is not there.
    std::optional<int> versionRecord() const;
    quint32 word(quint32 address) const;  // little-endian flash word
};

// ST's USART system bootloader (application note AN3155) as far as an
// STM32F103 implements it: synchronisation, Get, Get Version, Get ID, Read
// Memory, Go, Write Memory and Erase, with ACK/NACK and XOR checksums.
class Stm32Bootloader {
public:
    static constexpr quint8 kAck = 0x79;
    static constexpr quint8 kNack = 0x1F;
    static constexpr quint8 kVersion = 0x22;
    static constexpr quint16 kProductId = 0x410;

    // Flash timing of the F103: page erase and half-word programming.
    static constexpr qint64 kPageEraseUs = 20000;
    static constexpr qint64 kMassEraseUs = 40000;
    static constexpr qint64 kHalfWordProgramUs = 52;

    struct Answer {
        qint64 delayUs = 0;  // time the device needs before answering
        QByteArray bytes;
    };

    explicit Stm32Bootloader(Stm32Memory& memory);

    // Back to the state after reset: waiting for 0x7F.
    void reset();
    bool synchronised() const { return synced; }

    // One received byte; returns what the bootloader sends back (possibly nothing).
    Answer receive(quint8 byte);

    // Set when a Go command was accepted: the address to run from.
    std::optional<quint32> takeGo();

    // Fault: answer NACK instead of ACK at `step`, `count` times (-1: always),
    // after letting the first `skip` answers at that step through.
    void setNackFault(std::optional<BootStep> step, int count = -1, int skip = 0);

    // Time a global erase takes (larger parts take seconds).
    qint64 massEraseUs = kMassEraseUs;
    // Read-out protection: Read Memory is refused (NOT ACK to the command).
    bool readProtected = false;

    // Every frame received (command pair, address frame, data frame), for traces.
    // `accepted` is false for a frame answered with NACK.
    std::function<void(const QByteArray& frame, const QString& note, bool accepted)> onFrame;

private:
    enum class Phase {
        Command,
        Complement,
        Address,
        ReadCount,
        WriteCount,
        WriteData,
        EraseFirst,
        EraseSecond,
        ErasePages
    };

    Answer ack(BootStep step, qint64 delayUs = 0);
    Answer nack(const QString& why);
    bool nackInjected(BootStep step);
    Answer runCommand(quint8 command);
    Answer addressDone();
    Answer readCountDone();
    Answer writeDone();
    Answer eraseDone();
    void frame(const QString& note, bool accepted = true);
    QByteArray readMemory(quint32 address, int count, bool* ok) const;
    bool writable(quint32 address, int count) const;

    Stm32Memory& mem;
    bool synced = false;
    Phase phase = Phase::Command;
    quint8 command = 0;
    quint32 address = 0;
    int expected = 0;
    QByteArray buffer;
    std::optional<quint32> goAddress;
    std::optional<BootStep> nackStep;
    int nackCount = 0;
    int nackSkip = 0;
};

}  // namespace pedal
