// A firmware upgrade over a real serial device: brontle-virtual-pedal with
// firmware 12 serves a pseudo-terminal, SHIFT held; the editor links it with
// --port, enters "Upgrade Mode" and upgrades to firmware 14.
#include <QCommandLineParser>
#include <QFileInfo>
#include <QProcess>

#include "EditorFixture.h"
#include "app/MainState.h"
#include "app/main.h"
#include "firmware/FirmwareUpgrade.h"
#include "platform/Timing.h"
#include "protocol/DeviceInfo.h"
#include "test_paths.h"
#include "usb/DeviceBackends.h"
#include "usb/FtBackend.h"

namespace {

const QString PedalProgram = QStringLiteral(BRONTLE_BINARY_DIR "/brontle-virtual-pedal");

class FirmwareOverPtyTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        if (!QFileInfo::exists(PedalProgram)) GTEST_SKIP() << "brontle-virtual-pedal is not built";
        platform::setTiming(nullptr);  // a real process on the other side
        pedal.start(PedalProgram, {"--firmware", "12", "--shift-held", "--latency-ms", "2"});
        ASSERT_TRUE(pedal.waitForStarted(10000));
        QByteArray line;
        for (int i = 0; i < 100 && !line.contains('\n'); ++i) {
            pedal.waitForReadyRead(100);
            line += pedal.readAllStandardOutput();
        }
        ptyPath = QString::fromLocal8Bit(line.left(line.indexOf('\n')).trimmed());
        ASSERT_TRUE(ptyPath.startsWith("/dev/")) << line.toStdString();
    }
    void TearDown() override
    {
        ft::ResetDeviceLayer();
        if (pedal.state() != QProcess::NotRunning) {
            pedal.terminate();
            if (!pedal.waitForFinished(5000)) pedal.kill();
            pedal.waitForFinished(5000);
        }
        EditorFixture::TearDown();
    }

    QProcess pedal;
    QString ptyPath;
};

TEST_F(FirmwareOverPtyTest, UpgradeModeOnFirmware12EndsWithFirmware14)
{
    QCommandLineParser parser;
    AddDeviceOptions(parser);
    ASSERT_TRUE(parser.parse({"brontle-editor", "--port", ptyPath}));
    InstallDeviceBackends(DeviceOptionsFrom(parser));
    startEditor();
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

}  // namespace
