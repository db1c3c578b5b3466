// The adapter's latency timer on the paths of a run: the bootloader from its
// greeting to Go, the uploads, an unlink and an unplug, against the
// in-process pedal (whose answers take the turnaround the editor sets).
#include <QTest>

#include "VirtualPedalFixture.h"
#include "firmware/FirmwareUpgrade.h"
#include "pedal/PedalModel.h"
#include "pedal/VirtualPedal.h"
#include "protocol/MainState.h"
#include "app/main.h"

namespace {

class LatencyTest : public VirtualPedalFixture {
protected:
    void SetUp() override
    {
        VirtualPedalFixture::SetUp();
        // Each test starts with the pedal's timer at 16 ms, so a restore shows as 16 again.
        pedal->setLatencyMs(16);
    }
    // Resets the pedal to the given firmware and shift state, starts the editor and links. The
    // messages are then cleared, so each test sees only its own.
    void linkFirmware(int firmware, bool shiftHeld)
    {
        pedal->model().factoryReset(firmware, 15);
        pedal->model().setShiftHeld(shiftHeld);
        startEditorRun();
        dialogs.expectMessages();
        click("menuScan");
        ASSERT_TRUE(mainState.DeviceLinked);
        dialogs.messages.clear();
    }
    void enterUpgradeMode()
    {
        // Answers yes to the confirmation the menu asks for, then expects the upgrade window.
        dialogs.answerYes();
        click("menuFirmwareUpgradeMode");
        ASSERT_TRUE(windows->firmwareUpgrade->isVisible());
    }
};

TEST_F(LatencyTest, TheBootloaderRunsAtOneMillisecondUntilGo)
{
    linkFirmware(12, true);
    enterUpgradeMode();
    EXPECT_EQ(pedal->latencyMs(), 1) << "from the greeting on";
    QList<int> seen;
    // Records the timer at every 'R' event; the first entry shows the value when the upgrade
    // began.
    pedal->model().onEvent = [&](const pedal::PedalModel::Event& e) {
        if (e.kind == 'R') seen << pedal->latencyMs();
    };
    windows->firmwareUpgrade->btnUpgradeFirmwareClick();
    // Cleared before seen, which the callback captures by reference, goes out of scope.
    pedal->model().onEvent = nullptr;
    ASSERT_TRUE(dialogs.messages.contains("Firmware Upgrade Complete, device will now restart"));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), 1);
    EXPECT_EQ(pedal->latencyMs(), 16) << "back once the firmware runs";
}

TEST_F(LatencyTest, AnUnlinkOrAnUnplugInTheBootloaderPutsItBack)
{
    linkFirmware(12, true);
    enterUpgradeMode();
    ASSERT_EQ(pedal->latencyMs(), 1);
    click("menuDisconnect");
    EXPECT_EQ(pedal->latencyMs(), 16) << "restored before the close";

    // Pulled while in the bootloader: nothing to restore on the adapter, and
    // nothing left held for the next link.
    pedal->plugIn();
    pedal->model().factoryReset(12, 15);
    pedal->model().setShiftHeld(true);
    dialogs.expectMessages();
    click("menuScan");
    enterUpgradeMode();
    ASSERT_EQ(pedal->latencyMs(), 1);
    pedal->unplug();
    // A request on the unplugged pedal makes the editor meet the loss. The loop then waits up to
    // 20 times 20 ms for the unlink.
    windows->main->btnRequestClick();
    for (int i = 0; i < 20 && mainState.DeviceLinked; ++i) QTest::qWait(20);
    ASSERT_FALSE(mainState.DeviceLinked);
    // The adapter comes back with its own 16. Seeing 16 after the next normal link shows that
    // nothing was left held from the bootloader.
    pedal->setLatencyMs(16);
    pedal->plugIn();
    pedal->model().factoryReset(14, 15);
    pedal->model().setShiftHeld(false);
    click("menuScan");
    ASSERT_TRUE(mainState.DeviceLinked);
    EXPECT_EQ(pedal->latencyMs(), 16) << "a normal link leaves the timer alone";
}

TEST_F(LatencyTest, UploadsRunAtOneMillisecondAndPutItBack)
{
    linkFirmware(14, false);
    QList<int> imageAt;
    pedal->model().onEvent = [&](const pedal::PedalModel::Event& e) {
        if (e.kind == 'R') imageAt << pedal->latencyMs();
    };
    dialogs.answerYes();
    clickButton("btnUpload");
    ASSERT_EQ(windows->main->lblStatus->text(), "ALGORITHM LOADED!");
    EXPECT_TRUE(imageAt.contains(1)) << "the image and its answer at 1 ms";
    EXPECT_EQ(pedal->latencyMs(), 16);

    imageAt.clear();
    dialogs.answerYes();
    click("menuUploadTuningsData");
    // Cleared before imageAt, which the callback captures, goes out of scope.
    pedal->model().onEvent = nullptr;
    EXPECT_TRUE(imageAt.contains(1)) << "the tuning data at 1 ms";
    EXPECT_EQ(pedal->latencyMs(), 16);
}

}  // namespace
