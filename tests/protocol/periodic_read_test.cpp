// The periodic read: draining stray bytes and checking the memory dump.
#include <QTimer>

#include "EditorFixture.h"
#include "FakeFtDevice.h"
#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "protocol/Communication.h"
#include "protocol/DeviceInfo.h"
#include "protocol/PeriodicRead.h"
#include "usb/D2XXUnit.h"

namespace {

// Builds a whole dump of MemoryDumpBytes bytes: a leading MemoryDumpMark byte followed by the
// memory, every byte set to fill, so address a sits at index a + 1; the tests count 16385 bytes
// for 16384 addresses.
QByteArray memoryDump(quint8 fill = 0xFF)
{
    QByteArray dump(MemoryDumpBytes, char(fill));
    dump[0] = char(MemoryDumpMark);
    return dump;
}

class PeriodicReadTest : public EditorFixture {
protected:
    // The fake driver is installed before the editor starts so the scan finds it; after linking,
    // the console log and the print window are cleared so each test sees only its own lines.
    void SetUp() override
    {
        EditorFixture::SetUp();
        fake = FakeFtDevice::install();
        startEditor();
        click("menuScan");
        ASSERT_TRUE(mainState.DeviceLinked);
        ResetConsoleLog();
        formPrintClear();
    }
    void formPrintClear()
    {
        // formPrint can be null, in which case there is nothing to clear.
        if (formPrint) formPrint->btnClearClick();
    }
    // Calls the timer's handler directly, so each test decides exactly when a read happens instead
    // of waiting on the 50 ms timer.
    void tick() { windows->main->Timer_USB_ReadTimer(); }
    int linesStartingWith(const QString& prefix)
    {
        int n = 0;
        // startsWith yields a bool that adds as 0 or 1.
        for (const QString& line : ConsoleLines()) n += line.startsWith(prefix);
        return n;
    }
    FakeFtDevice::Device& pedal() { return fake->device(); }

