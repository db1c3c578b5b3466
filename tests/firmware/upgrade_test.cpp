// The firmware upgrade against the in-process virtual pedal: the ways into
// the bootloader, the upgrade window, every reply checked, verify, the
// version record, Go, and the recovery of a pedal left in its bootloader.
#include <QTest>
#include <QRegularExpression>
#include <QTimer>

#include "TextFit.h"
#include "VirtualPedalFixture.h"
#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "editor/FXsettings.h"
#include "editor/NoteTrackingFilter.h"
#include "firmware/BootloaderProtocol.h"
#include "firmware/FirmwareUpgrade.h"
#include "pedal/PedalModel.h"
#include "pedal/VirtualPedal.h"
#include "protocol/Communication.h"
#include "protocol/DeviceInfo.h"
#include "test_paths.h"
#include "usb/D2XXUnit.h"

#include <QDir>
#include <functional>
#include <QSet>

namespace {

// The exact text of the success box; the tests compare the first recorded message against it, so
// any change in the wording must be made here too.
const QString Complete = QStringLiteral("Firmware Upgrade Complete, device will now restart");
// The question put at link time when the pedal answers as a bootloader. A yes opens the upgrade
// window; a no leaves the link set for the bootloader.
const QString RecoveryQuestion = QStringLiteral(
    "The pedal is waiting in its bootloader; an earlier firmware upgrade did not finish. Upgrade its firmware now?");

// Fixture for every upgrade test. It drives the editor's real windows against the in-process pedal
// model, records dialogs and sleeps, and reads the pedal's event log of frames taken in ('R') and
// refused or lost ('D').
class FirmwareUpgradeTest : public VirtualPedalFixture {
protected:
    void SetUp() override
    {
        VirtualPedalFixture::SetUp();
        // A 1 ms reply latency keeps a full upgrade quick. A full upgrade is well over a thousand
        // frames, so a larger latency would multiply.
        pedal->setLatencyMs(1);
        // The built-in firmware 14 image is the reference for the flash contents after each
        // successful upgrade. It is 53400 bytes, per the console line checked in the first test.
        image = *pedal::BuiltInFirmware(14);
    }
    pedal::PedalModel& model() { return pedal->model(); }
    TformFirmwareUpgrade* window() { return windows->firmwareUpgrade.get(); }
    void startWithReport()
    {
        startEditorRun();
    }
    // A pedal with firmware 12, linked; SHIFT held for the upgrade.
    void linkFirmware12()
    {
        // The pedal starts as firmware 12. The tests then prove the upgrade by the label and the
        // version record changing to 14.
        model().factoryReset(12, 15);
        // SHIFT stays held, so the pedal enters its bootloader when asked. Tests that re-enter
        // upgrade mode after a completed upgrade rely on it still being held.
        model().setShiftHeld(true);
        startWithReport();
        // Records message boxes instead of showing them; the scan's own messages are cleared once
        // the link is confirmed.
        dialogs.expectMessages();
        click("menuScan");
        ASSERT_TRUE(mainState.DeviceLinked);
        ASSERT_EQ(mainState.DeviceFirmwareVersion, "12");
        dialogs.messages.clear();
    }
    void enterUpgradeMode()
    {
        // Answers the SHIFT question with yes, so the menu click goes on to send the bootloader
        // entry frames.
        dialogs.answerYes();
        click("menuFirmwareUpgradeMode");
        // Confirms the pedal model really switched to its bootloader before any test clicks
        // "Upgrade Firmware".
        ASSERT_EQ(model().mode(), pedal::PedalMode::Bootloader);
        ASSERT_TRUE(window()->isVisible());
        dialogs.messages.clear();
    }
    // Frames the pedal took in (R) and refused or lost (D), oldest first.
    QStringList events(char kind)
    {
        // Hex is uppercased so the entries compare directly with literals such as "43BC" and
        // "0800000008".
        QStringList list;
        for (const auto& e : model().events())
            if (e.kind == kind) list << QString(e.bytes.toHex().toUpper());
        return list;
    }
    // Nothing reached the pedal after the refused frame.
    void expectNothingAfterTheRefusal()
    {
        const auto& log = model().events();
        // Index of the last refused or lost frame in the log; it stays -1 if nothing was refused,
        // which the next assertion reports.
        int lastDropped = -1;
        for (int i = 0; i < log.size(); ++i)
            if (log[i].kind == 'D') lastDropped = i;
        ASSERT_GE(lastDropped, 0) << "no refused frame";
        // Every 'R' entry after the last refusal would be a frame the editor kept sending after
        // the failure.
        for (int i = lastDropped + 1; i < log.size(); ++i)
            EXPECT_NE(log[i].kind, 'R') << "sent after the failure: " << log[i].bytes.toHex().toStdString();
    }
    QString firmwareLabel() { return windows->main->lblFirmwareVersion->text(); }
    // Texts of the upgrade window that do not show whole at its fixed size:
    // the one-line ones, the button, and the wrapped note by the lines it needs.
    QStringList cutTexts()
    {
        QStringList cut;
        // Checks the combo box and the step label, the two one-line texts. A non-empty result from
        // CutText is collected as a text that does not fit.
        for (QWidget* w : {static_cast<QWidget*>(window()->cmbFirmwareChoose), static_cast<QWidget*>(window()->lblUpgradeStep)})
            if (const QString c = CutText(w); !c.isEmpty()) cut << c;
        QPushButton* button = window()->btnUpgradeFirmware;
        // A button whose size hint is wider than its fixed width shows its caption clipped.
        if (button->sizeHint().width() > button->width()) cut << button->text();
        QLabel* note = window()->lblUpgradeNote;
        // The wrapped note needs heightForWidth pixels at its width. If that exceeds its height,
        // the entry records both numbers, for example "... (48 px high in 32)".
        if (!note->text().isEmpty() && note->heightForWidth(note->width()) > note->height())
            cut << QStringLiteral("%1 (%2 px high in %3)").arg(note->text()).arg(note->heightForWidth(note->width())).arg(note->height());
        // Any visible child whose geometry is not wholly inside the window's rect is named with "
        // outside".
        for (QWidget* w : window()->findChildren<QWidget*>())
            if (w->isVisibleTo(window()) && !window()->rect().contains(w->geometry())) cut << w->objectName() + " outside";
        return cut;
    }
    bool upgradeFailedShown()
    {
        // Matched by prefix because the rest of the text names the step and address of the
        // failure.
        for (const QString& m : dialogs.messages)
            if (m.startsWith("Firmware upgrade failed")) return true;
        return false;
    }

