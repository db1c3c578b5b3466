// The editor's link and exchange over a real serial device: the virtual
// pedal program serves a pseudo-terminal, and the editor is given its path
// with --port, as a user without the hardware would run it.
#include <QCommandLineParser>
#include <QFileInfo>
#include <QProcess>

#include "PtyPedalFixture.h"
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

namespace {

class LinkOverPtyTest : public PtyPedalFixture {
protected:
    void SetUp() override
    {
        PtyPedalFixture::SetUp();
        startPedal({"--latency-ms", "2"});
    }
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

}  // namespace
