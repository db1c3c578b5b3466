// Discovery, "Scan And Link", the bootloader greeting and "Unlink", driven
// through the main window's menus.
#include "usb/Link.h"

#include <QCoreApplication>
#include <QTimer>

#include "EditorFixture.h"
#include "FakeFtDevice.h"
#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "editor/FXsettings.h"
#include "protocol/Communication.h"
#include "usb/D2XXUnit.h"
#include "usb/FtBackend.h"

namespace {

// Counts calls of the device-information hook. It is a global, so SetUp sets it back to zero.
int deviceInfoRequests = 0;
void countDeviceInfoRequest()
{
    ++deviceInfoRequests;
}

class LinkTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        deviceInfoRequests = 0;
        // A new backend for each test, registered after the fixture's own setup.
        fake = std::make_shared<FakeFtDevice>();
        ft::AddBackend(fake);
    }
    FakeFtDevice::Device& addPedal(const QString& serial = "BR000015", const QString& description = "Brontle MK3")
    {
        return fake->addDevice(serial, description);
    }
    QString label() const { return find<QLabel>("lblDeviceName")->text(); }
    // Looks the name up as an action, then as a menu, then as any widget. An unknown name fails
    // the test and reads as disabled.
    bool enabled(const QString& name) const
    {
        if (QAction* a = action(name)) {
            // A hidden item reports itself disabled; show it for a moment to
            // read the state the program set.
            if (a->isVisible()) return a->isEnabled();
            a->setVisible(true);
            const bool state = a->isEnabled();
            a->setVisible(false);
            return state;
        }
        if (auto* menu = find<QMenu>(name)) return menu->isEnabled();
        if (auto* w = find<QWidget>(name)) return w->isEnabled();
        ADD_FAILURE() << "no component " << name.toStdString();
        return false;
    }
    void expectEnabled(const QStringList& names, bool state)
    {
        for (const QString& name : names) EXPECT_EQ(enabled(name), state) << name.toStdString();
    }

    std::shared_ptr<FakeFtDevice> fake;
};

// Commands that need a linked pedal; the tests expect them all on or all off together.
const QStringList linkCommands = {"btnUpload",
                                  "btnSaveParameters",
                                  "btnAssign",
                                  "btnSetFootswitchMode",
                                  "btnSetTuning",
                                  "menuInstrumentRange",
                                  "btnRequest",
                                  "menuLoadPreset",
                                  "menuSavePreset",
                                  "menuLoadAlgorithmFromFile",
                                  "menuUploadTuningsData",
                                  "menuMIDI"};

TEST_F(LinkTest, StartUpListsThePedalWithoutOpeningIt)
{
    auto& pedal = addPedal();
    startEditor();
    EXPECT_EQ(label(), "Brontle MK3");
    EXPECT_EQ(action("menuSerialNumber")->text(), "Device Serial: BR000015");
    EXPECT_EQ(mainState.DeviceSerialNumber, "BR000015");
    // Start-up only lists devices; no open happens.
    EXPECT_EQ(pedal.opens, 0);
    EXPECT_FALSE(mainState.DeviceLinked);
    expectEnabled(linkCommands, false);
    // The link parameters before any link: 115200 baud and parity 0.
    EXPECT_EQ(LinkParameters.BaudRate, 115200u);
    EXPECT_EQ(LinkParameters.Parity, 0);
}

TEST_F(LinkTest, StartUpWithTwoDevicesKeepsTheLastOne)
{
    addPedal("BR000015", "Brontle MK3");
    addPedal("FT12AB", "USB Serial Converter");
    startEditor();
    // The serial menu joins every listed serial number with nothing between them. The label and
    // DeviceSerialNumber keep only the last device.
    EXPECT_EQ(action("menuSerialNumber")->text(), "Device Serial: BR000015FT12AB");
    EXPECT_EQ(label(), "USB Serial Converter");
    EXPECT_EQ(mainState.DeviceSerialNumber, "FT12AB");
}

