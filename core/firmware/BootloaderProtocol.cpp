#include "firmware/BootloaderProtocol.h"

#include <optional>

#include "protocol/MainState.h"
#include "platform/ConsoleLog.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "protocol/PeriodicRead.h"
#include "usb/D2XXUnit.h"

QVector<QByteArray> FirmwareChunks;
int ChunkCount = 0;
quint32 TargetAddress = FlashStart;

namespace {

const QString AckText = QStringLiteral("79");
const QString NackText = QStringLiteral("1F");

quint32 littleWord(const QByteArray& b, int at)
{
    return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8) | (quint32(quint8(b[at + 2])) << 16) |
           (quint32(quint8(b[at + 3])) << 24);
}

// How a frame is cut into driver writes.  The bytes on the wire are the same
// however it is cut; the cuts are the ones the pedal's bootloader link has
// always been driven with: command pairs and the Go address a byte at a
// time, the data frame as count, data and checksum, the version record a
// byte at a time.  An empty list writes the frame whole.
using WritePieces = QVector<int>;

WritePieces bytewise(int count)
{
    return WritePieces(count, 1);
}

bool writeFrame(const QByteArray& bytes, QString* reason, const WritePieces& pieces = {})
{
    const WritePieces cuts = pieces.isEmpty() ? WritePieces{int(bytes.size())} : pieces;
    int at = 0;
    for (const int n : cuts) {
        std::copy(bytes.cbegin() + at, bytes.cbegin() + at + n, TxBuffer.begin());
        const int written = UsbWrite(n);
        if (LastDriverStatus != ft::FT_OK) {
            *reason = QStringLiteral("the driver could not write (") + DriverStatusText(LastDriverStatus).trimmed() + ")";
            return false;
        }
        if (written != n) {
            *reason = QStringLiteral("only %1 of %2 bytes were written").arg(at + written).arg(bytes.size());
            return false;
        }
        at += n;
    }
    return true;
}

QString replyProblem(const QString& reply, int limitMs)
{
    if (reply.isEmpty()) return QStringLiteral("no reply within %1 ms").arg(limitMs);
    if (reply == NackText) return QStringLiteral("the bootloader answered NOT ACK (1F)");
    return QStringLiteral("the bootloader answered %1 instead of ACK").arg(reply);
}

// Sends a frame and expects an acknowledgement within limitMs.
BootResult exchange(const QByteArray& frame, const QString& step, quint32 address, int limitMs = BootReplyLimitMs,
                    const WritePieces& pieces = {})
{
    QString reason;
    if (!writeFrame(frame, &reason, pieces)) return BootResult::failure(step, address, reason);
    const QString reply = ReadBootloaderReply(limitMs);
    if (reply != AckText) return BootResult::failure(step, address, replyProblem(reply, limitMs));
    return {};
}

QByteArray commandFrame(quint8 code)
{
    QByteArray f(2, '\0');
    f[0] = char(code);
    f[1] = char(~code);
    return f;
}

// Each reply costs the link one turnaround; the poll between two looks at
// the receive queue is kept well below it.
constexpr int ReplyPollUs = 100;

// Collects `count` bytes (fewer when the first is not an acknowledgement)
// within limitMs; false when they did not all come or the link failed.
// Bytes after a whole reply are dropped with the rest of the receive queue.
bool readBytes(int count, int limitMs, QByteArray& out, QString* reason)
{
    out.clear();
    const qint64 start = platform::NowMs();
    for (;;) {
        if (UsbGetQueueStatus() != ft::FT_OK) {
            *reason = QStringLiteral("the link to the pedal failed");
            return false;
        }
        if (RxQueueCount > 0) {
            const int n = UsbRead(UsbBufferSize);
            if (LastDriverStatus != ft::FT_OK) {
                *reason = QStringLiteral("the link to the pedal failed while reading");
                return false;
            }
            out.append(reinterpret_cast<const char*>(RxBuffer.data()), n);
            if (out.size() >= count || (!out.isEmpty() && quint8(out[0]) != BootAck)) break;
            continue;
        }
        if (platform::NowMs() - start >= limitMs) {
            *reason = out.isEmpty() ? QStringLiteral("no reply within %1 ms").arg(limitMs)
                                    : QStringLiteral("%1 of %2 bytes within %3 ms").arg(out.size()).arg(count).arg(limitMs);
            return false;
        }
        ProcessEventsWhileWaiting();
        platform::SleepUs(ReplyPollUs);
    }
    ConsolePrint("num of bytes received: " + QString::number(out.size()));
    if (out.size() > count) out.truncate(count);
    UsbPurgeRx();
    return true;
}

}  // namespace