    std::shared_ptr<FakeFtDevice> fake;
};

TEST_F(PeriodicReadTest, TheTimerRunsEveryFiftyMillisecondsWhileLinked)
{
    EXPECT_TRUE(windows->main->Timer_USB_Read->isActive());
    EXPECT_EQ(windows->main->Timer_USB_Read->interval(), 50);
}

TEST_F(PeriodicReadTest, StrayBytesAreOnlyCountedAndDropped)
{
    // The four bytes "12" CR LF are no dump, so the tick logs their count and drains the queue
    // without further handling.
    pedal().arrive("12\r\n");
    tick();
    EXPECT_EQ(ConsoleLines(), QStringList{"num of bytes read: 4"});
    EXPECT_TRUE(pedal().queue().isEmpty());
    tick();  // nothing waiting: nothing logged
    EXPECT_EQ(ConsoleLines().size(), 1);
}

TEST_F(PeriodicReadTest, AWholeEmptyDumpLogsEveryAddressAndSaysMemoryIsEmpty)
{
    dialogs.expectMessages();
    pedal().arrive(memoryDump());
    tick();
    const QStringList lines = ConsoleLines();
    // One count line plus one "address: value" line for each of the 16384 memory bytes; since
    // every memory byte is FF, the verdict is that memory is empty.
    ASSERT_EQ(lines.size(), 1 + MemoryBytes);
    EXPECT_EQ(lines[0], "num of bytes read: 16385");
    EXPECT_EQ(lines[1], "0: FF");
    EXPECT_EQ(lines.last(), "16383: FF");
    EXPECT_EQ(dialogs.messages, QStringList{"Memory is empty"});
}

TEST_F(PeriodicReadTest, OneWrittenByteMakesTheMemoryNotEmpty)
{
    dialogs.expectMessages();
    QByteArray dump = memoryDump();
    // Index 101 holds address 100, so one 00 byte there is enough for "not empty".
    dump[100 + 1] = 0x00;
    pedal().arrive(dump);
    tick();
    EXPECT_TRUE(ConsoleLines().contains("100: 00"));
    EXPECT_EQ(dialogs.messages, QStringList{"Memory is not empty"});
}

TEST_F(PeriodicReadTest, ADumpSplitOverTicksIsJoinedAndJudgedOnItsOwnBytes)
{
    dialogs.expectMessages();
    // A longer earlier read leaves non-FF bytes in RxBuffer beyond the pieces.
    pedal().arrive(QByteArray(30000, '\x00'));
    tick();
    const QByteArray dump = memoryDump();
    // The 16385 dump bytes come in three pieces of 5000, 7000 and 4385, 50 ms apart as the timer
    // would read them, and no verdict is given until all have been collected.
    pedal().arrive(dump.left(5000));
    tick();
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(MemoryDumpCollected(), 5000);
    timing.advanceMs(50);
    pedal().arrive(dump.mid(5000, 7000));
    tick();
    EXPECT_TRUE(dialogs.messages.isEmpty());
    timing.advanceMs(50);
    pedal().arrive(dump.mid(12000) + QByteArray("\r\n"));  // trailing stray bytes are not memory
    tick();
    EXPECT_EQ(dialogs.messages, QStringList{"Memory is empty"});
    // Four reads are logged: the 30000 zeros and the three pieces, the last counted as 4387 with
    // its CR LF; after the verdict the collected count goes back to 0.
    EXPECT_EQ(linesStartingWith("num of bytes read: "), 4);
    EXPECT_EQ(MemoryDumpCollected(), 0);
}

TEST_F(PeriodicReadTest, ADumpThatStopsIsReportedIncompleteWithItsCount)
{
    dialogs.expectMessages();
    pedal().arrive(memoryDump().left(9000));
    tick();
    // timing.now is divided by 1000 to compare with a limit in milliseconds; the loop ticks at
    // most 60 times, 3000 ms of simulated quiet, and stops at the first message.
    const qint64 startMs = timing.now / 1000;
    for (int i = 0; i < 60; ++i) {
        timing.advanceMs(50);
        tick();
        if (!dialogs.messages.isEmpty()) break;
    }
    // A stalled dump is reported with how many of its 16385 bytes came, only once at least
    // MemoryDumpQuietLimitMs has passed since its last piece.
    EXPECT_EQ(dialogs.messages, QStringList{"Memory check incomplete: 9000 of 16385 bytes received"});
    EXPECT_GE(timing.now / 1000 - startMs, MemoryDumpQuietLimitMs);
    EXPECT_EQ(linesStartingWith("0: "), 0);  // nothing judged, nothing listed
    // The next dump starts afresh.
    dialogs.messages.clear();
    pedal().arrive(memoryDump());
    tick();
    EXPECT_EQ(dialogs.messages, QStringList{"Memory is empty"});
}

TEST_F(PeriodicReadTest, ADumpAfterAStalledOneIsJudgedOnItsOwnBytes)
{
    dialogs.expectMessages();
    // A dump of a written memory stops part-way, and no tick sees the quiet
    // line: the pedal is unlinked and linked again after a while.
    pedal().arrive(memoryDump(0x00).left(9000));
    tick();
    click("menuDisconnect");
    timing.advanceMs(MemoryDumpQuietLimitMs + 500);
    click("menuScan");
    ASSERT_TRUE(mainState.DeviceLinked);
    pedal().arrive(memoryDump());
    tick();
    // The stale partial is reported first, when the next data arrives, and the new dump is then
    // judged alone as empty.
    EXPECT_EQ(dialogs.messages,
              (QStringList{"Memory check incomplete: 9000 of 16385 bytes received", "Memory is empty"}));
    EXPECT_EQ(MemoryDumpCollected(), 0);
}

TEST_F(PeriodicReadTest, EachTickLeavesDriverErrorsShown)
{
    // A tick sets ShowDriverErrors back to true whatever it was.
    ShowDriverErrors = false;
    tick();
    EXPECT_TRUE(ShowDriverErrors);
}

TEST_F(PeriodicReadTest, AnUnplugSeenByATickUnlinksWithOneMessageAndNoDriverBox)
{
    dialogs.expectMessages();
    // The queue query fails with an IO error: the pedal is unlinked, the timer stops and only one
    // message appears; processEvents runs work the unlink left queued, and ShowDriverErrors stays
    // true though no driver box came up.
    pedal().failures["FT_GetQueueStatus"] = ft::FT_IO_ERROR;
    pedal().arrive("12\r\n");
    tick();
    tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.messages, QStringList{"The pedal was disconnected."});
    EXPECT_FALSE(mainState.DeviceLinked);
    EXPECT_FALSE(windows->main->Timer_USB_Read->isActive());
    EXPECT_TRUE(ConsoleLines().contains("pedal disconnected: FT_GetQueueStatus - General IO error..."));
    EXPECT_TRUE(ShowDriverErrors);
}

TEST_F(PeriodicReadTest, WithReportUsbErrorsOffAFailureAfterTheFirstTickIsShown)
{
    ShowDriverErrors = false;  // as start-up leaves it with the preference off
    // The first tick turns ShowDriverErrors on, so a later FT_Write failure brings up its driver
    // box.
    tick();
    dialogs.expectMessages();
    pedal().failures["FT_Write"] = ft::FT_FAILED_TO_WRITE_DEVICE;
    SendHexMessage("0200");
    EXPECT_EQ(dialogs.messages, QStringList{"FT_Write - Failed to write..."});
}

TEST_F(PeriodicReadTest, TicksDuringAnExchangeLeaveTheReplyAlone)
{
    pedal().arrive("14\r\n");
    {
        // While the exchange lock is held, a tick reads nothing, so the four reply bytes stay
        // queued for the exchange.
        ExchangeLock lock("Request");
        ASSERT_TRUE(lock.acquired());
        tick();
        EXPECT_EQ(pedal().queue().size(), 4);
    }
    // A PeriodicReadPause stops the timer for as long as it lives.
    PeriodicReadPause pause;
    EXPECT_FALSE(windows->main->Timer_USB_Read->isActive());
}