TEST_F(LinkTest, StartUpWithoutAPedalKeepsTheDesignTexts)
{
    startEditor();
    EXPECT_EQ(label(), "No device found");
    EXPECT_EQ(action("menuSerialNumber")->text(), "Device Serial: ");
}

TEST_F(LinkTest, TheDriverErrorSwitchFollowsThePreference)
{
    // A ReportUSBErrors.txt reading NO switches the driver error boxes off at start-up.
    writeFile(settingsPath("ReportUSBErrors.txt"), "NO");
    startEditor();
    EXPECT_FALSE(ShowDriverErrors);
}

TEST_F(LinkTest, ScanAndLinkLinksThePedal)
{
    auto& pedal = addPedal();
    RequestDeviceInfoHook = &countDeviceInfoRequest;
    startEditor();
    click("menuScan");

    const QStringList lines = ConsoleLines();
    const QStringList expected = {"FT device count: 1", "FT_Device_String: BR000015", "serial number: BR000015"};
    for (const QString& line : expected) EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    // The printed handle must equal the one the program keeps, written as 0x and eight upper-case
    // hex digits.
    const QString handleLine = "FT_HANDLE: 0x" + DeviceHandleText();
    EXPECT_TRUE(lines.contains(handleLine));
    EXPECT_TRUE(QRegularExpression("^FT_HANDLE: 0x[0-9A-F]{8}$").match(handleLine).hasMatch());
    EXPECT_TRUE(lines.contains("baud rate = 115200"));
    EXPECT_TRUE(lines.contains("firmware upgrade mode: False"));
    // The count line comes before the upgrade-mode line, in the order of the link steps.
    EXPECT_LT(lines.indexOf("FT device count: 1"), lines.indexOf("firmware upgrade mode: False"));

    EXPECT_EQ(label(), "Brontle MK3 linked");
    EXPECT_TRUE(mainState.DeviceLinked);
    EXPECT_EQ(pedal.opens, 1);
    EXPECT_EQ(pedal.baudRate, 115200u);
    EXPECT_EQ(pedal.wordLength, 8);
    EXPECT_EQ(pedal.stopBits, 0);
    EXPECT_EQ(pedal.parity, 0);
    expectEnabled({"menuDisconnect", "menuFirmwareUpgradeMode", "menuEraseSettings", "lstEffects"}, true);
    expectEnabled(linkCommands, true);
    expectEnabled({"menuScan", "menuConnect", "chkFirmwareUpgradeMode"}, false);
    EXPECT_TRUE(windows->main->Timer_USB_Read->isActive());
    // A normal link asks for device information exactly once.
    EXPECT_EQ(deviceInfoRequests, 1);
}

TEST_F(LinkTest, UnlinkClosesTheDeviceAndSwitchesTheCommandsOff)
{
    auto& pedal = addPedal();
    startEditor();
    click("menuScan");
    click("menuDisconnect");
    EXPECT_EQ(pedal.closes, 1);
    EXPECT_EQ(ft::OpenHandleCount(), 0);
    // The label keeps the device name, followed by a trailing space.
    EXPECT_EQ(label(), "Brontle MK3 ");
    EXPECT_FALSE(mainState.DeviceLinked);
    EXPECT_FALSE(windows->main->Timer_USB_Read->isActive());
    expectEnabled({"menuScan", "menuConnect", "menuBypassStatus", "lstEffects", "menuFirmwareUpgradeMode"}, true);
    expectEnabled(linkCommands, false);
    expectEnabled({"menuDisconnect", "menuEraseSettings", "menuRangeLimit"}, false);
    // The serial number survives the unlink, so the scan below can link the same pedal again.
    EXPECT_EQ(mainState.DeviceSerialNumber, "BR000015");

    // And the pedal links again.
    click("menuScan");
    EXPECT_TRUE(mainState.DeviceLinked);
    EXPECT_EQ(pedal.opens, 2);
}

