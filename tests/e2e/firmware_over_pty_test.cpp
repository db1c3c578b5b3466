// A firmware upgrade over a real serial device: brontle-virtual-pedal with
// firmware 12 serves a pseudo-terminal, SHIFT held; the editor links it with
// --port, enters "Upgrade Mode" and upgrades to firmware 14.
#include <QCommandLineParser>
#include <QFileInfo>
#include <QProcess>

#include "PtyPedalFixture.h"
#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "firmware/FirmwareUpgrade.h"
#include "platform/Timing.h"
#include "protocol/DeviceInfo.h"
#include "test_paths.h"
#include "usb/DeviceBackends.h"
#include "usb/FtBackend.h"

namespace {

class FirmwareOverPtyTest : public PtyPedalFixture {
protected:
    void SetUp() override
    {
        PtyPedalFixture::SetUp();
        startPedal({"--firmware", "12", "--shift-held", "--latency-ms", "2"});
    }
};

TEST_F(FirmwareOverPtyTest, UpgradeModeOnFirmware12EndsWithFirmware14)
{
    startEditorWithPort();
    InstallDeviceInfoRequest();
    dialogs.expectMessages();
    click("menuScan");
    ASSERT_TRUE(mainState.DeviceLinked);
    ASSERT_EQ(mainState.DeviceFirmwareVersion, "12");

    dialogs.messages.clear();
    dialogs.answerYes();
    click("menuFirmwareUpgradeMode");
    ASSERT_EQ(dialogs.messages, QStringList{"Release SHIFT button and click OK."});
    auto* window = windows->firmwareUpgrade.get();
    ASSERT_TRUE(window->isVisible());

    dialogs.messages.clear();
    clickButton("btnUpgradeFirmware");
    ASSERT_EQ(dialogs.messages.value(0), "Firmware Upgrade Complete, device will now restart")
        << dialogs.messages.join('|').toStdString();
    EXPECT_EQ(mainState.DeviceFirmwareVersion, "14");
    EXPECT_EQ(windows->main->lblFirmwareVersion->text(), "Device Firmware: 14");
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(mainState.FirmwareUpgradeMode);
}

// A frame refused once, at a write or at a read-back, is tried again over a
// real serial device; the upgrade of a pedal waiting in its bootloader still
// ends verified at firmware 14.
class FirmwareRetryOverPtyTest : public PtyPedalFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(FirmwareRetryOverPtyTest, OneRefusedFrameIsTriedAgain)
{
    startPedal({"--bootloader", "--firmware", "12", "--latency-ms", "1", "--nack-at", GetParam()});
    startEditorWithPort();
    InstallDeviceInfoRequest();
    dialogs.expectMessages();
    dialogs.answerYes();  // the recovery offer
    click("menuScan");
    auto* window = windows->firmwareUpgrade.get();
    ASSERT_TRUE(window->isVisible()) << dialogs.messages.join('|').toStdString();
    dialogs.messages.clear();
    clickButton("btnUpgradeFirmware");
    ASSERT_EQ(dialogs.messages.value(0), "Firmware Upgrade Complete, device will now restart")
        << dialogs.messages.join('|').toStdString();
    EXPECT_EQ(windows->main->lblFirmwareVersion->text(), "Device Firmware: 14");
    EXPECT_EQ(ConsoleLines().filter("retry 2 of 3").size(), 1) << ConsoleLines().filter("retry").join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faults, FirmwareRetryOverPtyTest,
                         ::testing::Values("write-data:1", "write-data:1:100", "address:1:300", "read-count:1:50"));

}  // namespace
