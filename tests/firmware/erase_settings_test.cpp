// "Erase Settings" and the console's EEPROM service commands against the
// in-process virtual pedal, on the virtual clock.
#include <QApplication>
#include <QTest>
#include <cstring>

#include "VirtualPedalFixture.h"
#include "protocol/MainState.h"
#include "app/main.h"
#include "firmware/EepromService.h"
#include "console/PrintConsole.h"
#include "firmware/FirmwareCommands.h"
#include "pedal/PedalModel.h"
#include "pedal/VirtualPedal.h"
#include "protocol/PeriodicRead.h"
#include "usb/D2XXUnit.h"

namespace {

// The question is compared in full against what the dialog was asked, line breaks included.
const QString EraseQuestion = QStringLiteral(
    "Are you sure you want to delete all settings?\r\n"
    "This action will delete the Brontle MK3 algorithm and any other settings like presets and assignments\r\n"
    "Erase settings is suggested in the following cases:\r\n"
    "- the pedal is unresponsive/freezed after updates\r\n"
    "- you want to switch to the Korbex MultiEfx\r\n"
    "If you proceed with erasing you can always restore algorithm by:\r\n"
    "- uploading the Brontle MK3 algorithm once again from \"Upload Selected\" button\r\n"
    "- click Request\r\n"
    "- set tuning and assignments as desired\r\n"
    "- click Save Parameters, Set Tuning, Assign");
const QString CheckQuestion = QStringLiteral("Memory has been erased, do you want to make a memory check now?");

class EraseSettingsTest : public VirtualPedalFixture {
protected:
    void SetUp() override
    {
        VirtualPedalFixture::SetUp();
        // A 1 ms latency keeps wire time small on the virtual clock, so the timing checks measure
        // the editor's own pauses.
        pedal->setLatencyMs(1);
        startAndLink();
        // Clearing the events after the link leaves only the messages each test causes.
        pedal->model().clearEvents();
    }
    // Messages that reached the pedal (taken in, or refused with `kinds`
    // "RD"), with their arrival times in ms.
    QList<std::pair<QString, qint64>> received(const char* kinds = "R")
    {
        // Without this step, bytes that had arrived but were not yet taken would be missed.
        pedal->hostAvailable();  // the pedal takes what has arrived by now
        QList<std::pair<QString, qint64>> list;
        // kinds lists event kinds as characters: "R" keeps taken messages and "RD" adds refused
        // ones. Times are in microseconds and are cut to whole ms.
        for (const auto& e : pedal->model().events())
            if (std::strchr(kinds, e.kind)) list.append({QString(e.bytes.toHex().toUpper()), e.us / 1000});
        return list;
    }
    QStringList receivedTexts(const char* kinds = "R")
    {
        QStringList list;
        for (const auto& r : received(kinds)) list << r.first;
        return list;
    }
    // The periodic read's next ticks, once the wire has carried everything.
    void nextTicks()
    {
        // Three ticks 50 ms apart give the periodic read time to take the memory dump and report
        // on it.
        for (int i = 0; i < 3; ++i) {
            timing.advanceMs(50);
            windows->main->Timer_USB_ReadTimer();
        }
    }
    QByteArray eeprom() { return pedal->model().eepromBytes(); }
};

TEST_F(EraseSettingsTest, DecliningTheFirstQuestionSendsNothing)
{
    const QByteArray before = eeprom();
    dialogs.answerNo();
    click("menuEraseSettings");
    EXPECT_EQ(dialogs.questions, QStringList{EraseQuestion});
    timing.advanceMs(100);
    pedal->hostAvailable();
    EXPECT_TRUE(receivedTexts().isEmpty());
    EXPECT_EQ(eeprom(), before);
}

TEST_F(EraseSettingsTest, DecliningTheCheckSendsTheEraseOnly)
{
    dialogs.answerYes();
    dialogs.answerNo();
    click("menuEraseSettings");
    EXPECT_EQ(dialogs.questions, (QStringList{EraseQuestion, CheckQuestion}));
    nextTicks();
    // Only the erase went out. With the check declined, no read follows and no result message
    // appears, while every byte of the pedal's memory reads 0xFF.
    EXPECT_EQ(receivedTexts(), QStringList{"0B50000000"});
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "no result";
    EXPECT_EQ(eeprom().count(char(0xFF)), pedal::eeprom::kSize);
}

TEST_F(EraseSettingsTest, AcceptingBothErasesWaitsAndReportsAnEmptyMemory)
{
    // Two Yes answers: one for the erase question and one for the memory check.
    dialogs.answerYes(2);
    dialogs.expectMessages();
    // The list is cleared so that only this command's pauses are counted.
    timing.sleeps.clear();
    click("menuEraseSettings");
    const auto got = received();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].first, "0B50000000");
    EXPECT_EQ(got[1].first, "0C5000000000");
    // The pedal stamps arrival times, so the gap between erase and read is the 100 ms and 4000 ms
    // pauses plus wire time, kept under 4300.
    EXPECT_GE(got[1].second - got[0].second, 4100) << "100 ms and 4000 ms between erase and read";
    EXPECT_LT(got[1].second - got[0].second, 4300);
    // The third 4000 ms pause comes after the read, while the dump arrives.
    EXPECT_EQ(timing.sleeps, (QList<int>{100, 4000, 4000}));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "the result comes from the periodic read";
    nextTicks();
    EXPECT_EQ(dialogs.messages, QStringList{"Memory is empty"});
    EXPECT_TRUE(ConsoleLines().contains("erase message: 0B50000000"));
    EXPECT_TRUE(ConsoleLines().contains("Read message: 0C5000000000"));
}

