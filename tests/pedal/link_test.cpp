#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include "Doubles.h"
#include "TestImages.h"
#include "pedal/PedalModel.h"
#include "pedal/VirtualPedal.h"

using namespace pedal;
using namespace testimages;

namespace {

constexpr quint32 kBaud = 115200;

class Link : public ::testing::Test {
protected:
    void SetUp() override
    {
        vp.model().installAlgorithm(*ParseAlgorithmImage(TestImage()));
        vp.setBaudRate(kBaud);
        vp.setDataCharacteristics(8, 0, 0);
    }

    // Reads until `count` bytes came or `limitMs` of virtual time passed,
    // polling every 100 microseconds as a busy host would.
    QByteArray readFor(qint64 count, int limitMs)
    {
        QByteArray got;
        const qint64 end = clock.now + qint64(limitMs) * 1000;
        while (got.size() < count && clock.now < end) {
            if (vp.hostAvailable() > 0)
                got += vp.hostRead(count - got.size());
            else
                clock.now += 100;
        }
        return got;
    }
    QByteArray exchange(const QByteArray& bytes, qint64 count, int limitMs = 2000)
    {
        vp.hostWrite(bytes);
        return readFor(count, limitMs);
    }

    VirtualTiming clock;
    VirtualPedal vp;
};

const QByteArray ACK = QByteArray::fromHex("79");

}  // namespace

TEST_F(Link, AnswerComesAfterWireTimeAndLatencyAndFillsTheQueueOverTime)
{
    const qint64 reply = vp.model().deviceInformationReply().size();
    const qint64 t0 = clock.now;
    ASSERT_EQ(vp.hostWrite(QByteArray::fromHex("0200")), 2);
    const qint64 requestUs = vp.wireTimeUs(2);
    const qint64 latencyUs = 16000;
    EXPECT_EQ(vp.wireTimeUs(1), 87);  // 10 bits at 115200 baud, rounded

    clock.now = t0 + requestUs + vp.wireTimeUs(1) + latencyUs - 1;
    EXPECT_EQ(vp.hostAvailable(), 0);
    clock.now += 1;
    EXPECT_EQ(vp.hostAvailable(), 1);
    clock.now = t0 + requestUs + vp.wireTimeUs(reply / 2) + latencyUs;
    EXPECT_EQ(vp.hostAvailable(), reply / 2);
    clock.now = t0 + requestUs + vp.wireTimeUs(reply) + latencyUs;
    EXPECT_EQ(vp.hostAvailable(), reply);
    EXPECT_EQ(DecodeValues(vp.hostRead(1 << 16)).size(), PedalModel::kReplyValues);
    EXPECT_EQ(vp.hostAvailable(), 0);
}

TEST_F(Link, ParityAndStopBitsLengthenTheWireTime)
{
    vp.setDataCharacteristics(8, 0, 2);
    EXPECT_EQ(vp.wireTimeUs(115200), 11 * 1000000LL / 1);
    vp.setDataCharacteristics(8, 2, 2);
    EXPECT_EQ(vp.wireTimeUs(115200), 12 * 1000000LL);
    vp.setBaudRate(9600);
    vp.setDataCharacteristics(8, 0, 0);
    EXPECT_EQ(vp.wireTimeUs(96), 100000);
}

TEST_F(Link, LatencyCanBeSetToZero)
{
    vp.setLatencyMs(0);
    const qint64 t0 = clock.now;
    vp.hostWrite(QByteArray::fromHex("0200"));
    clock.now = t0 + vp.wireTimeUs(2) + vp.wireTimeUs(1) - 1;
    EXPECT_EQ(vp.hostAvailable(), 0);
    clock.now += 1;
    EXPECT_EQ(vp.hostAvailable(), 1);
}