QByteArray AddressFrame(quint32 address)
{
    QByteArray f(5, '\0');
    for (int i = 0; i < 4; ++i) f[i] = char((address >> (24 - 8 * i)) & 0xFF);
    f[4] = char(f[0] ^ f[1] ^ f[2] ^ f[3]);
    return f;
}

QByteArray DataFrame(const QByteArray& data)
{
    const quint8 n = quint8(data.size() - 1);
    QByteArray f;
    f.reserve(data.size() + 2);
    f.append(char(n));
    f.append(data);
    quint8 sum = n;
    for (char c : data) sum ^= quint8(c);
    f.append(char(sum));
    return f;
}

QByteArray VersionRecordFrame(int n)
{
    QByteArray record(8, '\0');
    record[7] = char(n);
    return DataFrame(record);
}

QString FirmwareImageProblem(const QByteArray& image)
{
    if (image.isEmpty()) return QStringLiteral("the image is empty");
    if (image.size() > MaxFirmwareImageBytes)
        return QStringLiteral("the image has %1 bytes; at most %2 fit below the version record at 0x0801FC00")
            .arg(image.size())
            .arg(MaxFirmwareImageBytes);
    if (image.size() < 8) return QStringLiteral("the image is too short to hold a vector table");
    // The processor starts from the table at the image's start: the stack
    // pointer must lie in RAM and the reset address must be Thumb code in the image.
    return VectorTableProblem(littleWord(image, 0), littleWord(image, 4), FlashStart + quint32(image.size()));
}

QString VectorTableProblem(quint32 stack, quint32 reset, quint32 codeEnd)
{
    // The processor starts from the table at the image's start: the stack
    // pointer must lie in RAM and the reset address must be Thumb code in the image.
    constexpr quint32 ramStart = 0x20000000, ramEnd = 0x20000000 + 20 * 1024;
    if (stack <= ramStart || stack > ramEnd)
        return QStringLiteral("no vector table: the stack pointer 0x%1 is not in RAM").arg(Hex8(stack));
    const quint32 entry = reset & ~1u;
    if ((reset & 1) == 0 || entry < FlashStart + 8 || entry >= codeEnd)
        return QStringLiteral("no vector table: the reset address 0x%1 is not Thumb code inside the image")
            .arg(Hex8(reset));
    return {};
}

QString BootFailureText(const BootResult& result)
{
    return QStringLiteral("Firmware upgrade failed at the %1 of the frame at 0x%2: %3.\r\n"
                          "The pedal stays in its bootloader; click \"Upgrade Firmware\" to start again.")
        .arg(result.step, Hex8(result.address), result.reason);
}

QString ReadBootloaderReply(int limitMs)
{
    QByteArray bytes;
    QString problem;
    QString reply;
    if (LinkBusy()) {
        ConsolePrint("link busy: reading a bootloader reply refused while waiting for the pedal");
    } else if (readBytes(1, limitMs, bytes, &problem)) {
        ConsolePrint("firmware_upgrade_mode: True");
        reply = Hex2(quint8(bytes[0]));
    } else {
        ConsolePrint(problem);
    }
    ConsolePrint("received: " + reply);
    if (reply == AckText)
        ConsolePrint("ACK");
    else if (reply == NackText)
        ConsolePrint("NOT ACK");
    return reply;
}