// What the window showed in the middle of each pause that kept it alive, and
// what a player's clicks meanwhile did.
struct SeenInPause {
    int ms;
    QString status;
    // True only when an override cursor is set and has the busy shape.
    bool busyCursor;
};

TEST_F(EraseSettingsTest, TheWindowStaysAliveThroughThePausesAndNothingElseIsSent)
{
    dialogs.answerYes(2);
    dialogs.expectMessages();
    timing.sleeps.clear();
    QList<SeenInPause> seen;
    // The hook runs in each pause that keeps the window alive, and receives the pause length in
    // ms.
    timing.duringAlivePause = [&](int ms) {
        const QCursor* cursor = QApplication::overrideCursor();
        seen.append({ms, windows->main->lblStatus->text(), cursor && cursor->shape() == Qt::BusyCursor});
        // The player clicks commands that would send: each is refused.
        clickButton("btnRequest");
        clickButton("btnReadEEPROM");
    };
    click("menuEraseSettings");
    timing.duringAlivePause = nullptr;

    EXPECT_EQ(timing.sleeps, (QList<int>{100, 4000, 4000})) << "the pauses keep their lengths";
    // Every sleep was one of these alive pauses.
    EXPECT_EQ(timing.alivePauses, timing.sleeps);
    ASSERT_EQ(seen.size(), 3);
    const QString erasing = QStringLiteral("Erasing settings\u2026");
    const QString reading = QStringLiteral("Reading memory\u2026");
    for (int i = 0; i < 3; ++i) {
        // The two pauses around the erase show the erasing text; the third, after the read, shows
        // reading.
        EXPECT_EQ(seen[i].status, i < 2 ? erasing : reading) << i;
        EXPECT_TRUE(seen[i].busyCursor) << i;
    }
    EXPECT_EQ(receivedTexts(), (QStringList{"0B50000000", "0C5000000000"})) << "nothing else reached the pedal";
    EXPECT_TRUE(ConsoleLines().contains("link busy: Request refused while waiting for the pedal"));
    // Once the command ends, the status line and the cursor are restored.
    EXPECT_EQ(windows->main->lblStatus->text(), "Status: ");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    nextTicks();
    EXPECT_EQ(dialogs.messages, QStringList{"Memory is empty"}) << "the dump was left for the periodic read";
}