TEST_F(Link, BootloaderAnswersOnlyWithEvenParity)
{
    vp.model().setShiftHeld(true);
    EXPECT_TRUE(exchange(PedalModel::kBootloaderEntry, 1, 200).isEmpty());
    ASSERT_EQ(vp.model().mode(), PedalMode::Bootloader);

    EXPECT_TRUE(exchange(QByteArray::fromHex("7F"), 1, 200).isEmpty());  // still 8N1
    EXPECT_FALSE(vp.model().bootloader().synchronised());
    EXPECT_EQ(vp.model().dropped().last().note, "framing or parity error");

    vp.setDataCharacteristics(8, 0, 2);
    EXPECT_EQ(exchange(QByteArray::fromHex("7F"), 1), ACK);
    vp.setDataCharacteristics(8, 0, 1);  // odd parity is no better
    EXPECT_TRUE(exchange(QByteArray::fromHex("02FD"), 1, 200).isEmpty());
    vp.setDataCharacteristics(8, 0, 2);
    EXPECT_EQ(exchange(QByteArray::fromHex("02FD"), 5), QByteArray::fromHex("7901041079"));
}

// The firmware's serial port runs at 115200 baud; at another rate every
// byte is a framing error, both ways.  The bootloader measures the rate from
// its synchronisation byte, so it answers at any rate.
TEST_F(Link, FirmwareUnderstandsOnly115200Baud)
{
    vp.setBaudRate(9600);  // the bridge's rate at power-up, as if the link forgot to set it
    EXPECT_TRUE(exchange(QByteArray::fromHex("0200"), 1, 500).isEmpty());
    ASSERT_FALSE(vp.model().dropped().isEmpty());
    EXPECT_EQ(vp.model().dropped().last().note, "framing error (baud rate)");

    vp.setBaudRate(kBaud);
    EXPECT_EQ(DecodeValues(exchange(QByteArray::fromHex("0200"), 2000, 300)).size(), PedalModel::kReplyValues);

    // A request sent at 115200 whose answer meets a host switched to another rate.
    vp.hostWrite(QByteArray::fromHex("0200"));
    vp.setBaudRate(57600);
    EXPECT_TRUE(readFor(1, 500).isEmpty());
    vp.setBaudRate(kBaud);
    EXPECT_TRUE(readFor(1, 300).isEmpty());

    vp.model().setShiftHeld(true);
    vp.hostWrite(PedalModel::kBootloaderEntry);
    clock.now += 200000;
    vp.setBaudRate(57600);
    vp.setDataCharacteristics(8, 0, 2);
    EXPECT_EQ(exchange(QByteArray::fromHex("7F"), 1), ACK);
    EXPECT_EQ(exchange(QByteArray::fromHex("02FD"), 5), QByteArray::fromHex("7901041079"));
}

// The bootloader keeps the rate it measured from the synchronisation byte.
TEST_F(Link, BootloaderKeepsTheRateOfItsSynchronisation)
{
    vp.model().setShiftHeld(true);
    vp.hostWrite(PedalModel::kBootloaderEntry);
    clock.now += 200000;
    vp.setBaudRate(57600);
    vp.setDataCharacteristics(8, 0, 2);
    ASSERT_EQ(exchange(QByteArray::fromHex("7F"), 1), ACK);

    vp.setBaudRate(kBaud);
    EXPECT_TRUE(exchange(QByteArray::fromHex("02FD"), 1, 300).isEmpty());
    EXPECT_EQ(vp.model().dropped().last().note, "framing error (baud rate)");
    vp.setBaudRate(57600);
    EXPECT_EQ(exchange(QByteArray::fromHex("02FD"), 5), QByteArray::fromHex("7901041079"));

    // After a reset it measures again.
    vp.unplug();
    vp.plugIn();
    vp.setBaudRate(kBaud);
    EXPECT_EQ(exchange(QByteArray::fromHex("7F"), 1), ACK);
    EXPECT_EQ(exchange(QByteArray::fromHex("02FD"), 5), QByteArray::fromHex("7901041079"));
}

TEST_F(Link, FirmwareDoesNotUnderstandAParityLink)
{
    vp.setDataCharacteristics(8, 0, 2);
    EXPECT_TRUE(exchange(QByteArray::fromHex("0200"), 1, 300).isEmpty());
    vp.setFormatChecked(false);  // as on a pseudo-terminal, where parity does not travel
    EXPECT_EQ(DecodeValues(exchange(QByteArray::fromHex("0200"), 2000, 300)).size(), PedalModel::kReplyValues);
}

