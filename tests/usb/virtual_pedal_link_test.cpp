// Link and exchange against the in-process virtual pedal (backend
// `virtual`), with its link timing on the virtual clock and its faults.
#include "VirtualPedalFixture.h"
#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "pedal/PedalModel.h"
#include "pedal/VirtualPedal.h"
#include "protocol/Communication.h"
#include "protocol/PeriodicRead.h"
#include "usb/D2XXUnit.h"
#include "usb/FtBackend.h"
#include "usb/Link.h"
#include "pedal/VirtualBackend.h"

namespace {

// Wraps the shared virtual-pedal fixture with a helper that runs the device-information request
// the way a command does.
class VirtualPedalLinkTest : public VirtualPedalFixture {
protected:
    void link() { startAndLink(); }
    // The device-information exchange as a command runs it.
    ReplyResult requestDeviceInformation()
    {
        // The exchange lock is held for the whole request; EXPECT rather than ASSERT because a
        // fatal assertion cannot return from a value-returning helper.
        ExchangeLock lock("Request");
        EXPECT_TRUE(lock.acquired());
        // The periodic read stays paused while the pause object lives and resumes when it goes out
        // of scope at return; a later test checks that the timer runs again.
        PeriodicReadPause pause;
        // A TX purge goes ahead of the request, as a command issues it.
        UsbPurgeTx();
        EXPECT_TRUE(SendHexMessage("0200"));
        // Waits 200 ms on the platform clock before collecting the reply.
        platform::Sleep(200);
        return ReadReplyValues();
    }
    // The pedal model's fault switches; tests set them before an exchange to change how the pedal
    // answers.
    pedal::PedalFaults& faults() { return pedal->model().faults(); }
};

TEST_F(VirtualPedalLinkTest, TheVirtualPedalIsListedAndLinkedLikeARealOne)
{
    link();
    EXPECT_EQ(action("menuSerialNumber")->text(), "Device Serial: BR000015");
    const QStringList lines = ConsoleLines();
    // Each listed console line must appear somewhere among the lines, in any order.
    for (const char* line : {"FT device count: 1", "FT_Device_String: BR000015", "serial number: BR000015",
                             "baud rate = 115200", "firmware upgrade mode: False"})
        EXPECT_TRUE(lines.contains(line)) << line;
    EXPECT_EQ(find<QLabel>("lblDeviceName")->text(), "Brontle MK3 linked");
    EXPECT_EQ(pedal->baudRate(), 115200u);
    EXPECT_TRUE(windows->main->Timer_USB_Read->isActive());
}

TEST_F(VirtualPedalLinkTest, TheDeviceInformationComesAsOneHundredAndSixValues)
{
    link();
    const ReplyResult reply = requestDeviceInformation();
    ASSERT_TRUE(reply.ok()) << reply.problem.toStdString();
    // The reply must parse into exactly 106 values, and the first must be 14.
    ASSERT_EQ(ReplyValues.size(), 106);
    EXPECT_EQ(ReplyValues[0], 14);
    EXPECT_TRUE(ConsoleLines().contains("received_bytes_array size: 106"));
    EXPECT_TRUE(windows->main->Timer_USB_Read->isActive());  // the pause ended
}

TEST_F(VirtualPedalLinkTest, AReplySplitIntoPiecesIsJoined)
{
    link();
    // The reply comes in four pieces 30 ms apart and must still parse as one 106-value reply.
    faults().splitPieces = 4;
    faults().splitGapMs = 30;
    const ReplyResult reply = requestDeviceInformation();
    ASSERT_TRUE(reply.ok()) << reply.problem.toStdString();
    EXPECT_EQ(ReplyValues.size(), 106);
    EXPECT_EQ(ReplyValues[0], 14);
}

TEST_F(VirtualPedalLinkTest, ASilentPedalGivesNoReplyAndKeepsTheOldValues)
{
    link();
    ASSERT_TRUE(requestDeviceInformation().ok());
    const QVector<quint8> before = ReplyValues;
    faults().silent = true;
    // The virtual clock is read before the silent request; the elapsed value is divided by 1000
    // and compared in milliseconds against the 200 ms sleep plus 2100 ms.
    const qint64 start = timing.now;
    const ReplyResult reply = requestDeviceInformation();
    EXPECT_EQ(reply.status, ReplyStatus::NoReply);
    // A reply that never came leaves the previous values in place.
    EXPECT_EQ(ReplyValues, before);
    EXPECT_LE((timing.now - start) / 1000, 200 + 2100);
}

TEST_F(VirtualPedalLinkTest, GarbledAndFourDigitRepliesAreRejectedWhole)
{
    link();
    dialogs.expectMessages();
    // Seeded values show that a rejected reply leaves them untouched.
    ReplyValues = {1, 2, 3};
    const struct {
        const char* name;
        std::function<void(pedal::PedalFaults&)> fault;
        const char* problem;
    } cases[] = {
        {"garbled", [](pedal::PedalFaults& f) { f.garbledValue = 5; }, "value 5:"},
        {"four digits", [](pedal::PedalFaults& f) { f.fourDigitValue = 26; }, "\"1234\""},
    };
    for (const auto& c : cases) {
        // Faults are cleared before each case so one case's fault does not carry into the next.
        faults() = pedal::PedalFaults{};
        c.fault(faults());
        dialogs.messages.clear();
        const ReplyResult reply = requestDeviceInformation();
        EXPECT_EQ(reply.status, ReplyStatus::Malformed) << c.name;
        EXPECT_TRUE(reply.problem.contains(c.problem)) << c.name << ": " << reply.problem.toStdString();
        EXPECT_EQ(ReplyValues, (QVector<quint8>{1, 2, 3})) << c.name;
        // Each rejected reply raises exactly one message.
        EXPECT_EQ(dialogs.messages.size(), 1) << c.name;
    }
}

TEST_F(VirtualPedalLinkTest, AShortReplyIsTakenAsItCame)
{
    link();
    ASSERT_TRUE(requestDeviceInformation().ok());
    faults().shortReply = 10;
    ASSERT_TRUE(requestDeviceInformation().ok());
    // A reply cut to 10 values is accepted as valid and stored with its short length.
    EXPECT_EQ(ReplyValues.size(), 10);
}

TEST_F(VirtualPedalLinkTest, UnplugDuringTheWaitIsNoReplyAndOneDisconnectMessage)
{
    link();
    dialogs.expectMessages();
    faults().silent = true;
    {
        ExchangeLock lock("Request");
        ASSERT_TRUE(SendHexMessage("0200"));
        // The pedal is pulled while the lock is held and the reply is still awaited.
        pedal->unplug();
        const ReplyResult reply = ReadReplyValues();
        EXPECT_EQ(reply.status, ReplyStatus::NoReply);
        EXPECT_FALSE(SendHexMessage("0200"));  // the rest of the command fails quietly
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
        // While the lock is held, no message appears and the state still shows linked.
        EXPECT_TRUE(mainState.DeviceLinked) << "a command still holds the link";
    }
    // Only once the lock is gone and pending events run does the single disconnect message appear
    // and the link drop.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.messages, QStringList{PedalDisconnectedText});
    EXPECT_FALSE(mainState.DeviceLinked);
}

// The pedal pulled while the editor sits linked: the periodic read notices
// it with no click, the editor unlinks as "Unlink" does and says so once;
// the next commands and ticks add no box; plugged in again, it links.
TEST_F(VirtualPedalLinkTest, AnUnplugWhileLinkedUnlinksOnceAndScanAndLinkWorksAfterReplug)
{
    link();
    dialogs.expectMessages();
    pedal->unplug();
    // Three periodic-read ticks, 50 ms apart on the virtual clock, with no user action.
    for (int i = 0; i < 3; ++i) {
        timing.advanceMs(50);
        windows->main->Timer_USB_ReadTimer();
    }
    EXPECT_FALSE(SendHexMessage("01000A00000001"));  // a dial moved before the unlink came through
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.messages, QStringList{PedalDisconnectedText});
    EXPECT_FALSE(mainState.DeviceLinked);
    // Unlinking leaves no handle open, stops the read timer and resets the menus and buttons as
    // Unlink would.
    EXPECT_EQ(ft::OpenHandleCount(), 0);
    EXPECT_FALSE(windows->main->Timer_USB_Read->isActive());
    EXPECT_EQ(find<QLabel>("lblDeviceName")->text(), "Brontle MK3 ");
    EXPECT_TRUE(action("menuScan")->isEnabled());
    EXPECT_FALSE(action("menuDisconnect")->isEnabled());
    EXPECT_FALSE(find<QWidget>("btnRequest")->isEnabled());
    int disconnectLines = 0;
    // Exactly one console line reports the disconnect.
    for (const QString& line : ConsoleLines()) disconnectLines += line.startsWith("pedal disconnected: ");
    EXPECT_EQ(disconnectLines, 1);

