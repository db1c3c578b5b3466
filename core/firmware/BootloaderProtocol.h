#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <functional>

// The STM32 system bootloader's USART protocol as the firmware upgrade uses
// it: global erase, Write Memory, Read Memory (verify) and Go, with one-byte
// replies.  Every reply is checked and every wait is bounded; a step that is
// not acknowledged ends the sequence there, so nothing is written after a
// refused or lost frame.  Each frame goes out in the driver writes the
// bootloader link has always been driven with (see BootloaderProtocol.cpp).

constexpr quint8 BootAck = 0x79;
constexpr quint8 BootNack = 0x1F;
constexpr quint32 FlashStart = 0x08000000;         // image start and Go address
constexpr quint32 VersionRecordAddress = 0x0801FC00;
constexpr int MaxFirmwareChunks = 512;
constexpr int ChunkBytes = 256;
// Room for an image below the version record.
constexpr int MaxFirmwareImageBytes = int(VersionRecordAddress - FlashStart);

// Time limits of the replies, the common flasher's: a global erase of a
// whole flash takes seconds on the larger parts (35 s allowed); everything
// else is a few milliseconds of device time plus the link's turnaround.
constexpr int BootReplyLimitMs = 1000;
constexpr int BootEraseLimitMs = 35000;
// Tries of a write or read-back frame (and the version record) that is
// refused or unanswered, each after bringing the bootloader back into step.
constexpr int FrameTries = 3;

// The image cut into Write Memory chunks, and the address of the next frame.
extern QVector<QByteArray> FirmwareChunks;
extern int ChunkCount;
extern quint32 TargetAddress;

// Address frame: the address MSB first and the XOR of its four bytes.
QByteArray AddressFrame(quint32 address);
// Data frame: N (bytes - 1), the bytes, the XOR of N and the bytes.
QByteArray DataFrame(const QByteArray& data);
// The version record's data frame for firmware n: 07, seven zeros, n, 07 ^ n.
QByteArray VersionRecordFrame(int n);
// Why an image cannot be written (empty, too large for the flash below the
// version record, no plausible vector table), or empty when it can.
QString FirmwareImageProblem(const QByteArray& image);
// Why a vector table (initial stack pointer, reset address) cannot start a
// firmware whose code ends before codeEnd, or empty when it can.
QString VectorTableProblem(quint32 stack, quint32 reset, quint32 codeEnd);

// Where a bootloader sequence stopped.
struct BootResult {
    bool ok = true;
    QString step;          // "erase", "write command", "address", "data", ...
    quint32 address = 0;   // the frame's flash address
    QString reason;        // "NOT ACK", "no reply within 1000 ms", ...
    static BootResult failure(const QString& step, quint32 address, const QString& reason)
    {
        return {false, step, address, reason};
    }
};
// "Firmware upgrade failed at the data of the frame at 0x08003900: ..."
QString BootFailureText(const BootResult& result);

// Waits at most limitMs for the next reply, logs it ("received: 79",
// "ACK" / "NOT ACK") and returns it as two hexadecimal digits ("" when none).
QString ReadBootloaderReply(int limitMs = BootReplyLimitMs);

// Cuts the image into FirmwareChunks (at most MaxFirmwareChunks) and logs them.
void SplitImageIntoChunks(const QByteArray& image);

// The single steps; each logs as the console has always shown it.
BootResult SendWriteCommand();
BootResult EraseFlash();
// Writes every chunk from FlashStart upward; `frameDone` gets the number of
// the chunk that was acknowledged (0-based).
BootResult WriteImageChunks(const std::function<void(int)>& frameDone = {});
BootResult WriteVersionRecord(int n);
BootResult SendGoCommand();
// Read Memory of `count` (1..256) bytes at `address`.  `refused` is set when
// the bootloader refuses the command itself (read-out protection).
BootResult ReadMemory(quint32 address, int count, QByteArray& data, bool* refused = nullptr);
// Reads every chunk back and compares; `frameDone` as above.  `skipped`
// is set when read-out protection refuses the read (logged, not a failure).
BootResult VerifyImageChunks(const std::function<void(int)>& frameDone = {}, bool* skipped = nullptr);

// Runs one frame's exchange (`frame`) up to FrameTries times: a refused or
// unanswered try is logged ("retry 2 of 3: the frame at 0x...") and followed
// by bringing the bootloader back into step.  The last try's failure (or a
// pulled pedal's) is the result.
BootResult TryFrame(quint32 address, const std::function<BootResult()>& frame);

// Makes sure the bootloader waits for a command: a Get Version must be
// answered exactly; otherwise a burst that ends any half-received frame, and
// the check again, a few times at most.  A bootloader thrown out of step by
// a stray byte or a frame cut off halfway is usable again afterwards.
BootResult BringBootloaderIntoStep();
// Whether the flash holds a whole firmware that Go may start: the version
// record (written last) holds a firmware number and the vector table is
// plausible.  Brings the bootloader into step first.
BootResult CheckFlashBeforeGo();

// Back to the start values (tests).
void ResetBootloaderProtocol();