TEST_F(PeriodicReadTest, APauseStartsTheTimerAgainOnlyWhileLinked)
{
    {
        PeriodicReadPause pause;
        EXPECT_FALSE(windows->main->Timer_USB_Read->isActive());
    }
    EXPECT_TRUE(windows->main->Timer_USB_Read->isActive());
    {
        PeriodicReadPause pause;
        // The pause ends after the unlink, so the timer is not started again.
        click("menuDisconnect");
    }
    EXPECT_FALSE(windows->main->Timer_USB_Read->isActive());
}

}  // namespace

namespace {

TEST_F(PeriodicReadTest, ADumpWithOnlyItsLastByteWrittenIsNotEmpty)
{
    dialogs.expectMessages();
    QByteArray dump = memoryDump();
    // Index 16384 holds address 16383, the last one.
    dump[MemoryBytes] = 0x00;  // address 16383
    pedal().arrive(dump);
    tick();
    EXPECT_TRUE(ConsoleLines().contains("16383: 00"));
    EXPECT_EQ(dialogs.messages, QStringList{"Memory is not empty"});
}

TEST_F(PeriodicReadTest, CommandsClickedWhileADumpIsListedAreRefused)
{
    dialogs.expectMessages();
    InstallDeviceInfoRequest();
    // Clicks that wait in the event queue until the listing lets the window
    // handle its events.
    QTimer::singleShot(0, windows->main.get(), [this] {
        clickButton("btnRequest");
        click("menuDisconnect");
    });
    pedal().arrive(memoryDump());
    tick();
    const QStringList lines = ConsoleLines();
    EXPECT_TRUE(lines.contains("link busy: Request refused while waiting for the pedal"));
    EXPECT_TRUE(lines.contains("link busy: Unlink refused while waiting for the pedal"));
    EXPECT_TRUE(pedal().writes.isEmpty()) << "nothing may go out while the dump is listed";
    EXPECT_TRUE(mainState.DeviceLinked);
    EXPECT_EQ(dialogs.messages, QStringList{"Memory is empty"});
}

// The verdict box lets the window run commands again; their failures show.
TEST_F(PeriodicReadTest, ACommandRunWhileTheVerdictIsShownReportsItsDriverErrors)
{
    dialogs.expectMessages();
    // The hook runs while the "Memory is empty" box is up; a command sent from it that fails on
    // FT_Write must show its own box as the second message.
    dialogs.onMessage = [this](const QString& text) {
        if (text != "Memory is empty") return;
        pedal().failures["FT_Write"] = ft::FT_FAILED_TO_WRITE_DEVICE;
        SendHexMessage("0701");
    };
    pedal().arrive(memoryDump());
    tick();
    EXPECT_EQ(dialogs.messages, (QStringList{"Memory is empty", "FT_Write - Failed to write..."}));
}

TEST_F(PeriodicReadTest, StrayBytesBeforeARequestAreNotPartOfItsReply)
{
    dialogs.expectMessages();
    InstallDeviceInfoRequest();
    // "7" CR LF arrives between two ticks, just before the click.
    pedal().arrive("7\r\n");
    // The scripted reply is a 106-value report with 14 at index 0 and 0x15 at index 2; the stray
    // "7" CR LF must not be taken as part of it, and only the two-byte request 02 00 is written.
    QList<int> report(106, 0);
    report[0] = 14;
    report[2] = 0x15;
    pedal().replies.push_back({{20, DecimalReply(report)}});
    clickButton("btnRequest");
    ASSERT_EQ(ReplyValues.size(), 106);
    EXPECT_EQ(ReplyValues[0], 14);
    EXPECT_EQ(ReplyValues[2], 0x15);
    EXPECT_EQ(pedal().writes, QList<QByteArray>{QByteArray("\x02\x00", 2)});
}

// Failures that do not mean the device is gone keep their usual handling.
TEST_F(PeriodicReadTest, AFailedQueueQueryThatIsNoUnplugEndsTheTickQuietly)
{
    // FT_INSUFFICIENT_RESOURCES is not handled as an unplug: the tick ends without logging,
    // ShowDriverErrors is still set and the pedal stays linked.
    pedal().failures["FT_GetQueueStatus"] = ft::FT_INSUFFICIENT_RESOURCES;
    pedal().arrive("12\r\n");
    tick();  // no dialog: the scripted dialogs would fail the test
    EXPECT_TRUE(ConsoleLines().isEmpty());
    EXPECT_TRUE(ShowDriverErrors);
    EXPECT_TRUE(mainState.DeviceLinked);
}

}  // namespace