TEST_F(LinkTest, NoDeviceShowsOneMessageAndChangesNothing)
{
    startEditor();
    dialogs.expectMessages();
    click("menuScan");
    EXPECT_EQ(dialogs.messages, QStringList{"No device found"});
    EXPECT_EQ(label(), "No device found");
    EXPECT_TRUE(ConsoleLines().contains("FT device count: 0"));
    EXPECT_FALSE(mainState.DeviceLinked);
    expectEnabled({"menuScan"}, true);
    expectEnabled({"menuDisconnect"}, false);
}

TEST_F(LinkTest, AFailedOpenStaysUnlinkedAndAsksNothing)
{
    auto& pedal = addPedal();
    // openStatus makes every open of this device fail with the given status.
    pedal.openStatus = ft::FT_DEVICE_NOT_OPENED;
    RequestDeviceInfoHook = &countDeviceInfoRequest;
    startEditor();
    dialogs.expectMessages();
    click("menuScan");
    EXPECT_EQ(dialogs.messages, QStringList{"Open_USB_Device_By_Serial_Number - Device not opened..."});
    EXPECT_FALSE(mainState.DeviceLinked);
    EXPECT_EQ(label(), "Brontle MK3");
    // A failed open sends no device-information request and starts no read timer.
    EXPECT_EQ(deviceInfoRequests, 0);
    EXPECT_FALSE(windows->main->Timer_USB_Read->isActive());
    expectEnabled({"menuScan"}, true);
}

TEST_F(LinkTest, ScanLinksTheFirstDeviceThatOpensAndOpensNoOther)
{
    auto& busy = addPedal("FT000001", "In Use Elsewhere");
    busy.openStatus = ft::FT_DEVICE_NOT_OPENED;
    auto& pedal = addPedal("BR000015", "Brontle MK3");
    auto& third = addPedal("BR000016", "Brontle MK3");
    RequestDeviceInfoHook = &countDeviceInfoRequest;
    startEditor();
    // Driver errors are switched off so that the first device's failed open shows no box.
    ShowDriverErrors = false;
    click("menuScan");
    EXPECT_EQ(pedal.opens, 1);
    // The scan stops at the first device that opens: the third is never opened, and its serial is
    // never printed.
    EXPECT_EQ(third.opens, 0);
    EXPECT_EQ(ft::OpenHandleCount(), 1);
    EXPECT_EQ(mainState.DeviceSerialNumber, "BR000015");
    EXPECT_EQ(label(), "Brontle MK3 linked");
    EXPECT_EQ(deviceInfoRequests, 1);
    EXPECT_FALSE(ConsoleLines().contains("FT_Device_String: BR000016"));
}

// The list can shrink during a scan (a device pulled while another's open
// fails); a lookup that then fails must not link on the previous text.
TEST_F(LinkTest, AScanGoesOnWithoutTheTextOfADeviceWhoseLookupFailed)
{
    auto& first = addPedal("BRAAAAAA", "Pedal A");
    auto& second = addPedal("BRBBBBBB", "Pedal B");
    auto& third = addPedal("BRCCCCCC", "Pedal C");
    first.openStatus = ft::FT_DEVICE_NOT_OPENED;
    second.openStatus = ft::FT_DEVICE_NOT_OPENED;
    startEditor();
    dialogs.expectMessages();
    dialogs.onMessage = [&](const QString& text) {
        // When the message for a failed open appears, the third device goes away, so its later
        // lookup fails.
        if (text.startsWith("Open_USB_Device_By_Serial_Number")) third.unplug();
    };
    click("menuScan");
    QStringList opened;
    for (const QString& line : ConsoleLines())
        if (line.startsWith("serial number: ") || line.startsWith("FT_Device_String: ")) opened << line;
    // Only the first two devices were looked up and printed. The third's lookup failed and added
    // nothing.
    EXPECT_EQ(opened, (QStringList{"FT_Device_String: BRAAAAAA", "serial number: BRAAAAAA",
                                   "FT_Device_String: BRBBBBBB", "serial number: BRBBBBBB"}));
    EXPECT_TRUE(dialogs.messages.contains("GetFTDeviceSerialNo - Device not found..."));
    // DeviceSerialNumber keeps the last text read, BRBBBBBB, yet the scan does not link with that
    // text.
    EXPECT_EQ(mainState.DeviceSerialNumber, "BRBBBBBB");
    EXPECT_FALSE(mainState.DeviceLinked);
}

