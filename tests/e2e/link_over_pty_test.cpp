// The editor's link and exchange over a real serial device: the virtual
// pedal program serves a pseudo-terminal, and the editor is given its path
// with --port, as a user without the hardware would run it.
#include <time.h>

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "PtyPedalFixture.h"
#include "protocol/MainState.h"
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
#include "usb/Link.h"

namespace {

class LinkOverPtyTest : public PtyPedalFixture {
protected:
    void SetUp() override
    {
        PtyPedalFixture::SetUp();
        startPedal();
    }
    void startPedal() { PtyPedalFixture::startPedal({"--latency-ms", "2"}); }
    // A symbolic link to the terminal, as /dev/serial/by-id names an
    // adapter, whose whole path is `length` characters.
    // The device-information exchange as the Request command runs it.
    void requestReport()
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
    QString longLinkToTerminal(int length)
    {
        const QString prefix = linkFolder.path() + QStringLiteral("/usb-FTDI_FT232R_USB_UART_");
        linkPath = prefix + QString(length - int(prefix.size()), 'A');
        QFile::remove(linkPath);
        EXPECT_TRUE(QFile::link(ptyPath, linkPath));
        return linkPath;
    }

    QTemporaryDir linkFolder;
    QString linkPath;
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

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

    requestReport();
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

TEST_F(LinkOverPtyTest, APortPathOfEightyCharactersLinks)
{
    const QString port = longLinkToTerminal(80);
    ASSERT_EQ(port.size(), 80);
    startEditorWithPort(port);
    click("menuScan");
    ASSERT_TRUE(mainState.DeviceLinked);
    EXPECT_TRUE(find<QLabel>("lblDeviceName")->text().endsWith(" linked"));
    requestReport();
    EXPECT_EQ(ReplyValues.size(), 106);
}

// The pedal program ends while the editor sits linked: the periodic read
// notices it with no click, one message says so, the editor is unlinked and
// idle; once the program runs again, Scan And Link links it.
TEST_F(LinkOverPtyTest, KillingThePedalProgramUnlinksOnceAndLeavesTheEditorIdle)
{
    const QString port = longLinkToTerminal(80);
    startEditorWithPort(port);
    click("menuScan");
    ASSERT_TRUE(mainState.DeviceLinked);
    dialogs.expectMessages();

    pedal.kill();
    ASSERT_TRUE(pedal.waitForFinished(5000));
    QElapsedTimer clock;
    clock.start();
    while (dialogs.messages.isEmpty() && clock.elapsed() < 5000) QTest::qWait(20);
    EXPECT_EQ(dialogs.messages, QStringList{PedalDisconnectedText});
    EXPECT_FALSE(mainState.DeviceLinked);
    EXPECT_TRUE(action("menuScan")->isEnabled());
    EXPECT_EQ(ft::OpenHandleCount(), 0);

    // The window stays in its event loop; the vanished port must not keep it
    // busy.  An idle editor uses a few milliseconds here; a spinning one
    // uses nearly all of the three seconds.
    const double cpuBefore = processCpuSeconds();
    QTest::qWait(3000);
    EXPECT_LT(processCpuSeconds() - cpuBefore, 0.5);
    EXPECT_EQ(dialogs.messages.size(), 1);

    startPedal();
    longLinkToTerminal(80);  // the same name now leads to the new terminal
    click("menuScan");
    EXPECT_TRUE(mainState.DeviceLinked);
    EXPECT_EQ(dialogs.messages.size(), 1);
}

}  // namespace