    QByteArray image;
};

TEST_F(FirmwareUpgradeTest, UpgradeModeOnFirmware12UpgradesTo14)
{
    linkFirmware12();
    model().clearEvents();
    // Sleeps are cleared here so that the check for 200 ms sees only the entry into the
    // bootloader.
    timing.sleeps.clear();
    dialogs.answerYes();
    click("menuFirmwareUpgradeMode");
    EXPECT_EQ(dialogs.questions.last(), "Keep SHIFT button on the pedal pressed and click YES.");
    // 200 ms is the pause the editor takes between the entry frames and talking to the bootloader.
    EXPECT_TRUE(timing.sleeps.contains(200)) << "the pedal gets 200 ms to enter its bootloader";
    const QStringList got = events('R');
    ASSERT_GE(got.size(), 3);
    // The first three frames must be exactly these bytes, in this order. The later test of a
    // declined question shows that "0D01" goes out before the question's answer matters.
    EXPECT_EQ(got.mid(0, 3), (QStringList{"0D01", "7325397959298323", "7F"}));
    EXPECT_EQ(dialogs.messages, QStringList{"Release SHIFT button and click OK."});
    // Parity 2 is kept for as long as the link talks to the bootloader; it returns to 0 once the
    // upgrade restarts the firmware.
    EXPECT_EQ(LinkParameters.Parity, 2);
    EXPECT_TRUE(mainState.FirmwareUpgradeMode);
    EXPECT_TRUE(action("menuFirmwareUpgradeMode")->isChecked());
    EXPECT_FALSE(windows->main->btnRequest->isEnabled());
    EXPECT_FALSE(windows->main->btnUpload->isEnabled());
    // The USB read timer stays stopped in upgrade mode and is running again once the upgrade
    // completes.
    EXPECT_FALSE(windows->main->Timer_USB_Read->isActive());
    EXPECT_FALSE(ShowDriverErrors);

    // The window opens below the main window, with Firmware_14 chosen.
    ASSERT_TRUE(window()->isVisible());
    const QRect main = windows->main->frameGeometry();
    // The window's top-left is placed at the main window's frame left edge, just below its bottom
    // (top plus height).
    EXPECT_EQ(window()->pos(), QPoint(main.left(), main.top() + main.height()));
    EXPECT_EQ(window()->cmbFirmwareChoose->currentText(), "Firmware_14");
    EXPECT_EQ(window()->SelectedFirmwareNumber, 14);
    EXPECT_TRUE(ConsoleLines().contains("Firmware Version(DEC): 14"));

    dialogs.messages.clear();
    timing.sleeps.clear();
    // A stale status is set on purpose, so the test can prove the upgrade resets it to "Status: ".
    windows->main->lblStatus->setText("Upload Failed");  // left by an earlier upload
    clickButton("btnUpgradeFirmware");
    EXPECT_EQ(dialogs.messages.value(0), Complete);
    EXPECT_EQ(windows->main->lblStatus->text(), "Status: ") << "the upgrade cleared the stale status";
    EXPECT_TRUE(timing.sleeps.contains(10)) << "10 ms after the version record";
    // 53400 bytes split into 256-byte frames gives 209 frames: 208 full frames (53248 bytes) and a
    // last one of 152.
    EXPECT_TRUE(ConsoleLines().contains("Firmware num of bytes: 53400"));
    // The flash is larger than the image, so only its first image.size() bytes are compared; the
    // rest is not examined here.
    EXPECT_EQ(model().memory().flash.left(image.size()), image);
    EXPECT_EQ(model().memory().versionRecord(), 14);
    EXPECT_EQ(model().mode(), pedal::PedalMode::Firmware);
    EXPECT_EQ(firmwareLabel(), "Device Firmware: 14");
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(mainState.FirmwareUpgradeMode);
    EXPECT_FALSE(action("menuFirmwareUpgradeMode")->isChecked());
    EXPECT_FALSE(action("menuStartFirmwareUpgrade")->isEnabled());
    EXPECT_EQ(LinkParameters.Parity, 0);
    EXPECT_TRUE(windows->main->Timer_USB_Read->isActive());
    EXPECT_TRUE(ShowDriverErrors);
    // The progress bar is back at 0 once the pedal has restarted.
    EXPECT_EQ(window()->ProgressBar1->value(), 0);
}

TEST_F(FirmwareUpgradeTest, TheUpgradeWritesVerifiesRecordsAndGoesInThatOrder)
{
    linkFirmware12();
    enterUpgradeMode();
    model().clearEvents();
    clickButton("btnUpgradeFirmware");
    ASSERT_EQ(dialogs.messages.value(0), Complete);
    const QStringList all = events('R');
    // The in-step check (Get Version), then erase, 209 writes of three
    // frames, 209 reads of three, the record (three frames) and its
    // read-back (three), Go (two), then the report.
    ASSERT_EQ(all.value(0), "01FE") << "the bootloader is found in step before the erase";
    const QStringList got = all.mid(1);
    // The minimum frame count: 2 + 627 + 627 + 3 + 3 + 2 = 1264. Go's report request comes after
    // these.
    ASSERT_GE(got.size(), 2 + 209 * 3 + 209 * 3 + 3 + 3 + 2);
    // Each command byte travels with its XOR-0xFF complement (43/BC, 31/CE, 11/EE, 21/DE, 01/FE).
    // "FF00" after the erase command is the global erase; "31CE" then opens the first write.
    EXPECT_EQ(got.mid(0, 3), (QStringList{"43BC", "FF00", "31CE"}));
    // An address frame is the four address bytes plus their XOR. For 0x08000000: 08^00^00^00 = 08.
    EXPECT_EQ(got[3], "0800000008");
    // Index 2+208*3+1 is the 209th frame's address: 0x08000000 + 208*256 = 0x0800D000, and
    // 08^00^D0^00 = D8.
    EXPECT_EQ(got[2 + 208 * 3 + 1], "0800D000D8");
    // The data frame starts with its byte count minus one: 152 - 1 = 151 = 0x97.
    EXPECT_TRUE(got[2 + 208 * 3 + 2].startsWith("97")) << "the last frame carries 152 bytes";
    // The read-backs start after the two erase frames and the 209 write triples.
    const int reads = 2 + 209 * 3;
    // A read-back is the command, the frame's address and a count of 0xFF, meaning 256 bytes, with
    // its complement 00.
    EXPECT_EQ(got.mid(reads, 3), (QStringList{"11EE", "0800000008", "FF00"}));
    const int record = reads + 209 * 3;
    // The version record is written at 0x0801FC00 (checksum 08^01^FC^00 = F5). Its data frame is
    // count 07 (eight bytes), seven zero bytes and 0E = 14, then checksum 07^0E = 09.
    EXPECT_EQ(got.mid(record, 3), (QStringList{"31CE", "0801FC00F5", "07000000000000000E09"}));
    // The record is read back as 8 bytes: count 07 with complement F8.
    EXPECT_EQ(got.mid(record + 3, 3), (QStringList{"11EE", "0801FC00F5", "07F8"}));
    // Go jumps to 0x08000000; after it the editor asks the restarted firmware for its report.
    EXPECT_EQ(got.mid(record + 6, 2), (QStringList{"21DE", "0800000008"}));
    EXPECT_EQ(got.value(record + 8), "0200") << "the report is asked for after Go";
    EXPECT_TRUE(events('D').isEmpty()) << events('D').join(' ').toStdString();
}

TEST_F(FirmwareUpgradeTest, EveryStepsRefusalStopsTheUpgradeThere)
{
    // Refused as often as the frame is tried (a write or read-back frame is
    // tried FrameTries times; the erase and Go once).  A refused command
    // pair stays refused: the checks between the tries are commands too.
    const struct {
        // Labels the row in SCOPED_TRACE output.
        const char* what;
        pedal::BootStep step;
        // How many times the step is refused. FrameTries makes a write or read-back frame fail
        // every try; 1 suffices for the erase and Go, which are tried once.
        int count;
        // How many steps of that kind pass before the refusal. In the data row, 5 data frames
        // pass, so the 6th frame, at 0x08000000 + 5*256 = 0x08000500, is refused.
        int skip;
        // The fragment the failure box must contain, naming the step and the frame address.
        const char* says;
    } rows[] = {
        {"erase", pedal::BootStep::Erase, 1, 0, "at the erase of the frame at 0x08000000"},
        {"write command", pedal::BootStep::Command, -1, 2, "at the write command of the frame at 0x08000000"},
        {"address", pedal::BootStep::Address, FrameTries, 0, "at the address of the frame at 0x08000000"},
        {"data", pedal::BootStep::WriteData, FrameTries, 5, "at the data of the frame at 0x08000500"},
        {"version record", pedal::BootStep::WriteData, FrameTries, 209, "at the version record of the frame at 0x0801FC00"},
        {"go", pedal::BootStep::Command, 1, 2 + 209 + 209 + 2, "at the go command of the frame at 0x08000000"},
    };
    // The pedal stays in its bootloader after every refused row, so one entry into upgrade mode
    // serves all the rows.
    linkFirmware12();
    enterUpgradeMode();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        dialogs.messages.clear();
        model().clearEvents();
        // Arms the pedal's bootloader to refuse the given step; events are cleared first so the
        // refusal check sees only this run.
        model().bootloader().setNackFault(row.step, row.count, row.skip);
        clickButton("btnUpgradeFirmware");
        ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('|').toStdString();
        EXPECT_TRUE(dialogs.messages[0].startsWith("Firmware upgrade failed")) << dialogs.messages[0].toStdString();
        EXPECT_TRUE(dialogs.messages[0].contains(row.says)) << dialogs.messages[0].toStdString();
        EXPECT_TRUE(dialogs.messages[0].contains("NOT ACK"));
        // The upgrade must stop at the refusal: any 'R' after the last 'D' fails the test.
        expectNothingAfterTheRefusal();
        EXPECT_EQ(model().mode(), pedal::PedalMode::Bootloader);
        EXPECT_TRUE(window()->isVisible());
        EXPECT_TRUE(window()->btnUpgradeFirmware->isEnabled()) << "the upgrade can be run again";
        EXPECT_TRUE(mainState.FirmwareUpgradeMode);
        EXPECT_TRUE(window()->lastUpgradeFailed());
        // The failure text, which is longer, must still fit the window's fixed layout.
        EXPECT_EQ(cutTexts().join('|').toStdString(), "") << "the window names the failure whole";
    }
    // Run again from the start, it succeeds.
    model().bootloader().setNackFault(std::nullopt);
    dialogs.messages.clear();
    clickButton("btnUpgradeFirmware");
    EXPECT_EQ(dialogs.messages.value(0), Complete);
    EXPECT_EQ(firmwareLabel(), "Device Firmware: 14");
}