// The vendor library and the kernel's serial driver can both see one
// adapter; it is listed once and opened through whichever backend can.
TEST_F(LinkTest, AnAdapterSeenByTwoBackendsIsListedOnceAndOpensThroughEither)
{
    auto& held = addPedal("FT7A1B2C", "Brontle MK3");
    held.openStatus = ft::FT_DEVICE_NOT_OPENED;  // the other driver has claimed it
    auto other = std::make_shared<FakeFtDevice>();
    ft::AddBackend(other);
    // Same serial on the second backend. The menu lists it once, so the listing shows two serials
    // in all.
    auto& free = other->addDevice("FT7A1B2C", "Brontle MK3");
    auto& another = other->addDevice("FT000002", "Brontle MK3");
    startEditor();
    EXPECT_EQ(action("menuSerialNumber")->text(), "Device Serial: FT7A1B2CFT000002");
    click("menuScan");
    EXPECT_TRUE(ConsoleLines().contains("FT device count: 2"));
    ASSERT_TRUE(mainState.DeviceLinked);
    // The open fails through the first backend and succeeds through the second. FT000002 is never
    // opened.
    EXPECT_EQ(free.opens, 1);
    EXPECT_EQ(another.opens, 0);
    EXPECT_EQ(ft::OpenHandleCount(), 1);
    click("menuDisconnect");
    EXPECT_EQ(free.closes, 1);
}

// However the editor meets a pulled pedal (its answer awaited, the next
// click, or only the periodic read), it unlinks as "Unlink" does, says so
// once and shows no driver box; plugged in again, the pedal links.
TEST_F(LinkTest, AnUnplugWhileLinkedUnlinksWithOneMessageWhereverItIsMet)
{
    auto& pedal = addPedal();
    startEditor();
    dialogs.expectMessages();
    // Each case gives when the pedal vanishes (ms after the unplug call, 0 at once), the status
    // the driver then returns, and the action that meets the loss.
    const struct {
        const char* name;
        int unplugAfterMs;
        ft::FT_STATUS status;
        std::function<void()> meet;
    } cases[] = {
        {"during the wait of Request", 300, ft::FT_IO_ERROR, [this] { clickButton("btnRequest"); }},
        {"at the click of Request", 0, ft::FT_DEVICE_NOT_FOUND, [this] { clickButton("btnRequest"); }},
        {"by the periodic read", 0, ft::FT_IO_ERROR,
         [this] {
             for (int i = 0; i < 3; ++i) windows->main->Timer_USB_ReadTimer();
         }},
        {"at a write", 0, ft::FT_DEVICE_NOT_FOUND, [] { SendHexMessage("0701"); }},
    };
    int round = 0;
    // The cases run in turn on one pedal, each relinking first, so closes grows by one each round.
    for (const auto& c : cases) {
        ++round;
        // Clears the previous round's scheduled unplug before the scan relinks.
        pedal.unplugAtUs = -1;
        click("menuScan");
        ASSERT_TRUE(mainState.DeviceLinked) << c.name;
        dialogs.messages.clear();
        // Counted before the unplug, so each round must add exactly one disconnect line.
        const qsizetype linesBefore = ConsoleLines().filter("pedal disconnected: ").size();
        pedal.unplugStatus = c.status;
        pedal.unplug(c.unplugAfterMs);
        c.meet();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.messages, QStringList{PedalDisconnectedText}) << c.name;
        EXPECT_FALSE(mainState.DeviceLinked) << c.name;
        EXPECT_EQ(pedal.closes, round) << c.name;
        EXPECT_EQ(ft::OpenHandleCount(), 0) << c.name;
        EXPECT_FALSE(windows->main->Timer_USB_Read->isActive()) << c.name;
        EXPECT_EQ(label(), "Brontle MK3 ") << c.name;
        expectEnabled({"menuScan", "menuConnect"}, true);
        expectEnabled(linkCommands, false);
        expectEnabled({"menuDisconnect"}, false);
        EXPECT_EQ(ConsoleLines().filter("pedal disconnected: ").size(), linesBefore + 1) << c.name;
    }
}