TEST_F(Link, UnpluggedPedalFailsEveryCall)
{
    vp.hostWrite(QByteArray::fromHex("0C5000000000"));
    clock.now += 100000;
    ASSERT_GT(vp.hostAvailable(), 0);
    vp.unplug();
    EXPECT_FALSE(vp.present());
    EXPECT_EQ(vp.hostWrite(QByteArray::fromHex("0200")), -1);
    EXPECT_EQ(vp.hostAvailable(), -1);
    EXPECT_TRUE(vp.hostRead(100).isEmpty());

    vp.plugIn();
    EXPECT_TRUE(vp.present());
    EXPECT_EQ(vp.hostAvailable(), 0);  // the dump in flight is gone
    EXPECT_EQ(DecodeValues(exchange(QByteArray::fromHex("0200"), 2000, 300)).size(), PedalModel::kReplyValues);
}

TEST_F(Link, SilentPedalNeverAnswers)
{
    vp.model().faults().silent = true;
    EXPECT_TRUE(exchange(QByteArray::fromHex("0200"), 1, 5000).isEmpty());
}

TEST_F(Link, DumpSplitIntoPiecesWithGaps)
{
    vp.setLatencyMs(0);
    vp.model().faults().splitPieces = 4;
    vp.model().faults().splitGapMs = 100;
    const qint64 total = 1 + eeprom::kSize;
    const qint64 piece = (total + 3) / 4;
    const qint64 t0 = clock.now;
    vp.hostWrite(QByteArray::fromHex("0C5000000000"));
    const qint64 firstEnd = t0 + vp.wireTimeUs(6) + vp.wireTimeUs(piece);
    clock.now = firstEnd;
    EXPECT_EQ(vp.hostAvailable(), piece);
    clock.now = firstEnd + 99000;  // inside the gap: nothing more
    EXPECT_EQ(vp.hostAvailable(), piece);
    const QByteArray first = vp.hostRead(1 << 20);
    const QByteArray rest = readFor(total - piece, 5000);
    EXPECT_EQ(first.size() + rest.size(), total);
    EXPECT_EQ(quint8(first[0]), 0xAB);
    EXPECT_GE(clock.now - t0, vp.wireTimeUs(6 + total) + 3 * 100000);
}

TEST_F(Link, PurgeDropsWhatArrivedButNotWhatIsStillComing)
{
    vp.setLatencyMs(0);
    const qint64 total = 1 + eeprom::kSize;
    vp.hostWrite(QByteArray::fromHex("0C5000000000"));
    clock.now += vp.wireTimeUs(6) + vp.wireTimeUs(1000);
    EXPECT_EQ(vp.hostAvailable(), 1000);
    vp.hostPurge(true, false);
    EXPECT_EQ(vp.hostAvailable(), 0);
    const QByteArray rest = readFor(total, 3000);
    EXPECT_EQ(rest.size(), total - 1000);

    // A purged transmit queue never reaches the pedal.
    vp.hostWrite(QByteArray(1, 0x0E) + QByteArray(640, 0x11));
    clock.now += vp.wireTimeUs(100);
    vp.hostPurge(false, true);
    clock.now += 1000000;
    EXPECT_EQ(vp.hostAvailable(), 0);
    EXPECT_TRUE(vp.model().state().tuningData.isEmpty());
    EXPECT_EQ(vp.model().dropped().last().note, "message cut short");
}

// The bridge holds arrived bytes for its latency before the host sees them;
// a receive purge drops those too, not only the ones already visible.
TEST_F(Link, PurgeDropsBytesStillInsideTheLatencyWindow)
{
    vp.setLatencyMs(16);
    const qint64 total = 1 + eeprom::kSize;
    vp.hostWrite(QByteArray::fromHex("0C5000000000"));
    clock.now += vp.wireTimeUs(6) + vp.wireTimeUs(1000);
    const qint64 visible = vp.hostAvailable();
    ASSERT_LT(visible, 1000) << "some of the 1000 arrived bytes must still be inside the latency";
    vp.hostPurge(true, false);
    EXPECT_EQ(vp.hostAvailable(), 0);
    const QByteArray rest = readFor(total, 3000);
    EXPECT_EQ(rest.size(), total - 1000);
}