TEST_F(FirmwareUpgradeTest, ASilentBootloaderEndsTheUpgradeAtTheErase)
{
    linkFirmware12();
    enterUpgradeMode();
    const QByteArray before = model().memory().flash;
    model().clearEvents();
    // A silent pedal answers nothing, so the in-step check before the erase times out.
    model().faults().silent = true;
    clickButton("btnUpgradeFirmware");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Firmware upgrade failed at the synchronisation"))
        << dialogs.messages[0].toStdString();
    // The synchronisation waits 1000 ms for an answer before it fails.
    EXPECT_TRUE(dialogs.messages[0].contains("no reply within 1000 ms"));
    EXPECT_FALSE(events('R').contains("43BC")) << "no erase for a bootloader that does not answer";
    // The flash is compared with its state before the click, so nothing was erased or written.
    EXPECT_EQ(model().memory().flash, before);
}

TEST_F(FirmwareUpgradeTest, TheGlobalEraseHasSecondsToAnswer)
{
    linkFirmware12();
    enterUpgradeMode();
    const struct {
        qint64 eraseMs;
        bool completes;
    } rows[] = {{30000, true}, {36000, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.eraseMs);
        // A completed row restarts the firmware and closes the window, so the next row re-enters
        // upgrade mode; SHIFT is still held from linkFirmware12.
        if (!window()->isVisible()) enterUpgradeMode();
        // massEraseUs is in microseconds, hence the factor of 1000.
        model().bootloader().massEraseUs = row.eraseMs * 1000;
        dialogs.messages.clear();
        model().clearEvents();
        clickButton("btnUpgradeFirmware");
        ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('|').toStdString();
        if (row.completes) {
            EXPECT_EQ(dialogs.messages[0], Complete);
            EXPECT_EQ(model().memory().versionRecord(), 14);
        } else {
            EXPECT_TRUE(dialogs.messages[0].startsWith("Firmware upgrade failed at the erase of the frame at 0x08000000"))
                << dialogs.messages[0].toStdString();
            EXPECT_TRUE(dialogs.messages[0].contains("no reply within 35000 ms"));
            // Exactly the in-step check and the two erase frames: nothing follows a timed-out
            // erase.
            EXPECT_EQ(events('R'), (QStringList{"01FE", "43BC", "FF00"})) << "nothing after the erase";
        }
    }
}

TEST_F(FirmwareUpgradeTest, AnUnpluggedPedalEndsTheUpgradeWithAFailure)
{
    linkFirmware12();
    enterUpgradeMode();
    QObject::connect(window(), &TformFirmwareUpgrade::progressShown, [&](const QString&, int v, int) {
        // Progress value 50 is reached after the erase step and 49 written frames. The next write
        // command, for frame 49 at 0x08000000 + 49*256 = 0x08003100, is what fails.
        if (v == 50) pedal->unplug();
    });
    clickButton("btnUpgradeFirmware");
    // Waits up to 20 × 20 ms = 400 ms for the unplug to unlink the editor.
    for (int i = 0; i < 20 && mainState.DeviceLinked; ++i) QTest::qWait(20);
    // One box for one event: the pedal is gone, so "Upgrade Firmware" again
    // is no advice; the console and the window name the step.
    EXPECT_EQ(dialogs.messages, QStringList{"The pedal was disconnected."});
    EXPECT_TRUE(ConsoleLines().join('\n').contains("Firmware upgrade failed at the write command of the frame at 0x08003100"));
    // The step label keeps the address of the failed frame after the window closes.
    EXPECT_EQ(window()->lblUpgradeStep->text(), "Failed at 0x08003100");
    EXPECT_FALSE(dialogs.messages.contains(Complete));
}

// After the pedal was pulled mid-upgrade, a healthy pedal plugged in links as
// usual: the editor does not stay in upgrade mode, and no greeting goes out.
TEST_F(FirmwareUpgradeTest, AfterAnUnplugMidUpgradeAHealthyPedalLinksAgain)
{
    linkFirmware12();
    enterUpgradeMode();
    QObject::connect(window(), &TformFirmwareUpgrade::progressShown, [&](const QString&, int v, int) {
        if (v == 50) pedal->unplug();
    });
    clickButton("btnUpgradeFirmware");
    for (int i = 0; i < 20 && mainState.DeviceLinked; ++i) QTest::qWait(20);
    ASSERT_FALSE(mainState.DeviceLinked);
    EXPECT_FALSE(mainState.FirmwareUpgradeMode);
    EXPECT_FALSE(action("menuFirmwareUpgradeMode")->isChecked());

    // The pedal comes back as a healthy firmware 14 with SHIFT released, so plugging in starts the
    // firmware, not the bootloader.
    model().factoryReset(14, 15);
    model().setShiftHeld(false);
    pedal->plugIn();
    model().clearEvents();
    dialogs.messages.clear();
    click("menuScan");
    EXPECT_FALSE(dialogs.messages.contains("Connection to bootloader failed")) << dialogs.messages.join('|').toStdString();
    // The first frame after the new scan is the report request "0200"; no bootloader greeting
    // precedes it.
    EXPECT_EQ(events('R').value(0), "0200") << "the report, no greeting";
    EXPECT_EQ(firmwareLabel(), "Device Firmware: 14");
    EXPECT_TRUE(windows->main->btnSaveParameters->isEnabled());
}

// Once the unplug has unlinked the editor, the window has no pedal to
// upgrade: it goes, and a click that still reaches it sends nothing.
TEST_F(FirmwareUpgradeTest, AfterAnUnplugTheWindowGoesAndAnUpgradeIsRefused)
{
    linkFirmware12();
    enterUpgradeMode();
    QObject::connect(window(), &TformFirmwareUpgrade::progressShown, [&](const QString&, int v, int) {
        if (v == 50) pedal->unplug();
    });
    clickButton("btnUpgradeFirmware");
    for (int i = 0; i < 20 && mainState.DeviceLinked; ++i) QTest::qWait(20);
    ASSERT_FALSE(mainState.DeviceLinked);
    EXPECT_TRUE(dialogs.messages.contains("The pedal was disconnected.")) << dialogs.messages.join('|').toStdString();
    EXPECT_FALSE(window()->isVisible());

    const int shown = int(dialogs.messages.size());
    // Called directly because the window is hidden; the handler must refuse by itself, not rely on
    // the button being unreachable.
    window()->btnUpgradeFirmwareClick();
    EXPECT_FALSE(window()->upgradeRunning());
    EXPECT_EQ(dialogs.messages.size(), shown) << "no failure box for an upgrade that never started";
    EXPECT_TRUE(window()->lblUpgradeNote->text().contains("not linked"));
    EXPECT_TRUE(ConsoleLines().contains("Firmware upgrade refused: the pedal is not linked"));
}

TEST_F(FirmwareUpgradeTest, AFlippedByteInFlashIsCaughtByTheVerify)
{
    linkFirmware12();
    enterUpgradeMode();
    // Right after the frame at 0x08000300 was programmed, one bit of it fades.
    bool flipped = false;
    // -1 means the frame's address has not been sent yet; counting starts once it is seen.
    int answersSinceAddress = -1;
    model().onEvent = [&](const pedal::PedalModel::Event& e) {
        if (flipped) return;
        // AddressFrame builds the same address-plus-XOR frame as the log entries, so it matches
        // the frame at 0x08000300.
        if (e.kind == 'R' && e.bytes == AddressFrame(0x08000300)) answersSinceAddress = 0;
        // On the second 'S' event counted from that address frame, the frame's data is taken to be
        // in flash, and the fault is applied there.
        if (answersSinceAddress >= 0 && e.kind == 'S' && ++answersSinceAddress == 2) {
            QByteArray& flash = model().memory().flash;
            // First checks that the byte was programmed from the image, so the flip really changes
            // written data.
            ASSERT_EQ(flash[0x3A7], image[0x3A7]);
            // XOR 0x10 changes one bit of offset 0x3A7, which lies in the frame at 0x300..0x3FF.
            // The verify must report it as 0x08000000 + 0x3A7 = 0x080003A7.
            flash[0x3A7] = char(flash[0x3A7] ^ 0x10);
            flipped = true;
        }
    };
    model().clearEvents();
    clickButton("btnUpgradeFirmware");
    ASSERT_TRUE(flipped);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Firmware upgrade failed at the verify of the frame at 0x08000300"))
        << dialogs.messages[0].toStdString();
    EXPECT_TRUE(dialogs.messages[0].contains("0x080003A7"));
    // No version record is written after the failed verify.
    EXPECT_FALSE(model().memory().versionRecord().has_value()) << "no version record after a failed verify";
    EXPECT_FALSE(events('R').contains("21DE")) << "no Go";
    EXPECT_EQ(model().mode(), pedal::PedalMode::Bootloader);
}