    // A tick after the unlink must add no further message.
    windows->main->Timer_USB_ReadTimer();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.messages.size(), 1);

    pedal->plugIn();
    click("menuScan");
    ASSERT_TRUE(mainState.DeviceLinked);
    EXPECT_EQ(find<QLabel>("lblDeviceName")->text(), "Brontle MK3 linked");
    EXPECT_EQ(dialogs.messages.size(), 1);
    // After replug and Scan, a full 106-value exchange works again.
    ASSERT_TRUE(requestDeviceInformation().ok());
    EXPECT_EQ(ReplyValues.size(), 106);

    // A second unplug is noticed like the first.
    pedal->unplug();
    windows->main->Timer_USB_ReadTimer();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.messages, (QStringList{PedalDisconnectedText, PedalDisconnectedText}));
    EXPECT_FALSE(mainState.DeviceLinked);
}

TEST_F(VirtualPedalLinkTest, EraseThenReadGivesAnEmptyMemoryThroughThePeriodicRead)
{
    link();
    dialogs.expectMessages();
    ASSERT_TRUE(SendHexMessage("0B50000000"));
    platform::Sleep(100);
    ASSERT_TRUE(SendHexMessage("0C5000000000"));
    // Ticks as the timer would run them, until the verdict or a bound.
    for (int i = 0; i < 200 && dialogs.messages.isEmpty(); ++i) {
        timing.advanceMs(50);
        windows->main->Timer_USB_ReadTimer();
    }
    EXPECT_EQ(dialogs.messages, QStringList{"Memory is empty"});
    // The console must show the final memory address read as FF.
    EXPECT_TRUE(ConsoleLines().contains("16383: FF"));
}

TEST_F(VirtualPedalLinkTest, UnlinkThenTheNextCallsFailOnTheStaleHandle)
{
    link();
    click("menuDisconnect");
    EXPECT_FALSE(mainState.DeviceLinked);
    dialogs.expectMessages();
    EXPECT_FALSE(SendHexMessage("0700"));
    // After Unlink the send goes to the stale handle and reports the invalid-handle text under the
    // FT_Write label.
    EXPECT_EQ(dialogs.messages, QStringList{"FT_Write - Invalid handle..."});
}

}  // namespace