// Failures that do not say the device is gone keep their driver box and the link.
TEST_F(LinkTest, OtherDriverFailuresWhileLinkedShowTheirBoxAndKeepTheLink)
{
    auto& pedal = addPedal();
    startEditor();
    click("menuScan");
    dialogs.expectMessages();
    // Only FT_Write fails, and with a status that does not mean the device is gone.
    pedal.failures["FT_Write"] = ft::FT_INSUFFICIENT_RESOURCES;
    EXPECT_FALSE(SendHexMessage("0701"));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.messages, QStringList{"FT_Write - Insufficient resources..."});
    EXPECT_TRUE(mainState.DeviceLinked);
}

TEST_F(LinkTest, LegacyUpgradeModeSkipsTheDeviceInformationRequest)
{
    addPedal();
    RequestDeviceInfoHook = &countDeviceInfoRequest;
    startEditor();
    // Set after start-up, so the scan sees it.
    mainState.LegacyUpgradeMode = true;
    click("menuScan");
    EXPECT_TRUE(mainState.DeviceLinked);
    EXPECT_EQ(deviceInfoRequests, 0);
}

int firmwareUpgradeStarts = 0;

TEST_F(LinkTest, InUpgradeModeALinkGreetsTheBootloader)
{
    auto& pedal = addPedal();
    // A single queued reply, the one the greeting reads.
    pedal.replies.push_back({{1, QByteArray("\x79", 1)}});
    firmwareUpgradeStarts = 0;
    StartFirmwareUpgradeHook = [] { ++firmwareUpgradeStarts; };
    startEditor();
    mainState.FirmwareUpgradeMode = true;
    dialogs.expectMessages();
    click("menuScan");
    ASSERT_EQ(pedal.writes.size(), 1);
    // The only write is the single greeting byte 0x7F.
    EXPECT_EQ(pedal.writes[0], QByteArray("\x7F", 1));
    // The bootloader link uses parity 2, unlike the normal link's 0.
    EXPECT_EQ(pedal.parity, 2);
    EXPECT_TRUE(ConsoleLines().contains("received Byte: 79"));
    EXPECT_TRUE(ConsoleLines().contains("firmware upgrade mode: True"));
    EXPECT_EQ(dialogs.messages, QStringList{"Connection to bootloader succeeded, ready for firmware upgrade"});
    EXPECT_EQ(firmwareUpgradeStarts, 1);
    EXPECT_TRUE(mainState.DeviceLinked);
    EXPECT_TRUE(enabled("menuStartFirmwareUpgrade"));
    expectEnabled({"btnRequest", "btnUpload"}, false);
    // No periodic read runs during a bootloader link.
    EXPECT_FALSE(windows->main->Timer_USB_Read->isActive());
}

TEST_F(LinkTest, AByteLeftInTheQueueBeforeTheGreetingIsNotTakenForTheAnswer)
{
    auto& pedal = addPedal();
    // The greeting must not take this byte as its answer: the console shows the 79 reply instead.
    pedal.arrive(QByteArray("\x1F", 1));  // left over from before the link
    pedal.replies.push_back({{1, QByteArray("\x79", 1)}});
    StartFirmwareUpgradeHook = [] {};
    startEditor();
    mainState.FirmwareUpgradeMode = true;
    dialogs.expectMessages();
    click("menuScan");
    EXPECT_TRUE(ConsoleLines().contains("received Byte: 79"));
    EXPECT_EQ(dialogs.messages, QStringList{"Connection to bootloader succeeded, ready for firmware upgrade"});
}