void SplitImageIntoChunks(const QByteArray& image)
{
    const int whole = int(image.size() / ChunkBytes);
    const int rest = int(image.size() % ChunkBytes);
    ConsolePrint("num of chunks: " + QString::number(whole));
    ConsolePrint("num of bytes last chunk: " + QString::number(rest));
    ChunkCount = std::min(whole + (rest > 0 ? 1 : 0), MaxFirmwareChunks);
    FirmwareChunks.clear();
    FirmwareChunks.reserve(ChunkCount);
    for (int i = 0; i < ChunkCount; ++i) {
        const QByteArray chunk = image.mid(i * ChunkBytes, ChunkBytes);
        FirmwareChunks.append(chunk);
        if (i == ChunkCount - 1) ConsolePrint("num of bytes last chunk: " + QString::number(rest));
        ConsolePrint("chunk from string " + QString::number(i) + ": ");
        ConsolePrint(QString::fromLatin1(chunk.toHex().toUpper()));
        ConsolePrint("chunk " + QString::number(i) + " size: " + QString::number(chunk.size()));
        ConsolePrint(QString());
        ConsolePrint(QString());
    }
}

BootResult SendWriteCommand()
{
    ConsolePrint("SEND WRITE COMMAND");
    if (BootResult r = exchange(commandFrame(0x31), QStringLiteral("write command"), TargetAddress,
                                    BootReplyLimitMs, bytewise(2)); !r.ok) return r;
    const QByteArray frame = AddressFrame(TargetAddress);
    ConsolePrint("SEND ADDRESS + CHECKSUM");
    ConsolePrint("Address: " + Hex8(TargetAddress));
    ConsolePrint("address checksum: " + Hex2(quint8(frame[4])));
    return exchange(frame, QStringLiteral("address"), TargetAddress);
}

BootResult EraseFlash()
{
    ConsolePrint("Start Erase Command");
    if (BootResult r = exchange(commandFrame(0x43), QStringLiteral("erase command"), FlashStart); !r.ok) return r;
    return exchange(QByteArray::fromHex("FF00"), QStringLiteral("erase"), FlashStart, BootEraseLimitMs);
}

BootResult TryFrame(quint32 address, const std::function<BootResult()>& frame)
{
    BootResult result;
    for (int attempt = 1;; ++attempt) {
        result = frame();
        if (result.ok) return result;
        if (attempt == FrameTries || DeviceGone()) return result;
        ConsolePrint(QStringLiteral("retry %1 of %2: the frame at 0x%3 (%4 at the %5)")
                         .arg(attempt + 1)
                         .arg(FrameTries)
                         .arg(Hex8(address), result.reason, result.step));
        if (BootResult inStep = BringBootloaderIntoStep(); !inStep.ok) return result;
    }
}

namespace {

BootResult writeChunk(const QByteArray& chunk)
{
    if (BootResult r = SendWriteCommand(); !r.ok) return r;
    ConsolePrint("SEND N BYTE + DATA + CHECKSUM");
    const QByteArray frame = DataFrame(chunk);
    ConsolePrint("N_byte: " + Hex2(quint8(frame[0])));
    ConsolePrint("chunk size: " + QString::number(chunk.size()));
    ConsolePrint("data checksum: " + Hex2(quint8(frame[frame.size() - 1])));
    return exchange(frame, QStringLiteral("data"), TargetAddress, BootReplyLimitMs, {1, int(chunk.size()), 1});
}

}  // namespace

BootResult WriteImageChunks(const std::function<void(int)>& frameDone)
{
    ConsolePrint("Start Write Command");
    ConsolePrint(QString());
    TargetAddress = FlashStart;
    for (int i = 0; i < ChunkCount; ++i) {
        const QByteArray& chunk = FirmwareChunks[i];
        const quint32 address = TargetAddress;
        if (BootResult r = TryFrame(address, [&] {
                TargetAddress = address;
                return writeChunk(chunk);
            });
            !r.ok)
            return r;
        TargetAddress += quint32(chunk.size());
        ConsolePrint(QString());
        if (PeriodicReadRunning()) ConsolePrint("TIMER IS ON!!!!!!!!!!!");
        ConsolePrint(QString());
        if (frameDone) frameDone(i);
    }
    return {};
}

BootResult WriteVersionRecord(int n)
{
    return TryFrame(VersionRecordAddress, [n] {
        TargetAddress = VersionRecordAddress;
        if (BootResult r = SendWriteCommand(); !r.ok) {
            r.step = "version record's " + r.step;
            return r;
        }
        return exchange(VersionRecordFrame(n), QStringLiteral("version record"), VersionRecordAddress,
                        BootReplyLimitMs, bytewise(10));
    });
}