TEST_F(EraseSettingsTest, ReadE2PKeepsTheWindowAliveWhileTheDumpComes)
{
    dialogs.expectMessages();
    timing.sleeps.clear();
    QString status;
    timing.duringAlivePause = [&](int) {
        status = windows->main->lblStatus->text();
        // This tick falls inside the pause; the dump must stay untaken until the periodic read
        // after it.
        windows->main->Timer_USB_ReadTimer();  // a tick that falls inside the pause
    };
    clickButton("btnReadEEPROM");
    timing.duringAlivePause = nullptr;
    // A read on its own makes one 4000 ms pause.
    EXPECT_EQ(timing.alivePauses, QList<int>{4000});
    EXPECT_EQ(status, QStringLiteral("Reading memory\u2026"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "no tick took the dump during the pause";
    nextTicks();
    EXPECT_EQ(dialogs.messages, QStringList{"Memory is not empty"});
}

TEST_F(EraseSettingsTest, AnEraseThatCouldNotBeSentIsNotReportedAsDone)
{
    // The pedal is unplugged before the click, so the erase cannot be sent.
    pedal->unplug();
    dialogs.answerYes(2);
    dialogs.expectMessages();
    timing.sleeps.clear();
    click("menuEraseSettings");
    EXPECT_EQ(dialogs.questions, QStringList{EraseQuestion}) << "no \"Memory has been erased\" question";
    // No 4000 ms pause means the editor did not wait as if an erase had gone out.
    EXPECT_FALSE(timing.sleeps.contains(4000));
    EXPECT_FALSE(ConsoleLines().contains("Read message: 0C5000000000"));
}

TEST_F(EraseSettingsTest, ReadE2PReportsAMemoryThatHoldsTheAlgorithm)
{
    dialogs.expectMessages();
    clickButton("btnReadEEPROM");
    EXPECT_EQ(receivedTexts(), QStringList{"0C5000000000"});
    nextTicks();
    EXPECT_EQ(dialogs.messages, QStringList{"Memory is not empty"});
}

TEST_F(EraseSettingsTest, EraseAndReadTakeTheChosenAddress)
{
    const struct {
        int item;
        const char* erase;
        const char* read;
    } rows[] = {{0, "0B50000000", "0C5000000000"}, {1, "0B51000000", "0C5100000000"}};
    auto* box = find<QComboBox>("cmbI2Caddr");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->currentText(), "50") << "50 from start-up";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.erase);
        pedal->model().clearEvents();
        box->setCurrentIndex(row.item);
        timing.sleeps.clear();
        dialogs.answerYes();
        clickButton("btnEraseEeprom");
        EXPECT_EQ(dialogs.questions.last(), "Erase EEPROM now?");
        EXPECT_EQ(ConsoleLines().last(), QStringLiteral("erase message: ") + row.erase);
        clickButton("btnReadEEPROM");
        EXPECT_EQ(ConsoleLines().last(), QStringLiteral("Read message: ") + row.read);
        // Each pass pauses 100 ms after the erase and 4000 ms after the read.
        EXPECT_EQ(timing.sleeps, (QList<int>{100, 4000}));
        // "RD" also keeps messages the pedal refused, so the check holds whatever the pedal did
        // with them; only the first two are compared.
        EXPECT_EQ(receivedTexts("RD").mid(0, 2), (QStringList{row.erase, row.read}));
        dialogs.expectMessages();
        // The ticks take this pass's dump so that it does not spill into the next row.
        nextTicks();
    }
}