// The whole firmware upgrade as the editor performs it, on the virtual
// clock: entry message, bootloader link with even parity, global erase, the
// image in 256-byte Write Memory frames, the version record, Go; then the
// restarted pedal reports the new firmware.  Sending the image must take at
// least the wire time that 115200 baud with a parity bit allows.
TEST_F(Link, FirmwareUpgradeTakesAtLeastTheWireTime)
{
    vp.model().factoryReset(9, 0);
    vp.model().setShiftHeld(true);
    const QByteArray image = BuiltInFirmware(14).value_or(SyntheticFirmwareImage(53400, 14));
    ASSERT_EQ(image.size(), 53400);

    vp.hostWrite(PedalModel::kBootloaderEntry);
    clock.now += 200000;
    vp.setDataCharacteristics(8, 0, 2);
    ASSERT_EQ(exchange(QByteArray::fromHex("7F"), 1), ACK);
    ASSERT_EQ(exchange(QByteArray::fromHex("43BC"), 1), ACK);
    ASSERT_EQ(exchange(QByteArray::fromHex("FF00"), 1), ACK);

    qint64 sent = 0, received = 0, replies = 0;
    const qint64 t0 = clock.now;
    for (int at = 0; at < image.size(); at += 256) {
        const QByteArray chunk = image.mid(at, 256);
        const quint32 address = 0x08000000u + quint32(at);
        QByteArray frame;
        for (int s = 24; s >= 0; s -= 8) frame.append(char((address >> s) & 0xFF));
        frame.append(char(frame[0] ^ frame[1] ^ frame[2] ^ frame[3]));
        quint8 sum = quint8(chunk.size() - 1);
        for (char c : chunk) sum ^= quint8(c);
        const QByteArray data = QByteArray(1, char(chunk.size() - 1)) + chunk + QByteArray(1, char(sum));
        ASSERT_EQ(exchange(QByteArray::fromHex("31CE"), 1), ACK) << at;
        ASSERT_EQ(exchange(frame, 1), ACK) << at;
        ASSERT_EQ(exchange(data, 1), ACK) << at;
        sent += 2 + 5 + data.size();
        received += 3;
        replies += 3;
    }
    const qint64 elapsed = clock.now - t0;
    const double bitUs = 1e6 / kBaud;
    const qint64 wireUs = qint64((sent + received) * 11 * bitUs);
    EXPECT_EQ(replies, 3 * 209);
    EXPECT_GE(elapsed, qint64(image.size() * 11 * bitUs));  // the image bytes alone
    EXPECT_GE(elapsed, wireUs + replies * 16000);           // every byte and every turnaround
    // On the virtual clock nothing else adds up: programming time and the
    // host's 100 microsecond polling step.
    EXPECT_LE(elapsed, wireUs + replies * 16000 + (image.size() / 2) * Stm32Bootloader::kHalfWordProgramUs +
                           replies * 100 + 209 * 3 * 2);

    ASSERT_EQ(exchange(QByteArray::fromHex("31CE"), 1), ACK);
    ASSERT_EQ(exchange(QByteArray::fromHex("0801FC00F5"), 1), ACK);
    ASSERT_EQ(exchange(QByteArray::fromHex("07000000000000000E09"), 1), ACK);
    vp.model().setShiftHeld(false);
    ASSERT_EQ(exchange(QByteArray::fromHex("21DE"), 1), ACK);
    ASSERT_EQ(exchange(QByteArray::fromHex("0800000008"), 1), ACK);
    EXPECT_EQ(vp.model().memory().flash.left(image.size()), image);

    vp.setDataCharacteristics(8, 0, 0);
    const QList<int> info = DecodeValues(exchange(QByteArray::fromHex("0200"), 2000, 500));
    ASSERT_EQ(info.size(), PedalModel::kReplyValues);
    EXPECT_EQ(info[0], 14);
}