BootResult SendGoCommand()
{
    ConsolePrint(QString());
    ConsolePrint("SEND GO COMMAND");
    TargetAddress = FlashStart;
    if (BootResult r = exchange(commandFrame(0x21), QStringLiteral("go command"), FlashStart, BootReplyLimitMs,
                                    bytewise(2)); !r.ok) return r;
    ConsolePrint("SEND ADDRESS + CHECKSUM");
    ConsolePrint("Address: 08000000");
    ConsolePrint("address checksum: 08");
    return exchange(AddressFrame(FlashStart), QStringLiteral("go address"), FlashStart, BootReplyLimitMs, bytewise(5));
}

BootResult ReadMemory(quint32 address, int count, QByteArray& data, bool* refused)
{
    if (refused) *refused = false;
    QString reason;
    const QString step = QStringLiteral("read-back");
    if (!writeFrame(commandFrame(0x11), &reason)) return BootResult::failure(step, address, reason);
    const QString reply = ReadBootloaderReply();
    if (reply != AckText) {
        // A refused command (not a lost one) is what read-out protection gives.
        if (refused) *refused = reply == NackText;
        return BootResult::failure(step + " command", address, replyProblem(reply, BootReplyLimitMs));
    }
    if (BootResult r = exchange(AddressFrame(address), step + " address", address); !r.ok) return r;
    QByteArray countFrame(2, '\0');
    countFrame[0] = char(count - 1);
    countFrame[1] = char(~quint8(count - 1));
    if (!writeFrame(countFrame, &reason)) return BootResult::failure(step, address, reason);
    QByteArray answer;
    if (!readBytes(1 + count, BootReplyLimitMs, answer, &reason)) return BootResult::failure(step, address, reason);
    if (quint8(answer[0]) != BootAck)
        return BootResult::failure(step, address, replyProblem(Hex2(quint8(answer[0])), BootReplyLimitMs));
    data = answer.mid(1);
    return {};
}

BootResult VerifyImageChunks(const std::function<void(int)>& frameDone, bool* skipped)
{
    if (skipped) *skipped = false;
    ConsolePrint("Start Verify");
    quint32 address = FlashStart;
    for (int i = 0; i < ChunkCount; ++i) {
        const QByteArray& chunk = FirmwareChunks[i];
        QByteArray data;
        // Read-out protection refuses the command every time; anything else
        // refused or lost is tried again.
        bool refusedEveryTime = true;
        BootResult r = TryFrame(address, [&] {
            bool refused = false;
            BootResult read = ReadMemory(address, int(chunk.size()), data, &refused);
            refusedEveryTime = refusedEveryTime && !read.ok && refused;
            return read;
        });
        if (!r.ok && refusedEveryTime && i == 0) {
            ConsolePrint("Read Memory refused (read-out protection): the image is not read back");
            if (skipped) *skipped = true;
            return {};
        }
        if (!r.ok) return r;
        // A byte that differs is not tried again: flash bits come back only
        // with an erase, which "Upgrade Firmware" starts with.
        if (data != chunk) {
            int at = 0;
            while (at < chunk.size() && data[at] == chunk[at]) ++at;
            return BootResult::failure(
                QStringLiteral("verify"), address,
                QStringLiteral("the flash holds %1 at 0x%2 where %3 was written")
                    .arg(Hex2(quint8(data[at])), Hex8(address + quint32(at)), Hex2(quint8(chunk[at]))));
        }
        address += quint32(chunk.size());
        if (frameDone) frameDone(i);
    }
    ConsolePrint("Verify OK: " + QString::number(ChunkCount) + " frames");
    return {};
}