TEST_F(FirmwareUpgradeTest, ProgressMovesPerFrameAndNamesTheStep)
{
    linkFirmware12();
    enterUpgradeMode();
    QList<int> values;
    QStringList steps;
    int maximum = 0;
    QStringList cut;
    QStringList shownWithSpeed;
    QObject::connect(window(), &TformFirmwareUpgrade::progressShown, [&](const QString& step, int v, int max) {
        const QString shown = window()->lblUpgradeStep->text();
        // The step text uses " / " while the label shows "/", for example "Writing 57 / 209" as
        // "Writing 57/209 ...".
        EXPECT_TRUE(shown.startsWith(QString(step).replace(" / ", "/"))) << shown.toStdString();
        if (shown.contains(" kB/s")) shownWithSpeed << shown;
        // Layout is checked when the step changes and whenever the rate is shown, since those are
        // the widest texts.
        if (steps.isEmpty() || steps.last() != step || shown.contains(" kB/s")) cut << cutTexts();
        EXPECT_EQ(window()->ProgressBar1->value(), v);
        values << v;
        maximum = max;
        if (steps.isEmpty() || steps.last() != step) steps << step;
    });
    bool enabledDuring = true;
    QString noteDuring;
    // A zero-delay timer fires from the event processing that the upgrade runs while it waits. It
    // therefore captures the button and the note mid-upgrade.
    QTimer::singleShot(0, [&] {
        enabledDuring = window()->btnUpgradeFirmware->isEnabled();
        noteDuring = window()->lblUpgradeNote->text();
    });
    clickButton("btnUpgradeFirmware");
    ASSERT_EQ(dialogs.messages.value(0), Complete);
    // 1 + 2*209 + 1 = 420: one unit for the erase, one per written frame, one per verified frame,
    // and one for the end.
    EXPECT_EQ(maximum, 1 + 2 * 209 + 1);
    // At least one update per write and per verify, so the bar moves frame by frame.
    EXPECT_GE(values.size(), 2 * 209);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.last(), maximum);
    EXPECT_EQ(window()->ProgressBar1->value(), 0) << "reset once the pedal restarted";
    EXPECT_TRUE(steps.contains("Erasing"));
    EXPECT_TRUE(steps.contains("Writing 57 / 209"));
    EXPECT_TRUE(steps.contains("Verifying"));
    // Past the first frame the line shows the rate and the time left.
    ASSERT_FALSE(shownWithSpeed.isEmpty());
    // The rate is shown with one decimal and the time left in whole seconds, for example "Writing
    // 57/209 6.3 kB/s 5 s left".
    EXPECT_TRUE(QRegularExpression(R"(^Writing 57/209 \d+\.\d kB/s \d+ s left$)")
                    .match(shownWithSpeed.filter("Writing 57/209").value(0))
                    .hasMatch())
        << shownWithSpeed.filter("Writing 57/209").value(0).toStdString();
    // Exactly one summary line, with the byte count, the elapsed time and the rate.
    EXPECT_TRUE(ConsoleLines().filter(QRegularExpression(R"(^Firmware upgrade: 53\d\d\d bytes written and verified in \d+\.\d s \(\d+\.\d kB/s\)$)")).size() == 1)
        << ConsoleLines().filter("Firmware upgrade:").join('\n').toStdString();
    EXPECT_FALSE(enabledDuring);
    EXPECT_FALSE(noteDuring.isEmpty());
    cut.removeDuplicates();
    EXPECT_EQ(cut.join('|').toStdString(), "") << "every step shows whole";
}

TEST_F(FirmwareUpgradeTest, NothingElseRunsWhileTheUpgradeDoes)
{
    linkFirmware12();
    enterUpgradeMode();
    bool closed = true;
    bool modeBefore = false, modeAfter = false;
    int frames = 0;
    // A user's clicks while the upgrade waits for the pedal.
    QObject::connect(window(), &TformFirmwareUpgrade::progressShown, [&](const QString&, int v, int) {
        // Only the update at value 20 schedules the clicks, so they run once, while the writes are
        // still in progress.
        if (v != 20) return;
        // Deferred so the clicks arrive from the event loop during the upgrade's waits, as a
        // user's would.
        QTimer::singleShot(0, [&] {
            frames = int(events('R').size());
            // close() returns false when the window refuses to close.
            closed = window()->close();
            modeBefore = action("menuFirmwareUpgradeMode")->isChecked();
            // Triggering the menu item while the upgrade runs must leave its checked state
            // unchanged.
            action("menuFirmwareUpgradeMode")->trigger();
            modeAfter = action("menuFirmwareUpgradeMode")->isChecked();
            // A second start while one runs must not begin another upgrade; the count of success
            // boxes is checked below.
            window()->btnUpgradeFirmwareClick();
            action("menuDisconnect")->trigger();
            action("menuEraseSettings")->trigger();
        });
    });
    model().clearEvents();
    clickButton("btnUpgradeFirmware");
    EXPECT_FALSE(closed) << "the window stays open while the upgrade runs";
    EXPECT_EQ(modeAfter, modeBefore);
    EXPECT_EQ(dialogs.messages.value(0), Complete) << dialogs.messages.join('|').toStdString();
    // Exactly one success box proves the re-entrant click started no second upgrade.
    EXPECT_EQ(dialogs.messages.count(Complete), 1) << "one upgrade";
    EXPECT_GT(frames, 0);
    EXPECT_TRUE(mainState.DeviceLinked);
    EXPECT_EQ(model().memory().versionRecord(), 14);
}

TEST_F(FirmwareUpgradeTest, MemoryCommandsDoNotReachTheBootloader)
{
    linkFirmware12();
    enterUpgradeMode();
    model().clearEvents();
    // Baseline for the number of questions, so the refused commands can be shown to ask nothing.
    const qsizetype questions = dialogs.questions.size();
    dialogs.expectMessages();
    EXPECT_FALSE(action("menuEraseSettings")->isEnabled());
    EXPECT_FALSE(windows->print->btnEraseEeprom->isEnabled());
    EXPECT_FALSE(windows->print->btnReadEEPROM->isEnabled());
    // Reached all the same, they are refused.
    windows->main->menuEraseSettingsClick();
    EXPECT_EQ(dialogs.questions.size(), questions) << "no erase question: nothing would be erased";
    // The one recorded message is the erase's refusal.
    EXPECT_EQ(dialogs.messages.size(), 1);
    windows->print->btnEraseEepromClick();
    windows->print->btnReadEEPROMClick();
    windows->print->edtAddress->setText("0010");
    windows->print->edtData->setText("00800000");
    windows->print->btnSendClick();
    EXPECT_EQ(dialogs.questions.size(), questions);
    // Events were cleared after entering upgrade mode, so any entry here would be a stray frame.
    EXPECT_TRUE(model().events().isEmpty()) << "the bootloader got no stray commands";
    // It is still in step for the upgrade.
    dialogs.messages.clear();
    clickButton("btnUpgradeFirmware");
    EXPECT_EQ(dialogs.messages.value(0), Complete);
    EXPECT_EQ(model().memory().versionRecord(), 14);
}

TEST_F(FirmwareUpgradeTest, ClosingTheWindowWithoutUpgradingSendsGoAndReadsTheReport)
{
    linkFirmware12();
    enterUpgradeMode();
    model().clearEvents();
    window()->close();
    EXPECT_FALSE(window()->isVisible());
    const QStringList got = events('R');
    // The flash is checked (in step, the version record, the vector table)
    // before Go starts the firmware.
    EXPECT_EQ(got.mid(0, 7), (QStringList{"01FE", "11EE", "0801FC00F5", "07F8", "11EE", "0800000008", "07F8"}));
    EXPECT_EQ(got.mid(7, 3), (QStringList{"21DE", "0800000008", "0200"}));
    EXPECT_EQ(model().mode(), pedal::PedalMode::Firmware);
    // The flash still holds firmware 12, so the report after Go shows 12.
    EXPECT_EQ(firmwareLabel(), "Device Firmware: 12");
    EXPECT_FALSE(mainState.FirmwareUpgradeMode);
    EXPECT_EQ(LinkParameters.Parity, 0);
}

TEST_F(FirmwareUpgradeTest, ClosingWhenGoIsRefusedLeavesThePedalInItsBootloader)
{
    linkFirmware12();
    enterUpgradeMode();
    // Get Version and two Read Memory commands check the flash; Go is refused.
    model().bootloader().setNackFault(pedal::BootStep::Command, 1, 3);
    model().clearEvents();
    dialogs.expectMessages();
    EXPECT_TRUE(window()->close());
    EXPECT_FALSE(window()->isVisible());
    // The log ends with the vector table's count frame and the refused Go command; nothing
    // follows.
    EXPECT_TRUE(events('R').join(' ').endsWith("07F8 21DE")) << "nothing after the refused Go: "
                                                             << events('R').join(' ').toStdString();
    ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('|').toStdString();
    EXPECT_TRUE(dialogs.messages[0].startsWith("The pedal stays in its bootloader until a firmware upgrade succeeds"));
    EXPECT_FALSE(mainState.DeviceLinked);
    EXPECT_FALSE(mainState.FirmwareUpgradeMode);
    EXPECT_EQ(model().mode(), pedal::PedalMode::Bootloader);
}