// Real time, with margins: only lower bounds are checked, which a busy
// machine cannot break.
TEST(LinkRealTime, MemoryDumpTakesItsWireTime)
{
    VirtualPedal vp;
    vp.setBaudRate(kBaud);
    vp.setDataCharacteristics(8, 0, 0);
    const qint64 total = 1 + eeprom::kSize;
    QElapsedTimer timer;
    timer.start();
    vp.hostWrite(QByteArray::fromHex("0C5000000000"));
    QByteArray got;
    bool sawPart = false;
    while (got.size() < total && timer.elapsed() < 20000) {
        const qint64 n = vp.hostAvailable();
        if (n > 0 && got.size() + n < total) sawPart = true;
        if (n > 0)
            got += vp.hostRead(n);
        else
            QThread::msleep(2);
    }
    const qint64 elapsedUs = timer.nsecsElapsed() / 1000;
    ASSERT_EQ(got.size(), total);
    EXPECT_TRUE(sawPart) << "the receive queue should fill over time";
    EXPECT_GE(elapsedUs, vp.wireTimeUs(6 + total) + 16000);
    EXPECT_EQ(quint8(got[0]), 0xAB);
}

TEST(LinkClock, ClockSwappedDuringItsLifeKeepsWhatIsInFlight)
{
    VirtualPedal vp;
    vp.setBaudRate(kBaud);
    vp.setLatencyMs(0);
    {
        VirtualTiming before;
        before.now = 50'000'000;
        vp.hostWrite(QByteArray::fromHex("0200"));
    }
    VirtualTiming clock;  // starts far earlier than the clock before it
    clock.now = 1000;
    EXPECT_EQ(vp.hostAvailable(), 0);
    clock.now += vp.wireTimeUs(2) + vp.wireTimeUs(1);
    EXPECT_EQ(vp.hostAvailable(), 1);
}

// The editor reads the report once after a 200 ms pause, collects the dump
// after a 4000 ms wait and marks an upload failed after 5000 ms: at 115200
// baud with the default 16 ms latency each answer is complete well inside
// its wait, and no sooner than its wire time allows.
TEST_F(Link, AnswersFitTheEditorsWaits)
{
    const QByteArray image = BuiltInAlgorithm(15) ? BuiltInAlgorithm(15)->bytes : TestImage(0x0015);
    const struct {
        const char* what;
        QByteArray message;
        qint64 answerBytes;
        qint64 extraUs;  // time the pedal works before answering
        qint64 waitMs;
    } table[] = {
        {"device information", QByteArray::fromHex("0200"), vp.model().deviceInformationReply().size(), 0, 200},
        {"memory dump", QByteArray::fromHex("0C5000000000"), 1 + eeprom::kSize, 0, 4000},
        {"algorithm upload", image, 17, ((image.size() + 63) / 64) * PedalModel::kEepromPageWriteUs, 5000},
    };
    for (const auto& row : table) {
        const qint64 t0 = clock.now;
        vp.hostWrite(row.message);
        const qint64 earliest =
            vp.wireTimeUs(row.message.size()) + row.extraUs + vp.wireTimeUs(row.answerBytes) + 16000;
        clock.now = t0 + earliest - 1;
        EXPECT_LT(vp.hostAvailable(), row.answerBytes) << row.what;
        clock.now = t0 + earliest;
        EXPECT_EQ(vp.hostAvailable(), row.answerBytes) << row.what;
        EXPECT_LT(earliest, row.waitMs * 1000) << row.what;
        vp.hostRead(1 << 20);
    }
    EXPECT_EQ(vp.model().state().algorithmNumber, 0x0015);
}

// The legacy way into the bootloader: SHIFT held while the pedal is plugged in.
TEST_F(Link, PluggedInWithShiftHeldStartsInTheBootloader)
{
    vp.unplug();
    vp.model().setShiftHeld(true);
    vp.plugIn();
    EXPECT_EQ(vp.model().mode(), PedalMode::Bootloader);
    EXPECT_TRUE(exchange(QByteArray::fromHex("0200"), 1, 300).isEmpty());
    vp.setDataCharacteristics(8, 0, 2);
    EXPECT_EQ(exchange(QByteArray::fromHex("7F"), 1), ACK);

    vp.unplug();
    vp.model().setShiftHeld(false);
    vp.plugIn();
    EXPECT_EQ(vp.model().mode(), PedalMode::Firmware);
}