namespace {

// Bytes of one resynchronisation burst: more than the longest frame (a
// Write Memory data frame of 258 bytes), so that whatever frame the
// bootloader was in the middle of ends inside it.
constexpr int ResyncBurstBytes = 300;
// A bootloader in step answers a byte that ends a frame within this long.
constexpr int ResyncProbeMs = 300;
// Rounds of check and resynchronisation before the bootloader counts as lost.
constexpr int InStepTries = 3;

// Waits until nothing has come for quietMs (at most limitMs) and drops it.
void drainUntilQuiet(int quietMs, int limitMs)
{
    const qint64 start = platform::NowMs();
    qint64 last = start;
    for (;;) {
        if (UsbGetQueueStatus() != ft::FT_OK) return;
        const qint64 now = platform::NowMs();
        if (RxQueueCount > 0) {
            UsbRead(UsbBufferSize);
            if (LastDriverStatus != ft::FT_OK) return;
            last = now;
        } else if (now - last >= quietMs) {
            return;
        }
        if (now - start >= limitMs) return;
        ProcessEventsWhileWaiting();
        platform::SleepUs(1000);
    }
}

// Get Version (01 FE): ACK, the version, two option bytes, ACK.  Only a
// bootloader waiting for a command gives exactly that.  `heard` tells
// whether anything came back at all.
bool answersInStep(bool* heard)
{
    QString reason;
    UsbPurgeRx();
    *heard = false;
    if (!writeFrame(commandFrame(0x01), &reason)) return false;
    QByteArray answer;
    const bool whole = readBytes(5, BootReplyLimitMs, answer, &reason);
    *heard = !answer.isEmpty();
    return whole && answer.size() == 5 && quint8(answer[0]) == BootAck && quint8(answer[4]) == BootAck;
}

// 0xFF never completes a command pair, an address frame or a read count, so
// a burst of it ends any frame the bootloader was in with NOT ACK (a data
// frame of 0xFF may be written, which changes no erased or programmed bit).
// Then single bytes until one is answered: the bootloader waits for a
// command after that.
void resynchronise()
{
    ConsolePrint("bringing the bootloader back into step");
    QByteArray burst(ResyncBurstBytes, char(0xFF));
    QString reason;
    if (!writeFrame(burst, &reason)) return;
    drainUntilQuiet(100, 2000);
    for (int i = 0; i < 2; ++i) {
        QByteArray one(1, char(0xFF));
        if (!writeFrame(one, &reason)) return;
        QByteArray answer;
        if (readBytes(1, ResyncProbeMs, answer, &reason)) return;
    }
}

std::optional<int> versionRecordNumber(const QByteArray& record)
{
    if (record.size() != 8) return std::nullopt;
    for (int i = 0; i < 7; ++i)
        if (record[i] != 0) return std::nullopt;
    const int n = quint8(record[7]);
    if (n == 0 || n == 0xFF) return std::nullopt;
    return n;
}

}  // namespace

BootResult BringBootloaderIntoStep()
{
    bool heard = false;
    for (int attempt = 0; attempt < InStepTries; ++attempt) {
        bool heardNow = false;
        if (answersInStep(&heardNow)) return {};
        heard = heard || heardNow;
        if (DeviceGone()) break;
        resynchronise();
    }
    return BootResult::failure(QStringLiteral("synchronisation"), FlashStart,
                               heard ? QStringLiteral("the bootloader does not answer in step")
                                     : QStringLiteral("no reply within %1 ms").arg(BootReplyLimitMs));
}

BootResult CheckFlashBeforeGo()
{
    ConsolePrint("Checking the flash before starting the firmware");
    if (BootResult r = BringBootloaderIntoStep(); !r.ok) return r;
    QByteArray record;
    if (BootResult r = ReadMemory(VersionRecordAddress, 8, record); !r.ok) {
        r.step = "version record's " + r.step;
        return r;
    }
    const std::optional<int> number = versionRecordNumber(record);
    if (!number)
        return BootResult::failure(QStringLiteral("flash check"), VersionRecordAddress,
                                   QStringLiteral("the version record holds %1, so the last upgrade did not finish")
                                       .arg(QString::fromLatin1(record.toHex(' ').toUpper())));
    QByteArray table;
    if (BootResult r = ReadMemory(FlashStart, 8, table); !r.ok) return r;
    if (const QString problem = VectorTableProblem(littleWord(table, 0), littleWord(table, 4), VersionRecordAddress);
        !problem.isEmpty())
        return BootResult::failure(QStringLiteral("flash check"), FlashStart, problem);
    ConsolePrint("Flash holds firmware " + QString::number(*number));
    return {};
}

void ResetBootloaderProtocol()
{
    FirmwareChunks.clear();
    ChunkCount = 0;
    TargetAddress = FlashStart;
}
