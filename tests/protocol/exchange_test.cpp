// Waiting for and collecting replies: bounded waits, joined pieces, exactly
// this reply's bytes, malformed replies, unplugging and the one-exchange rule.
#include <gtest/gtest.h>

#include <QTimer>

#include "FakeLinkFixture.h"
#include "protocol/MainState.h"
#include "console/PrintConsole.h"
#include "protocol/Communication.h"
#include "usb/D2XXUnit.h"

namespace {

// FakeLinkFixture supplies the scripted pedal, the fake clock timing.now and the recorded dialogs
// used below.
class ExchangeTest : public FakeLinkFixture {};

TEST_F(ExchangeTest, AWholeReplyIsDecodedLoggedAndPurged)
{
    // A queued reply is a list of pieces, each a delay and its bytes; this one comes as a single
    // piece.
    pedal().replies.push_back({{16, QByteArray("12\r\n0\r\n255\r\n")}});
    ASSERT_TRUE(SendHexMessage("0200"));
    const ReplyResult r = ReadReplyValues();
    ASSERT_TRUE(r.ok()) << r.problem.toStdString();
    EXPECT_EQ(ReplyValues, (QVector<quint8>{12, 0, 255}));
    const QStringList lines = ConsoleLines();
    for (const char* line :
         {"num of bytes received: 3", "received_bytes_array size: 3", "0:    0C", "1:    00", "2:    FF"})
        EXPECT_TRUE(lines.contains(line)) << line;
    // After the exchange the receive queue and the transmit queue have each been purged once.
    EXPECT_EQ(pedal().rxPurges, 1);
    EXPECT_EQ(pedal().txPurges, 1);
}

TEST_F(ExchangeTest, ASilentPedalEndsTheWaitAfterTwoSecondsAndLeavesTheValues)
{
    // Preset values that a failed read must leave in place.
    ReplyValues = {14, 0, 21};
    const qint64 start = timing.now;
    ASSERT_TRUE(SendHexMessage("0200"));
    const ReplyResult r = ReadReplyValues();
    EXPECT_EQ(r.status, ReplyStatus::NoReply);
    EXPECT_EQ(ReplyValues, (QVector<quint8>{14, 0, 21}));
    // The clock difference divided by 1000 is compared in milliseconds against the 2000 ms limit
    // named in the console line.
    const qint64 waitedMs = (timing.now - start) / 1000;
    EXPECT_GE(waitedMs, 2000);
    EXPECT_LE(waitedMs, 2100);
    EXPECT_TRUE(ConsoleLines().contains("no reply from the pedal within 2000 ms"));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(ExchangeTest, UnplugDuringTheWaitEndsItWithNoReplyAndTheDriverDialog)
{
    dialogs.expectMessages();
    ReplyValues = {14};
    // The pedal unplugs at 300, so the wait must end well before its 2000 ms limit, checked below
    // as under 400.
    pedal().unplug(300);
    ASSERT_TRUE(SendHexMessage("0200"));
    const qint64 start = timing.now;
    const ReplyResult r = ReadReplyValues();
    EXPECT_EQ(r.status, ReplyStatus::NoReply);
    EXPECT_LT((timing.now - start) / 1000, 400);
    EXPECT_EQ(ReplyValues, QVector<quint8>{14});
    EXPECT_EQ(dialogs.messages, QStringList{"FT_GetQueueStatus - General IO error..."});
    EXPECT_TRUE(ConsoleLines().contains("no reply: the link to the pedal failed"));
}

TEST_F(ExchangeTest, UnplugWithDialogsOffIsQuietButStillNoReply)
{
    // With ShowDriverErrors off, the failing link gives no dialog, yet the status is still
    // NoReply.
    ShowDriverErrors = false;
    pedal().unplug(0);
    const ReplyResult r = ReadReplyValues();
    EXPECT_EQ(r.status, ReplyStatus::NoReply);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(ExchangeTest, AReplyInPiecesIsJoinedUntilTheLineIsQuiet)
{
    // 106 values in three pieces with gaps shorter than the quiet time.
    QList<int> values;
    for (int i = 0; i < 106; ++i) values << (i * 7) % 256;
    const QByteArray whole = DecimalReply(values);
    // The whole reply is cut into pieces of 100 bytes, 150 bytes and the rest, arriving at 16, 30
    // and 40.
    pedal().replies.push_back({{16, whole.left(100)}, {30, whole.mid(100, 150)}, {40, whole.mid(250)}});
    ASSERT_TRUE(SendHexMessage("0200"));
    const ReplyResult r = ReadReplyValues();
    ASSERT_TRUE(r.ok()) << r.problem.toStdString();
    // byteCount counts the joined bytes of all three pieces.
    EXPECT_EQ(r.byteCount, whole.size());
    ASSERT_EQ(ReplyValues.size(), 106);
    for (int i = 0; i < 106; ++i) EXPECT_EQ(ReplyValues[i], values[i]) << i;
}

TEST_F(ExchangeTest, AShortReplyDoesNotBorrowValuesFromAnEarlierLongerOne)
{
    QList<int> many;
    for (int i = 0; i < 106; ++i) many << 200;
    pedal().replies.push_back({{16, DecimalReply(many)}});
    // A second, shorter reply queued behind the 106-value one.
    pedal().replies.push_back({{16, QByteArray("35\r\n")}});
    ASSERT_TRUE(SendHexMessage("0200"));
    ASSERT_TRUE(ReadReplyValues().ok());
    ASSERT_EQ(ReplyValues.size(), 106);
    ASSERT_TRUE(SendHexMessage("0200"));
    ASSERT_TRUE(ReadReplyValues().ok());
    // ReplyValues is replaced whole, so none of the 106 earlier values of 200 remain.
    EXPECT_EQ(ReplyValues, QVector<quint8>{35});
}

TEST_F(ExchangeTest, AMalformedReplyIsRejectedWholeWithAMessage)
{
    dialogs.expectMessages();
    ReplyValues = {14, 0, 21};
    // The fields are 15, 3, 1234 and 9; counting from 0, 1234 is value 2.
    pedal().replies.push_back({{16, QByteArray("15\r\n3\r\n1234\r\n9\r\n")}});
    ASSERT_TRUE(SendHexMessage("0200"));
    const ReplyResult r = ReadReplyValues();
    EXPECT_EQ(r.status, ReplyStatus::Malformed);
    // The malformed reply leaves the earlier values untouched.
    EXPECT_EQ(ReplyValues, (QVector<quint8>{14, 0, 21}));
    EXPECT_TRUE(ConsoleLines().contains("malformed reply: value 2: \"1234\" is not one to three decimal digits"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("\"1234\" is not one to three decimal digits"));
    EXPECT_EQ(pedal().rxPurges, 1);
}

// A flood of digits must not be laid out whole in a box and a console line:
// both show its start and its length.
TEST_F(ExchangeTest, AHugeMalformedFieldIsShownAsABoundedExcerpt)
{
    dialogs.expectMessages();
    const struct {
        const char* name;
        QByteArray reply;
        const char* fault;
    } cases[] = {
        {"digits ended by CR", QByteArray(900000, '7') + "\r\n", "is not one to three decimal digits"},
        {"digits never ended", "1\r\n" + QByteArray(900000, '7'), "the reply ends inside value 1"},
    };
    for (const auto& c : cases) {
        // The console log is reset per case, so the longest-line check sees only this case's
        // lines.
        ResetConsoleLog();
        dialogs.messages.clear();
        pedal().replies.push_back({{16, c.reply}});
        ASSERT_TRUE(SendHexMessage("0200")) << c.name;
        const ReplyResult r = ReadReplyValues();
        EXPECT_EQ(r.status, ReplyStatus::Malformed) << c.name;
        ASSERT_EQ(dialogs.messages.size(), 1) << c.name;
        const QString box = dialogs.messages[0];
        EXPECT_LT(box.size(), 300) << c.name;
        EXPECT_TRUE(box.contains(c.fault)) << c.name << ": " << box.toStdString();
        // The excerpt shows the first 64 digits and then states the field's length, 900000 bytes.
        EXPECT_TRUE(box.contains(QString(64, '7'))) << c.name;
        EXPECT_TRUE(box.contains("900000 bytes")) << c.name << ": " << box.toStdString();
        int longest = 0;
        for (const QString& line : ConsoleLines()) longest = qMax(longest, int(line.size()));
        EXPECT_LT(longest, 300) << c.name;
    }
}

TEST_F(ExchangeTest, ReadReplyTextGivesExactlyTheReplyBytes)
{
    pedal().replies.push_back({{16, QByteArray("ALGORITHM LOADED!")}});
    // A one-byte message; the text read below is the reply's bytes as they came.
    ASSERT_TRUE(SendHexMessage("00"));
    QByteArray text = "old";
    const ReplyResult r = ReadReplyText(text);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(text, "ALGORITHM LOADED!");
    EXPECT_TRUE(ConsoleLines().contains("num of bytes received: 17"));
    // The text read also logs whether firmware upgrade mode is on.
    EXPECT_TRUE(ConsoleLines().contains("firmware_upgrade_mode: False"));
}

TEST_F(ExchangeTest, ReadReplyTextKeepsTheCallersTextWithoutAReply)
{
    QByteArray text = "before";
    const ReplyResult r = ReadReplyText(text);
    EXPECT_EQ(r.status, ReplyStatus::NoReply);
    EXPECT_EQ(text, "before");
}

TEST_F(ExchangeTest, InFirmwareUpgradeModeTheFirstByteComesAsTwoHexDigits)
{
    mainState.FirmwareUpgradeMode = true;
    const struct {
        QByteArray answer;
        QByteArray text;
    } cases[] = {{QByteArray("\x79", 1), "79"}, {QByteArray("\x1F", 1), "1F"}, {QByteArray("\x79\x1F", 2), "79"}};
    for (const auto& c : cases) {
        pedal().replies.push_back({{1, c.answer}});
        // The byte 0x7F is placed and written directly with UsbWrite, not through SendHexMessage.
        TxBuffer[0] = 0x7F;
        UsbWrite(1);
        QByteArray text;
        ASSERT_TRUE(ReadReplyText(text).ok());
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(ExchangeTest, ALinkLostBetweenTheWaitAndTheReadIsNoReply)
{
    // The queue shows the answer, then the link fails before it is read:
    // nothing was received, in either mode.
    ShowDriverErrors = false;
    for (bool upgradeMode : {true, false}) {
        mainState.FirmwareUpgradeMode = upgradeMode;
        pedal().calls.clear();
        // The failure on FT_GetQueueStatus is armed with a count of 1, so the queue query can
        // report the byte before the link fails.
        pedal().failuresAfter["FT_GetQueueStatus"] = 1;
        pedal().arrive(QByteArray("\x79", 1));
        QByteArray text = "before";
        const ReplyResult r = ReadReplyText(text);
        EXPECT_EQ(r.status, ReplyStatus::NoReply) << upgradeMode;
        EXPECT_EQ(text, "before") << upgradeMode;
        pedal().failuresAfter.clear();
        // The unread byte is drained, so the next mode's round starts from an empty queue.
        UsbPurgeRx();
    }
}

TEST_F(ExchangeTest, ASecondExchangeStartedDuringTheWaitIsRefused)
{
    // The reply comes at 500, so the first wait lasts long enough for the single-shot timer below
    // to fire inside it.
    pedal().replies.push_back({{500, QByteArray("14\r\n")}});
    ReplyResult second;
    bool secondSent = true;
    bool lockTaken = true;
    // A click that arrives while the first command waits.
    QTimer::singleShot(0, [&] {
        // The lock is taken with the name "Request", the same name as the refusal's console line.
        ExchangeLock lock("Request");
        lockTaken = lock.acquired();
        secondSent = SendHexMessage("0700");
        second = ReadReplyValues();
    });
    ASSERT_TRUE(SendHexMessage("0200"));
    const ReplyResult first = ReadReplyValues();
    ASSERT_TRUE(first.ok()) << first.problem.toStdString();
    EXPECT_EQ(ReplyValues, QVector<quint8>{14});
    EXPECT_FALSE(lockTaken);
    EXPECT_FALSE(secondSent);
    EXPECT_EQ(second.status, ReplyStatus::Busy);
    // Only one write reached the pedal, so the refused command's 0700 never left.
    ASSERT_EQ(pedal().writes.size(), 1);  // only the first command's message
    EXPECT_TRUE(ConsoleLines().contains("link busy: Request refused while waiting for the pedal"));
    // After the wait the link is free again.
    ExchangeLock later("Request");
    // Once the first exchange has ended, the same lock name can be taken again.
    EXPECT_TRUE(later.acquired());
}

TEST_F(ExchangeTest, APedalThatNeverStopsSendingIsCut)
{
    // Every piece is a well-formed value, so only the cut tells that the
    // reply is not whole.
    dialogs.expectMessages();
    // 400 pieces, 30 apart, keep arriving for about 12000, more than the roughly 10000 after which
    // the read is cut.
    for (int i = 0; i < 400; ++i) pedal().arrive("1\r\n", i * 30);
    const qint64 start = timing.now;
    ReplyValues = {14, 0, 21};
    const ReplyResult r = ReadReplyValues();
    // The read ends close to its cut point even though data is still arriving.
    EXPECT_LE((timing.now - start) / 1000, 10100);
    EXPECT_EQ(r.status, ReplyStatus::Malformed);
    EXPECT_EQ(ReplyValues, (QVector<quint8>{14, 0, 21}));
    EXPECT_TRUE(r.problem.contains("the pedal did not stop sending")) << r.problem.toStdString();
    EXPECT_TRUE(ConsoleLines().contains(r.problem));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("the pedal did not stop sending"));

    // The text reader does not hand out a cut reply either.
    for (int i = 0; i < 400; ++i) pedal().arrive("x", i * 30);
    QByteArray text = "before";
    EXPECT_EQ(ReadReplyText(text).status, ReplyStatus::Malformed);
    EXPECT_EQ(text, "before");
}

}  // namespace