// The receive buffer toward the pedal.  What the editor sends arrives whole:
// an algorithm upload of the largest size, handed over in 256-byte pieces
// with no time between them, and traffic paced by the wire.  A client that
// writes faster than the wire loses what does not fit; the loss is counted
// and recorded, and what waits for the wire stays within the buffer.
TEST_F(Link, ReceiveBufferDropsOnlyWhatOutrunsTheWire)
{
    const struct {
        const char* what;
        qint64 pieceBytes;
        qint64 gapUs;  // between writes; -1: the wire time of a piece
        qint64 totalBytes;
        bool drops;
    } table[] = {
        {"upload handed over at once", 256, 0, 65536, false},
        {"paced by the wire", 4096, -1, 256 * 1024, false},
        {"4 KiB every 10 ms", 4096, 10000, 12 * 1024 * 1024, true},
    };
    const QByteArray unknown(4096, char(0xFF));  // bytes the pedal ignores one by one
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        const qint64 droppedBefore = vp.droppedToPedal();
        const qint64 t0 = clock.now;
        for (qint64 written = 0; written < row.totalBytes; written += row.pieceBytes) {
            ASSERT_EQ(vp.hostWrite(unknown.left(row.pieceBytes)), row.pieceBytes);
            clock.now += row.gapUs < 0 ? vp.wireTimeUs(row.pieceBytes) : row.gapUs;
        }
        const qint64 dropped = vp.droppedToPedal() - droppedBefore;
        if (!row.drops) {
            EXPECT_EQ(dropped, 0);
        } else {
            // The wire was never idle, and no more than the buffer waits for it.
            const qint64 carriedAtMost = (clock.now - t0) * kBaud / 10 / 1000000 + 1;
            const qint64 accepted = row.totalBytes - dropped;
            EXPECT_GT(dropped, 0);
            EXPECT_LE(accepted, carriedAtMost + VirtualPedal::kBufferBytes);
            EXPECT_GE(accepted, (clock.now - t0 - 10000) * kBaud / 10 / 1000000);
            const auto drops = vp.model().dropped();
            ASSERT_FALSE(drops.isEmpty());
            EXPECT_TRUE(drops.last().note.startsWith("receive buffer full: ")) << drops.last().note.toStdString();
            EXPECT_TRUE(drops.last().note.endsWith(" bytes dropped")) << drops.last().note.toStdString();
        }
        clock.now += vp.wireTimeUs(VirtualPedal::kBufferBytes) + 1;  // the wire empties
        EXPECT_EQ(vp.hostAvailable(), 0);
        ASSERT_EQ(vp.nextEventUs(), -1);
    }
    // Still the same pedal, answering at once.
    EXPECT_EQ(DecodeValues(exchange(QByteArray::fromHex("0200"), 2000, 500)).size(), PedalModel::kReplyValues);
}

// The other way: answers the host has not read wait in a buffer of the same
// size.  The editor's memory dump, left for its whole 4000 ms wait, arrives
// whole; a client that asks for dumps and never reads loses what does not
// fit, counted, and then reads whole answers again.
TEST_F(Link, AnswersNotReadStayWithinTheBuffer)
{
    const QByteArray dump = QByteArray::fromHex("0C5000000000");
    const qint64 dumpBytes = 1 + eeprom::kSize;
    vp.hostWrite(dump);
    clock.now += 4'000'000;
    ASSERT_EQ(vp.hostAvailable(), dumpBytes);
    EXPECT_EQ(vp.hostRead(dumpBytes).size(), dumpBytes);
    EXPECT_EQ(vp.droppedToHost(), 0);

    const int requests = 20;
    for (int i = 0; i < requests; ++i) {
        vp.hostWrite(dump);
        clock.now += vp.wireTimeUs(dump.size());
    }
    clock.now += vp.wireTimeUs(requests * dumpBytes) + 16000;
    EXPECT_EQ(vp.hostAvailable(), VirtualPedal::kBufferBytes);
    EXPECT_EQ(vp.droppedToHost(), requests * dumpBytes - VirtualPedal::kBufferBytes);
    EXPECT_TRUE(vp.model().dropped().last().note.startsWith("host's receive buffer full: "));
    ASSERT_EQ(vp.hostRead(1 << 20).size(), VirtualPedal::kBufferBytes);
    EXPECT_EQ(DecodeValues(exchange(QByteArray::fromHex("0200"), 2000, 500)).size(), PedalModel::kReplyValues);
}