// Enter answers the box's default: the questions whose Yes wipes the pedal's
// memory default to No; the memory check, which only reads, keeps Yes.
TEST_F(EraseSettingsTest, EnterNeverErases)
{
    dialogs.answerYes(2);
    dialogs.expectMessages();
    click("menuEraseSettings");
    dialogs.answerNo();
    clickButton("btnEraseEeprom");
    // The three questions are asked in this order, and their Enter defaults are compared next.
    ASSERT_EQ(dialogs.questions, (QStringList{EraseQuestion, CheckQuestion, "Erase EEPROM now?"}));
    EXPECT_EQ(dialogs.questionDefaults, (QList<platform::DefaultAnswer>{
                                            platform::DefaultAnswer::No, platform::DefaultAnswer::Yes,
                                            platform::DefaultAnswer::No}));
}

TEST_F(EraseSettingsTest, DecliningEraseE2PSendsAndLogsNothing)
{
    // Comparing the line count, not just the last line, catches any line the declined command
    // might add.
    const int lines = int(ConsoleLines().size());
    dialogs.answerNo();
    clickButton("btnEraseEeprom");
    timing.advanceMs(100);
    pedal->hostAvailable();
    EXPECT_TRUE(receivedTexts().isEmpty());
    EXPECT_EQ(ConsoleLines().size(), lines);
}

TEST_F(EraseSettingsTest, OnlyHexTextOfTheRightLengthIsSent)
{
    auto* box = find<QComboBox>("cmbI2Caddr");
    // Each address is refused for its length, a non-hex digit, being empty or a leading space,
    // before anything is sent.
    const char* badAddresses[] = {"5", "500", "5G", "", " 50"};
    for (const char* bad : badAddresses) {
        SCOPED_TRACE(bad);
        box->setEditText(bad);
        clickButton("btnReadEEPROM");
        EXPECT_TRUE(ConsoleLines().last().startsWith("E2P address refused")) << ConsoleLines().last().toStdString();
    }
    // A stale message in the transmit buffer must not go out in their place.
    TxBuffer.fill(0x0D);
    const struct {
        const char* address;
        const char* data;
    } badWrites[] = {{"addr", "data"}, {"001", "00000001"}, {"0010", "0000001"}, {"0010", "00000001F"}, {"00x0", "00000001"}};
    auto* address = find<QLineEdit>("edtAddress");
    auto* data = find<QLineEdit>("edtData");
    for (const auto& row : badWrites) {
        SCOPED_TRACE(row.address);
        address->setText(row.address);
        data->setText(row.data);
        windows->print->btnSendClick();
        // Each refusal is logged with a "Send:" prefix.
        EXPECT_TRUE(ConsoleLines().last().startsWith("Send:")) << ConsoleLines().last().toStdString();
    }
    timing.advanceMs(100);
    pedal->hostAvailable();
    // Nothing reached the pedal: neither the refused writes nor the 0x0D bytes left in TxBuffer.
    EXPECT_TRUE(receivedTexts().isEmpty()) << receivedTexts().join(' ').toStdString();

    address->setText("0010");
    data->setText("00800000");
    windows->print->btnSendClick();
    // The message is 01, then the four-digit address, then the eight-digit data. It is logged and
    // sent as one message.
    EXPECT_EQ(ConsoleLines().last(), "01001000800000");
    timing.advanceMs(100);
    pedal->hostAvailable();
    EXPECT_EQ(receivedTexts(), QStringList{"01001000800000"});
}

TEST_F(EraseSettingsTest, TheSendControlsAreHiddenWithTheirButton)
{
    windows->print->show();
    auto* send = find<QPushButton>("btnSend");
    EXPECT_FALSE(send->isVisible());
    // The edits are children of the button, so they hide and show with it.
    EXPECT_EQ(find<QLineEdit>("edtAddress")->parent(), send);
    EXPECT_EQ(find<QLineEdit>("edtData")->parent(), send);
    EXPECT_FALSE(find<QLineEdit>("edtAddress")->isVisible());
    EXPECT_EQ(find<QLineEdit>("edtAddress")->text(), "addr");
    EXPECT_EQ(find<QLineEdit>("edtData")->text(), "data");
    EXPECT_EQ(find<QLabel>("Label1")->text(), "E2P addr");
}

}  // namespace