TEST_F(FirmwareUpgradeTest, ClosingAfterAFailedUpgradeSendsNoGoAndUnlinks)
{
    linkFirmware12();
    enterUpgradeMode();
    // Skip 30 with FrameTries refusals fails the 31st data frame on every try, ending the upgrade
    // as failed.
    model().bootloader().setNackFault(pedal::BootStep::WriteData, FrameTries, 30);
    clickButton("btnUpgradeFirmware");
    ASSERT_TRUE(upgradeFailedShown());
    dialogs.messages.clear();
    model().clearEvents();
    EXPECT_TRUE(window()->close());
    // After a failed upgrade, closing sends nothing: no check and no Go.
    EXPECT_TRUE(events('R').isEmpty()) << events('R').join(' ').toStdString();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("The pedal stays in its bootloader until a firmware upgrade succeeds"));
    EXPECT_FALSE(mainState.DeviceLinked);
    EXPECT_FALSE(mainState.FirmwareUpgradeMode);
    EXPECT_EQ(model().mode(), pedal::PedalMode::Bootloader);
}

TEST_F(FirmwareUpgradeTest, DecliningTheShiftQuestionSendsOnlyTheBypass)
{
    linkFirmware12();
    model().clearEvents();
    dialogs.answerNo();
    click("menuFirmwareUpgradeMode");
    // Advancing 100 ms and then letting the pedal take input delivers whatever the editor sent, so
    // the log is complete.
    timing.advanceMs(100);
    pedal->hostAvailable();
    // Declining the question still sends the one "0D01" frame, and nothing after it.
    EXPECT_EQ(events('R'), QStringList{"0D01"});
    EXPECT_FALSE(mainState.FirmwareUpgradeMode);
    EXPECT_FALSE(action("menuFirmwareUpgradeMode")->isChecked());
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(model().mode(), pedal::PedalMode::Firmware);
}

TEST_F(FirmwareUpgradeTest, AFailedGreetingKeepsTheModeAndASecondClickOnlyClearsIt)
{
    linkFirmware12();
    // With SHIFT released the pedal stays in its firmware, so the bootloader greeting gets no
    // answer.
    model().setShiftHeld(false);  // the pedal ignores the entry message
    dialogs.answerYes();
    click("menuFirmwareUpgradeMode");
    EXPECT_EQ(dialogs.messages, QStringList{"Connection to bootloader failed"});
    EXPECT_TRUE(mainState.FirmwareUpgradeMode);
    EXPECT_TRUE(action("menuFirmwareUpgradeMode")->isChecked());
    EXPECT_FALSE(window()->isVisible());
    // The read timer stays stopped while the mode is still on, even though the greeting failed.
    EXPECT_FALSE(windows->main->Timer_USB_Read->isActive());

    model().clearEvents();
    // The second click turns the mode off; it sends no frame because no bootloader was reached.
    click("menuFirmwareUpgradeMode");
    timing.advanceMs(100);
    pedal->hostAvailable();
    EXPECT_TRUE(events('R').isEmpty()) << "the second click sends nothing";
    EXPECT_FALSE(mainState.FirmwareUpgradeMode);
    EXPECT_FALSE(action("menuFirmwareUpgradeMode")->isChecked());
    // The link talks to the pedal's firmware again.
    EXPECT_EQ(LinkParameters.Parity, 0);
    dialogs.messages.clear();
    // The firmware's reply to the request must arrive, proving the link was set back to parity 0.
    ReplyValues.clear();
    windows->main->btnRequestClick();
    EXPECT_FALSE(dialogs.messages.contains("No reply from the pedal.")) << dialogs.messages.join('|').toStdString();
    EXPECT_EQ(ReplyValues.value(0), 12);
}

TEST_F(FirmwareUpgradeTest, ABootloaderGreetedAtLinkIsNotAskedForTheReport)
{
    linkFirmware12();
    model().setShiftHeld(false);
    dialogs.answerYes();
    // The failed greeting leaves FirmwareUpgradeMode on; since the firmware reported 12, it is not
    // the legacy way.
    click("menuFirmwareUpgradeMode");  // the greeting fails; the mode stays on
    ASSERT_TRUE(mainState.FirmwareUpgradeMode);
    ASSERT_FALSE(mainState.LegacyUpgradeMode);
    click("menuDisconnect");
    model().setShiftHeld(true);
    // A power cycle with SHIFT held brings the pedal up in its bootloader.
    model().powerCycle();  // plugged in again with SHIFT held
    dialogs.messages.clear();
    model().clearEvents();
    click("menuScan");
    EXPECT_EQ(dialogs.messages, QStringList{"Connection to bootloader succeeded, ready for firmware upgrade"});
    // Only the greeting "7F" is sent, with no report request first.
    EXPECT_EQ(events('R'), QStringList{"7F"}) << "no 02 00 for the bootloader to refuse";
    EXPECT_TRUE(events('D').isEmpty());
    EXPECT_TRUE(window()->isVisible());
}

