// The editor's link and exchange over a real serial device: the virtual
// pedal program serves a pseudo-terminal, and the editor is given its path
// with --port, as a user without the hardware would run it.
#include <QCommandLineParser>
#include <QFileInfo>
#include <QProcess>

#include "EditorFixture.h"
#include "app/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "protocol/PeriodicRead.h"
#include "test_paths.h"
#include "usb/D2XXUnit.h"
#include "usb/DeviceBackends.h"
#include "usb/FtBackend.h"
#include "upload/EffectList.h"

namespace {

const QString PedalProgram = QStringLiteral(BRONTLE_BINARY_DIR "/brontle-virtual-pedal");

class LinkOverPtyTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        if (!QFileInfo::exists(PedalProgram)) GTEST_SKIP() << "brontle-virtual-pedal is not built";
        // A real process on the other side: real time, not the virtual clock.
        platform::setTiming(nullptr);
        pedal.setProgram(PedalProgram);
        pedal.setArguments({"--latency-ms", "2"});
        pedal.start();
        ASSERT_TRUE(pedal.waitForStarted(10000));
        QByteArray firstLine;
        for (int i = 0; i < 100 && !firstLine.contains('\n'); ++i) {
            pedal.waitForReadyRead(100);
            firstLine += pedal.readAllStandardOutput();
        }
        ptyPath = QString::fromLocal8Bit(firstLine.left(firstLine.indexOf('\n')).trimmed());
        ASSERT_TRUE(ptyPath.startsWith("/dev/")) << firstLine.toStdString();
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
    // The editor's own command-line handling with --port PATH.
    void startEditorWithPort()
    {
        QCommandLineParser parser;
        AddDeviceOptions(parser);
        ASSERT_TRUE(parser.parse({"brontle-editor", "--port", ptyPath}));
        InstallDeviceBackends(DeviceOptionsFrom(parser));
        startEditor();
    }

    QProcess pedal;
    QString ptyPath;
};

TEST_F(LinkOverPtyTest, LinksReadsTheDeviceInformationAndUnlinks)
{
    startEditorWithPort();
    EXPECT_TRUE(action("menuSerialNumber")->text().endsWith(ptyPath));
    EXPECT_EQ(mainState.DeviceSerialNumber, ptyPath);

    click("menuScan");
    ASSERT_TRUE(mainState.DeviceLinked);
    EXPECT_TRUE(ConsoleLines().contains("serial number: " + ptyPath));
    EXPECT_TRUE(ConsoleLines().contains("baud rate = 115200"));
    EXPECT_TRUE(find<QLabel>("lblDeviceName")->text().endsWith(" linked"));

    // The device-information exchange as the Request command runs it.
    {
        ExchangeLock lock("Request");
        ASSERT_TRUE(lock.acquired());
        PeriodicReadPause pause;
        UsbPurgeTx();
        ASSERT_TRUE(SendHexMessage("0200"));
        platform::Sleep(200);
        // Another process serves the terminal; on a busy machine it may be
        // held up mid-reply for longer than a pedal ever pauses.
        ReplyWait wait;
        wait.quietMs = 300;
        const ReplyResult reply = ReadReplyValues(wait);
        ASSERT_TRUE(reply.ok()) << reply.problem.toStdString();
    }
    ASSERT_EQ(ReplyValues.size(), 106);
    EXPECT_EQ(ReplyValues[0], 14);    // firmware 14
    EXPECT_EQ(ReplyValues[1], 0x00);  // algorithm 0015 in binary-coded decimal
    EXPECT_EQ(ReplyValues[2], 0x15);
    EXPECT_EQ(ReplyValues[3], 0x00);  // the first effect
    EXPECT_TRUE(windows->main->Timer_USB_Read->isActive());

    click("menuDisconnect");
    EXPECT_FALSE(mainState.DeviceLinked);
    EXPECT_EQ(ft::OpenHandleCount(), 0);
    EXPECT_TRUE(action("menuScan")->isEnabled());
}

TEST_F(LinkOverPtyTest, UploadSelectedOverTheSerialBackendShowsThePedalsAnswer)
{
    startEditorWithPort();
    click("menuScan");
    ASSERT_TRUE(mainState.DeviceLinked);
    TformMain* main = windows->main.get();
    ASSERT_GT(main->lstEffects->count(), 0);
    main->lstEffects->setCurrentRow(0);
    main->GetResourceFile();  // the selection, as the device information makes it
    ASSERT_EQ(SelectedEffectName, "Brontle MK3 0015");

    // The device information after the upload may meet a busy machine; its
    // boxes are not what this test is about.
    dialogs.expectMessages();
    dialogs.answerYes();
    clickButton("btnUpload");
    EXPECT_EQ(main->lblStatus->text(), "ALGORITHM LOADED!") << ConsoleLines().join('\n').toStdString();
    EXPECT_TRUE(ConsoleLines().contains("num of bytes: 4256"));
    EXPECT_FALSE(main->UploadCheckTimer->isActive());
}

}  // namespace