// A bootloader synchronised before answers the greeting with NOT ACK (it
// takes a lone 0x7F for a command, and refuses the next): that is a
// bootloader in step as much as an ACK is.  Silence fails within the limit.
TEST_F(LinkTest, TheGreetingTakesAckOrNackAndFailsOnSilenceWithinTheTimeLimit)
{
    const struct {
        QByteArray answer;
        const char* says;
        bool upgradeOffered;
    } rows[] = {
        {QByteArray(), "Connection to bootloader failed", false},
        {QByteArray("\x1F", 1), "Connection to bootloader succeeded, ready for firmware upgrade", true},
        {QByteArray("\x79", 1), "Connection to bootloader succeeded, ready for firmware upgrade", true},
    };
    for (const auto& row : rows) {
        // Serials BR0, BR1 and BR2, from the count taken before each add. The first pedal gets no
        // reply.
        auto& pedal = addPedal("BR" + QString::number(fake->deviceCount()), "Brontle MK3");
        if (!row.answer.isEmpty()) pedal.replies.push_back({{1, row.answer}});
    }
    startEditor();
    StartFirmwareUpgradeHook = nullptr;  // no upgrade window here
    dialogs.expectMessages();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        mainState.FirmwareUpgradeMode = true;
        // Links the i-th pedal directly, by setting the serial and calling Link, without a scan.
        mainState.DeviceSerialNumber = fake->device(i).serialNumber;
        const qint64 start = timing.now;
        windows->main->Link();
        // timing.now, divided by 1000, must advance no more than 2100 during one link, including
        // the silent case.
        EXPECT_LE((timing.now - start) / 1000, 2100);
        EXPECT_EQ(dialogs.messages.value(i), rows[i].says);
        EXPECT_TRUE(mainState.DeviceLinked);  // the open itself succeeded
        EXPECT_EQ(enabled("menuStartFirmwareUpgrade"), rows[i].upgradeOffered);
        EXPECT_FALSE(enabled("btnSaveParameters")) << "no pedal command towards a bootloader link";
        // Unlinks before the next row, so its link starts from an unlinked editor.
        click("menuDisconnect");
    }
}

TEST_F(LinkTest, InUpgradeModeAFailedOpenStillSaysTheBootloaderLinkFailed)
{
    // Driver errors off, as during a firmware upgrade: the bootloader message
    // is the only word the user gets.
    auto& pedal = addPedal();
    pedal.openStatus = ft::FT_DEVICE_NOT_FOUND;
    startEditor();
    mainState.FirmwareUpgradeMode = true;
    ShowDriverErrors = false;
    dialogs.expectMessages();
    click("menuScan");
    EXPECT_EQ(dialogs.messages, QStringList{"Connection to bootloader failed"});
    // No greeting is written when the open fails.
    EXPECT_TRUE(pedal.writes.isEmpty());
    EXPECT_FALSE(mainState.DeviceLinked);
    EXPECT_EQ(LinkParameters.Parity, 0);  // a later normal link is not left with even parity
}

TEST_F(LinkTest, UnlinkIsRefusedWhileACommandWaitsForThePedal)
{
    auto& pedal = addPedal();
    startEditor();
    click("menuScan");
    // The answer comes after 400, which leaves time for the queued unlink to arrive while the
    // command waits.
    pedal.replies.push_back({{400, QByteArray("14\r\n")}});
    ReplyResult reply;
    // Runs from the event loop while SendHexMessage and ReadReplyValues wait for the reply.
    QTimer::singleShot(0, [&] { windows->main->menuDisconnectClick(); });
    ASSERT_TRUE(SendHexMessage("0200"));
    reply = ReadReplyValues();
    EXPECT_TRUE(reply.ok());
    EXPECT_TRUE(mainState.DeviceLinked);
    EXPECT_EQ(pedal.closes, 0);
    // The refusal is logged to the console, and no message box is shown.
    EXPECT_TRUE(ConsoleLines().contains("link busy: Unlink refused while waiting for the pedal"));
}

}  // namespace