TEST_F(FirmwareUpgradeTest, UpgradeModeMarksTheSameFromTheMenuAndFromItsHandler)
{
    // Without a report the firmware version is unknown, which takes the legacy way: the mode is
    // only marked, nothing is sent.
    startWithReport();  // no report yet: the legacy way, nothing sent
    const struct {
        const char* way;
        std::function<void()> click;
    } rows[] = {
        {"menu", [this] { click("menuFirmwareUpgradeMode"); }},
        {"handler", [this] { windows->main->menuFirmwareUpgradeModeClick(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.way);
        row.click();
        EXPECT_TRUE(action("menuFirmwareUpgradeMode")->isChecked());
        EXPECT_TRUE(mainState.FirmwareUpgradeMode);
        EXPECT_TRUE(mainState.LegacyUpgradeMode);
        row.click();
        EXPECT_FALSE(action("menuFirmwareUpgradeMode")->isChecked());
        EXPECT_FALSE(mainState.FirmwareUpgradeMode);
    }
    EXPECT_TRUE(model().events().isEmpty()) << "nothing is sent";
}

TEST_F(FirmwareUpgradeTest, FirmwareBelow9OrUnknownTakesTheLegacyWay)
{
    linkFirmware12();
    const struct {
        const char* reported;
        bool legacy;
    } rows[] = {{"0", true}, {"5", true}, {"8", true}, {"9", false}, {"12", false}, {"14", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reported);
        mainState.DeviceFirmwareVersion = row.reported;
        // LegacyUpgradeMode is reset each row, so the row's own decision is what gets checked.
        mainState.LegacyUpgradeMode = false;
        dialogs.questions.clear();
        model().clearEvents();
        // Only the non-legacy way asks the SHIFT question; answering no keeps it to the single
        // "0D01" frame.
        if (!row.legacy) dialogs.answerNo();
        click("menuFirmwareUpgradeMode");
        timing.advanceMs(100);
        pedal->hostAvailable();  // the pedal takes what has arrived by now
        EXPECT_EQ(mainState.LegacyUpgradeMode, row.legacy);
        EXPECT_EQ(dialogs.questions,
                  row.legacy ? QStringList() : QStringList{"Keep SHIFT button on the pedal pressed and click YES."});
        EXPECT_EQ(events('R'), row.legacy ? QStringList() : QStringList{"0D01"});
        EXPECT_EQ(mainState.FirmwareUpgradeMode, row.legacy);
        EXPECT_EQ(action("menuFirmwareUpgradeMode")->isChecked(), row.legacy);
        // A legacy row leaves the mode on; this second click turns it off so the next row starts
        // clear.
        if (row.legacy) click("menuFirmwareUpgradeMode");  // clears the mode again
        EXPECT_FALSE(mainState.FirmwareUpgradeMode);
    }
}

TEST_F(FirmwareUpgradeTest, LegacyWayLinksThePedalAlreadyInItsBootloader)
{
    model().factoryReset(8, 15);
    model().setShiftHeld(true);
    // A power cycle with SHIFT held puts the firmware 8 pedal in its bootloader before the editor
    // starts.
    model().powerCycle();  // plugged in with SHIFT held
    startWithReport();
    click("menuFirmwareUpgradeMode");
    EXPECT_TRUE(mainState.FirmwareUpgradeMode);
    EXPECT_TRUE(mainState.LegacyUpgradeMode);
    EXPECT_TRUE(action("menuFirmwareUpgradeMode")->isChecked());
    EXPECT_TRUE(model().events().isEmpty()) << "nothing is sent";

    dialogs.expectMessages();
    // In legacy mode the scan greets the bootloader directly with "7F" and opens the window.
    click("menuScan");
    EXPECT_EQ(dialogs.messages, QStringList{"Connection to bootloader succeeded, ready for firmware upgrade"});
    EXPECT_EQ(events('R'), QStringList{"7F"}) << "no device-information request to the bootloader";
    ASSERT_TRUE(window()->isVisible());
    EXPECT_FALSE(windows->main->btnRequest->isEnabled());

    dialogs.messages.clear();
    clickButton("btnUpgradeFirmware");
    EXPECT_EQ(dialogs.messages.value(0), Complete);
    EXPECT_EQ(firmwareLabel(), "Device Firmware: 14");
    EXPECT_EQ(model().memory().versionRecord(), 14);
}

TEST_F(FirmwareUpgradeTest, APedalLeftInItsBootloaderIsOfferedTheUpgradeAtLink)
{
    model().factoryReset(12, 15);
    // The pedal sits in its bootloader before the editor starts, so the first scan meets a
    // bootloader where a firmware is expected.
    model().enterBootloader();
    startWithReport();
    dialogs.expectMessages();
    dialogs.answerYes();
    click("menuScan");
    EXPECT_EQ(dialogs.questions, QStringList{RecoveryQuestion});
    EXPECT_FALSE(dialogs.messages.contains("No reply from the pedal."));
    ASSERT_TRUE(window()->isVisible());
    EXPECT_TRUE(mainState.FirmwareUpgradeMode);
    EXPECT_FALSE(windows->main->btnRequest->isEnabled());
    clickButton("btnUpgradeFirmware");
    EXPECT_EQ(dialogs.messages.value(0), Complete) << dialogs.messages.join('|').toStdString();
    EXPECT_EQ(firmwareLabel(), "Device Firmware: 14");
}

TEST_F(FirmwareUpgradeTest, ARecoveryOfferAlsoFindsABootloaderSynchronisedBefore)
{
    model().factoryReset(12, 15);
    model().enterBootloader();
    // The bootloader answers this greeting with 0x79, the byte the console logs as ACK. It is
    // therefore already synchronised, and a second greeting would not get the same answer.
    ASSERT_EQ(model().bootloader().receive(0x7F).bytes, QByteArray(1, char(0x79)));
    startWithReport();
    dialogs.expectMessages();
    dialogs.answerNo();
    click("menuScan");
    EXPECT_EQ(dialogs.questions, QStringList{RecoveryQuestion});
    EXPECT_FALSE(window()->isVisible());
    // Declined, the pedal is still a bootloader: the link stays set for it
    // and sends it no pedal command.
    EXPECT_TRUE(mainState.FirmwareUpgradeMode);
    // After a no, parity 2 stays set, so the link keeps talking to the bootloader rather than the
    // firmware.
    EXPECT_EQ(LinkParameters.Parity, 2);
    EXPECT_TRUE(action("menuFirmwareUpgradeMode")->isChecked());
    EXPECT_FALSE(windows->main->btnSaveParameters->isEnabled());
    EXPECT_FALSE(windows->fxSettings->dialDry->isEnabled());
    // Leaving upgrade mode checks the flash; this one holds firmware 12, so
    // Go starts it and its report comes in.
    model().clearEvents();
    dialogs.messages.clear();
    // Leaving the mode runs the same flash check as closing the window. The record and vector
    // table of firmware 12 are in place, so Go is sent.
    click("menuFirmwareUpgradeMode");
    EXPECT_EQ(model().mode(), pedal::PedalMode::Firmware);
    EXPECT_FALSE(mainState.FirmwareUpgradeMode);
    EXPECT_EQ(LinkParameters.Parity, 0);
    EXPECT_EQ(firmwareLabel(), "Device Firmware: 12");
}

TEST_F(FirmwareUpgradeTest, ASilentPedalIsNotTakenForABootloader)
{
    startWithReport();
    // With a silent pedal the scan must not ask the recovery question, and must leave parity at 0.
    model().faults().silent = true;
    dialogs.expectMessages();
    click("menuScan");
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_TRUE(dialogs.messages.contains("No reply from the pedal."));
    EXPECT_EQ(LinkParameters.Parity, 0);
}

TEST_F(FirmwareUpgradeTest, TheFileVariantWritesTheChosenFileWhole)
{
    linkFirmware12();
    enterUpgradeMode();
    // A 40000-byte image distinct from the built-in one, so the flash shows which image was
    // written.
    const QByteArray file = pedal::SyntheticFirmwareImage(40000, 77);
    const QString path = environment.temp.filePath("custom.bin");
    writeFile(path, file);
    dialogs.answerFile(path);
    // Ctrl+Shift+O opens the file dialog; dialogs.answerFile supplies the path, and the upgrade
    // runs from that file.
    QTest::keyClick(window(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(ConsoleLines().contains("Opening: " + path));
    EXPECT_TRUE(ConsoleLines().contains("num of bytes read: 40000"));
    EXPECT_EQ(dialogs.messages.value(0), Complete);
    EXPECT_EQ(model().memory().flash.left(file.size()), file);
    // The byte right after the file is still erased (0xFF), so nothing of the built-in image was
    // written past it.
    EXPECT_EQ(quint8(model().memory().flash[file.size()]), 0xFF) << "nothing of the embedded image";
}

TEST_F(FirmwareUpgradeTest, CtrlShiftOOpensTheFileVariantWhicheverControlHasTheFocus)
{
    linkFirmware12();
    enterUpgradeMode();
    const struct {
        const char* control;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } rows[] = {
        {"cmbFirmwareChoose", Qt::ControlModifier | Qt::ShiftModifier, true},
        {"btnUpgradeFirmware", Qt::ControlModifier | Qt::ShiftModifier, true},
        {"formFirmwareUpgrade", Qt::ControlModifier | Qt::ShiftModifier, true},
        {"cmbFirmwareChoose", Qt::ControlModifier, false},
        {"btnUpgradeFirmware", Qt::ShiftModifier, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.control);
        // The window itself is named "formFirmwareUpgrade", so that row targets the window rather
        // than a child.
        QWidget* target = window()->objectName() == row.control ? window() : window()->findChild<QWidget*>(row.control);
        ASSERT_TRUE(target);
        dialogs.fileDialogs.clear();
        // An empty answer cancels the dialog, so a row that opens it sends nothing.
        if (row.opens) dialogs.answerFile(QString());  // cancelled: nothing is written
        model().clearEvents();
        QTest::keyClick(target, Qt::Key_O, row.modifiers);
        EXPECT_EQ(dialogs.fileDialogs.size(), row.opens ? 1 : 0);
        EXPECT_TRUE(events('R').isEmpty());
        EXPECT_EQ(window()->cmbFirmwareChoose->currentText(), "Firmware_14") << "no type-ahead search";
    }
    EXPECT_TRUE(window()->isVisible());
}

TEST_F(FirmwareUpgradeTest, TheFileVariantRefusesAFileThatCannotRunBeforeErasing)
{
    linkFirmware12();
    enterUpgradeMode();
    const struct {
        const char* what;
        QByteArray bytes;
    } rows[] = {
        {"too large", pedal::SyntheticFirmwareImage(0x1FC00 + 2, 3)},
        {"no vector table", QByteArray(4000, '\x42')},
        {"empty", QByteArray()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = environment.temp.filePath("bad.bin");
        writeFile(path, row.bytes);
        dialogs.messages.clear();
        model().clearEvents();
        dialogs.answerFile(path);
        QTest::keyClick(window(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_TRUE(dialogs.messages[0].startsWith("The firmware image cannot be written"));
        EXPECT_TRUE(model().events().isEmpty()) << "nothing sent, nothing erased";
    }
    // The record still reads 12, so none of the refused files caused an erase.
    EXPECT_EQ(model().memory().versionRecord(), 12);
}

TEST_F(FirmwareUpgradeTest, ReadOutProtectionSkipsTheReadBackAndTheUpgradeGoesOn)
{
    linkFirmware12();
    enterUpgradeMode();
    // Read Memory is refused every time it is tried.
    model().bootloader().readProtected = true;
    model().clearEvents();
    clickButton("btnUpgradeFirmware");
    EXPECT_EQ(dialogs.messages.value(0), Complete) << dialogs.messages.join('|').toStdString();
    EXPECT_TRUE(ConsoleLines().contains("Read Memory refused (read-out protection): the image is not read back"));
    // The first frame's read-back is tried FrameTries times, refused each time; after that no
    // further read is attempted.
    EXPECT_EQ(events('R').count("11EE") + events('D').count("11EE"), FrameTries)
        << "the first frame's read, tried and refused, and no further read";
    EXPECT_EQ(model().memory().versionRecord(), 14);
    EXPECT_EQ(firmwareLabel(), "Device Firmware: 14");
}

// One refusal or one lost answer at a frame costs a retry, not the upgrade.
TEST_F(FirmwareUpgradeTest, AFrameRefusedOnceIsTriedAgainAndTheUpgradeEndsVerified)
{
    const struct {
        const char* what;
        pedal::BootStep step;
        int skip;
    } rows[] = {
        {"a write frame's data", pedal::BootStep::WriteData, 1},
        {"a write frame's address", pedal::BootStep::Address, 40},
        {"a read-back's address", pedal::BootStep::Address, 209 + 7},
        {"a read-back's count", pedal::BootStep::ReadCount, 100},
        {"the version record", pedal::BootStep::WriteData, 209},
    };
    linkFirmware12();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A completed row restarts the firmware and closes the window, so SHIFT is held again and
        // upgrade mode re-entered.
        if (!window()->isVisible()) {
            model().setShiftHeld(true);
            enterUpgradeMode();
        }
        // Only console lines from this row are searched for retries.
        const qsizetype logBefore = ConsoleLines().size();
        dialogs.messages.clear();
        model().bootloader().setNackFault(row.step, 1, row.skip);
        clickButton("btnUpgradeFirmware");
        EXPECT_EQ(dialogs.messages.value(0), Complete) << dialogs.messages.join('|').toStdString();
        EXPECT_EQ(model().memory().versionRecord(), 14);
        EXPECT_EQ(model().memory().flash.left(image.size()), image) << "written and verified whole";
        const QStringList retries = ConsoleLines().mid(logBefore).filter("retry");
        EXPECT_EQ(retries.size(), 1) << retries.join('\n').toStdString();
        // The single refusal costs one retry, logged as the second of three tries.
        EXPECT_TRUE(retries.value(0).startsWith("retry 2 of 3: the frame at 0x")) << retries.join('\n').toStdString();
        // Puts the firmware 12 record byte (offset 0x1FC00 + 7) back, so the next row again
        // upgrades from 12.
        model().memory().flash[0x1FC00 + 7] = char(12);
    }
}

TEST_F(FirmwareUpgradeTest, EachFrameLogsItsStepsAndTheRunningTimer)
{
    linkFirmware12();
    enterUpgradeMode();
    for (bool timerOn : {false, true}) {
        SCOPED_TRACE(timerOn ? "timer on" : "timer off");
        ResetConsoleLog();
        if (timerOn) windows->main->Timer_USB_Read->start();
        // A 512-byte image is split into two 256-byte chunks, at 0x08000000 and 0x08000100.
        SplitImageIntoChunks(pedal::SyntheticFirmwareImage(512, 5));
        // The erase and the writes are called directly, without the window, to inspect their
        // console log alone.
        ASSERT_TRUE(EraseFlash().ok);
        ASSERT_TRUE(WriteImageChunks().ok);
        windows->main->Timer_USB_Read->stop();
        const QStringList lines = ConsoleLines();
        const int first = int(lines.indexOf("SEND WRITE COMMAND"));
        ASSERT_GE(first, 0);
        // Takes 16 lines from the first write command; only the first eight are compared with
        // expected.
        const QStringList frame = lines.mid(first, 16);
        const QStringList expected{"SEND WRITE COMMAND", "num of bytes received: 1", "firmware_upgrade_mode: True",
                                   "received: 79", "ACK", "SEND ADDRESS + CHECKSUM", "Address: 08000000",
                                   "address checksum: 08"};
        EXPECT_EQ(frame.mid(0, expected.size()), expected);
        // The count byte for a 256-byte chunk is 256 - 1 = 0xFF.
        EXPECT_TRUE(lines.contains("N_byte: FF"));
        EXPECT_TRUE(lines.contains("chunk size: 256"));
        EXPECT_TRUE(lines.contains("Address: 08000100"));
        // When the read timer is running, one warning is logged per frame: two frames, two lines.
        EXPECT_EQ(lines.count("TIMER IS ON!!!!!!!!!!!"), timerOn ? 2 : 0);
        // After two chunks the target address has advanced to 0x08000000 + 2*256 = 0x08000200.
        EXPECT_EQ(TargetAddress, 0x08000200u);
    }
}

int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    // Samples every second pixel in each direction, which is enough to tell a painted window from
    // a blank one.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    return colours.size();
}

// Renders the window during a step and after a failure, and the console's
// EEPROM controls, to PNG files under the build folder for a person to look at.
TEST_F(FirmwareUpgradeTest, WindowPaintsDuringAndAfterAnUpgrade)
{
    // BRONTLE_BINARY_DIR is a compile-time string, so the folder is fixed at build time; mkpath
    // creates it when missing.
    const QString folder = QStringLiteral(BRONTLE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    linkFirmware12();
    enterUpgradeMode();
    // The window's fixed size; cutTexts checks every text against it.
    EXPECT_EQ(window()->size(), QSize(196, 140));
    QImage during;
    QObject::connect(window(), &TformFirmwareUpgrade::progressShown, [&](const QString& step, int, int) {
        // Grabs the window mid-write, at the step whose label shows the rate.
        if (step == "Writing 57 / 209") during = window()->grab().toImage();
    });
    // Refusing the 151st data frame on every try lets the capture at frame 57 happen, then ends
    // the run with a failure for the second image.
    model().bootloader().setNackFault(pedal::BootStep::WriteData, FrameTries, 150);
    clickButton("btnUpgradeFirmware");
    ASSERT_FALSE(during.isNull());
    const QImage after = window()->grab().toImage();
    // More than four distinct colours in the sampled pixels means something was painted.
    EXPECT_GT(distinctColours(during), 4);
    EXPECT_GT(distinctColours(after), 4);
    during.save(folder + "/firmware_upgrade_writing.png");
    after.save(folder + "/firmware_upgrade_failed.png");
    windows->print->show();
    QCoreApplication::processEvents();
    // Only the top 508 × 62 region of the console window is saved.
    windows->print->grab(QRect(0, 0, 508, 62)).save(folder + "/console_e2p.png");
    EXPECT_TRUE(window()->lblUpgradeStep->text().startsWith("Failed"));
}

}  // namespace

// ---- nothing but bootloader frames while the link talks to the bootloader

TEST_F(FirmwareUpgradeTest, WhileTheBootloaderIsLinkedNoPedalCommandIsOnOrGetsThrough)
{
    // A pedal whose commands are all on (firmware 14 passes the gate).
    model().factoryReset(14, 15);
    // Firmware 14 turns every pedal command on, so each control checked below is known to have
    // been enabled before the upgrade mode began.
    model().setShiftHeld(true);
    startWithReport();
    dialogs.expectMessages();
    click("menuScan");
    ASSERT_TRUE(windows->main->btnSaveParameters->isEnabled());
    ASSERT_TRUE(windows->fxSettings->dialDry->isEnabled());
    enterUpgradeMode();
    TformMain& m = *windows->main;
    TformFXsettings& fx = *windows->fxSettings;
    // Each listed control sends a pedal command and must be disabled while the bootloader is
    // linked.
    for (QWidget* w : std::initializer_list<QWidget*>{m.btnSaveParameters, m.btnAssign, m.btnSetFootswitchMode,
                                                      m.btnSetTuning, m.btnRequest, m.btnUpload, m.lstEffects,
                                                      m.menuMIDI, m.menuInstrumentRange, m.menuBypassStatus,
                                                      m.menuRangeLimit, fx.dialDry, fx.dialNoiseGateThreshold,
                                                      fx.swtBypass, fx.swtWave, fx.cmbVariableWavePitch,
                                                      windows->noteTrackingFilter->chkA2,
                                                      windows->noteTrackingFilter->btnSave, windows->print->btnSend})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString() << " is on";
    for (const char* name : {"menuLoadPreset", "menuSavePreset", "menuLoadAlgorithmFromFile", "menuUploadTuningsData",
                             "menuEraseSettings"})
        EXPECT_FALSE(action(name)->isEnabled()) << name << " is on";

    // Reached all the same (a stale event, a hidden item), nothing goes out.
    model().clearEvents();
    dialogs.expectMessages();
    dialogs.answerYes();
    // Each call below goes around the disabled controls, as a stale event would. None may send a
    // byte, and none may ask a question first.
    fx.dialDry->setAngle(10);
    fx.Timer1Timer();
    fx.swtBypass->setChecked(!fx.swtBypass->isChecked());
    m.btnSaveParametersClick();
    m.btnAssignClick();
    m.btnSetFootswitchModeClick();
    m.btnSetTuningClick();
    m.btnRequestClick();
    m.btnUploadClick();
    m.menuUploadTuningsDataClick();
    m.menuLoadAlgorithmFromFileClick();
    m.menuLoadPresetClick();
    m.ChangeInstrument(0xBA);
    m.OnClickEnableAllParameters();
    // Enable All Parameters must still leave the dials off while the bootloader is linked.
    EXPECT_FALSE(fx.dialDry->isEnabled()) << "Enable All Parameters switches no dial on for the bootloader";
    windows->noteTrackingFilter->btnSaveClick();
    // The only question allowed is the SHIFT question asked earlier by enterUpgradeMode.
    EXPECT_TRUE(dialogs.questions.isEmpty() || dialogs.questions.last() == "Keep SHIFT button on the pedal pressed and click YES.")
        << "nothing refused asks first: " << dialogs.questions.join('|').toStdString();
    EXPECT_TRUE(model().events().isEmpty()) << "the bootloader got no stray byte: "
                                            << events('R').join(' ').toStdString() << " / "
                                            << events('D').join(' ').toStdString();
    // Still in step: the upgrade goes through at the first try and the
    // commands come back with the firmware's report.
    dialogs.messages.clear();
    clickButton("btnUpgradeFirmware");
    EXPECT_EQ(dialogs.messages.value(0), Complete) << dialogs.messages.join('|').toStdString();
    // The upgrade runs with no refusal, so the direct calls left the bootloader in step.
    EXPECT_EQ(events('D').join(' ').toStdString(), "") << "nothing refused";
    EXPECT_TRUE(windows->main->btnSaveParameters->isEnabled());
    EXPECT_TRUE(fx.dialNoiseGateThreshold->isEnabled());
    EXPECT_TRUE(windows->print->btnSend->isEnabled());
    EXPECT_TRUE(action("menuEraseSettings")->isEnabled());
}

// A bootloader left out of step by a stray byte or a frame cut off halfway
// is brought back before the erase: "Upgrade Firmware" succeeds without
// restarting the pedal.
TEST_F(FirmwareUpgradeTest, AnUpgradeBringsABootloaderOutOfStepBackFirst)
{
    const struct {
        const char* what;
        QByteArray stray;
    } rows[] = {
        {"one stray byte", QByteArray::fromHex("02")},
        {"a pedal message", QByteArray::fromHex("010010006A8000")},
        {"a write frame cut after its address", QByteArray::fromHex("31CE0800000008FF0102030405")},
        {"a read count half sent", QByteArray::fromHex("11EE080000000800")},
        {"an erase cut after its command", QByteArray::fromHex("43BC")},
    };
    linkFirmware12();
    enterUpgradeMode();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (!window()->isVisible()) {
            model().setShiftHeld(true);
            enterUpgradeMode();
        }
        // The bytes go straight into the bootloader's receiver, bypassing the editor, leaving it
        // mid-frame or holding an unexpected byte.
        for (const char b : row.stray) model().bootloader().receive(quint8(b));
        dialogs.messages.clear();
        clickButton("btnUpgradeFirmware");
        EXPECT_EQ(dialogs.messages.value(0), Complete) << dialogs.messages.join('|').toStdString();
        EXPECT_EQ(model().memory().versionRecord(), 14);
        EXPECT_EQ(model().mode(), pedal::PedalMode::Firmware);
        // 0x0801FC00 - 0x08000000 + 7 = 0x1FC07, the record's version byte, set back to 12 for the
        // next row.
        model().memory().flash[0x0801FC00 - 0x08000000 + 7] = char(12);  // back to a firmware-12 record
    }
}

// ---- no Go into an image that may be unfinished

TEST_F(FirmwareUpgradeTest, ClosingTheWindowSendsNoGoIntoAnUnfinishedImage)
{
    const QByteArray fw = *pedal::BuiltInFirmware(14);
    const struct {
        const char* what;
        // Each row rewrites the flash into one state in which a jump to the image must not happen.
        std::function<void(QByteArray&)> flash;
    } rows[] = {
        {"erased", [](QByteArray& f) { f.fill(char(0xFF)); }},
        {"cut halfway, no record",
         [&](QByteArray& f) {
             f.fill(char(0xFF));
             // The first half of the image is written over erased flash, leaving no version
             // record.
             f.replace(0, fw.size() / 2, fw.left(fw.size() / 2));
         }},
        {"whole image, blank record",
         [&](QByteArray& f) {
             f.fill(char(0xFF));
             // The whole image is in place, but the record area is left erased.
             f.replace(0, fw.size(), fw);
         }},
        {"record but no vector table",
         [&](QByteArray& f) {
             f.fill(char(0xFF));
             // A record reading 14 at byte 7, with the vector table area at 0x08000000 erased.
             f.replace(0x1FC00, 8, QByteArray::fromHex("000000000000000E"));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        model().factoryReset(12, 15);
        // The pedal starts in its bootloader, so the scan asks the recovery question and the yes
        // opens the window.
        model().enterBootloader();
        row.flash(model().memory().flash);
        startWithReport();
        dialogs.expectMessages();
        dialogs.answerYes();
        click("menuScan");
        ASSERT_TRUE(window()->isVisible());
        model().clearEvents();
        dialogs.messages.clear();
        window()->close();
        // The flash check must find this image unfinished, so no Go (21DE) is sent.
        EXPECT_FALSE(events('R').contains("21DE")) << "Go: " << events('R').join(' ').toStdString();
        EXPECT_EQ(model().mode(), pedal::PedalMode::Bootloader);
        ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('|').toStdString();
        EXPECT_TRUE(dialogs.messages[0].startsWith("The pedal stays in its bootloader until a firmware upgrade succeeds"));
        EXPECT_FALSE(mainState.DeviceLinked);
        // The next link offers the upgrade again, and it finishes the pedal.
        dialogs.answerYes();
        // The same pedal is linked again; the recovery offer comes back, and this time the upgrade
        // runs to completion.
        click("menuScan");
        ASSERT_TRUE(window()->isVisible());
        dialogs.messages.clear();
        clickButton("btnUpgradeFirmware");
        EXPECT_EQ(dialogs.messages.value(0), Complete) << dialogs.messages.join('|').toStdString();
        EXPECT_EQ(firmwareLabel(), "Device Firmware: 14");
        // Disconnecting leaves the next row to start from an unlinked editor.
        click("menuDisconnect");
    }
}

// ---- a waiting bootloader is recognised at link, however it answers

// Where the frame format does not travel (a pseudo-terminal), a bootloader
// synchronised before sees the report request and refuses it with NOT ACK.
TEST_F(FirmwareUpgradeTest, AfterAFailedUpgradeTheEditorsOwnAdviceReachesAWorkingUpgrade)
{
    // With the frame format not checked, the report request reaches the synchronised bootloader
    // and is refused with NOT ACK.
    pedal->setFormatChecked(false);
    linkFirmware12();
    enterUpgradeMode();
    // The erase is refused once, so the upgrade fails before any frame is written.
    model().bootloader().setNackFault(pedal::BootStep::Erase, 1, 0);
    clickButton("btnUpgradeFirmware");
    ASSERT_TRUE(upgradeFailedShown());
    dialogs.messages.clear();
    window()->close();
    // A failed upgrade means closing sends no Go; the editor unlinks instead.
    ASSERT_FALSE(mainState.DeviceLinked) << "the editor unlinks and says to link again";
    ASSERT_TRUE(dialogs.messages.value(0).startsWith("The pedal stays in its bootloader"));

    dialogs.messages.clear();
    dialogs.questions.clear();
    dialogs.answerYes();
    click("menuScan");
    for (const QString& m : dialogs.messages)
        EXPECT_FALSE(m.contains("malformed")) << m.toStdString();
    EXPECT_EQ(dialogs.questions, QStringList{RecoveryQuestion});
    // The label shows no number while a bootloader is linked, not the 12 from before.
    EXPECT_EQ(firmwareLabel(), "Device Firmware:") << "no stale firmware number";
    EXPECT_FALSE(windows->main->btnSaveParameters->isEnabled());
    ASSERT_TRUE(window()->isVisible());
    dialogs.messages.clear();
    clickButton("btnUpgradeFirmware");
    EXPECT_EQ(dialogs.messages.value(0), Complete) << dialogs.messages.join('|').toStdString();
    EXPECT_EQ(firmwareLabel(), "Device Firmware: 14");
}

// "Upgrade Mode" checked by hand towards a bootloader synchronised before
// (the legacy way: check it, then link) reaches it too.
TEST_F(FirmwareUpgradeTest, UpgradeModeOnABootloaderSynchronisedBeforeSucceeds)
{
    model().factoryReset(12, 15);
    model().enterBootloader();
    // The bootloader is greeted once here, so the legacy link that follows meets one that is
    // already synchronised.
    ASSERT_EQ(model().bootloader().receive(0x7F).bytes, QByteArray(1, char(0x79)));
    startWithReport();
    // With no report yet, the click only marks the mode; the scan after it greets the bootloader.
    click("menuFirmwareUpgradeMode");
    dialogs.expectMessages();
    click("menuScan");
    EXPECT_EQ(dialogs.messages.value(0), "Connection to bootloader succeeded, ready for firmware upgrade");
    ASSERT_TRUE(window()->isVisible());
    dialogs.messages.clear();
    clickButton("btnUpgradeFirmware");
    EXPECT_EQ(dialogs.messages.value(0), Complete) << dialogs.messages.join('|').toStdString();
}
