// Live editing against the in-process virtual pedal: the link fills the
// effect settings window from the pedal's report, a dial changes the pedal's
// parameter memory, "Request" brings the change back without echoing it, and
// the two version gates.
#include "VirtualPedalFixture.h"
#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "editor/FXsettings.h"
#include "pedal/PedalModel.h"
#include "pedal/VirtualPedal.h"
#include "protocol/Communication.h"
#include "protocol/DeviceInfo.h"
#include "upload/AlgorithmImage.h"
#include "usb/FtBackend.h"
#include "pedal/VirtualBackend.h"

namespace {

class LivePedalTest : public VirtualPedalFixture {
protected:
    void SetUp() override
    {
        VirtualPedalFixture::SetUp();
        image = *LoadBuiltInAlgorithmImage("Brontle_MK3_0015");
    }
    void link()
    {
        startEditorRun();
        fx = windows->fxSettings.get();
        click("menuScan");
        ASSERT_TRUE(mainState.DeviceLinked);
    }
    quint16 addressOf(int k) const { return *image.parameterAddress(k); }
    pedal::PedalState& state() { return pedal->model().state(); }
    quint32 pedalValue(int k)
    {
        const auto& memory = state().parameterMemory;
        const auto it = memory.find(addressOf(k));
        return it == memory.end() ? 0 : it->second;
    }
    // Lets the bytes written so far reach the pedal.
    void letTheWireCarry()
    {
        timing.advanceMs(50);
        pedal->hostAvailable();
    }
    // Messages the pedal took in since the last clear, as hex text.
    QStringList received()
    {
        QStringList list;
        for (const auto& e : pedal->model().events())
            if (e.kind == 'R') list << QString(e.bytes.toHex().toUpper());
        return list;
    }
    // Sends what the throttle still holds, so the next step starts clean.
    void flushThrottle()
    {
        fx->Timer1Timer();
        letTheWireCarry();
    }

    AlgorithmImage image;
    TformFXsettings* fx = nullptr;
};

TEST_F(LivePedalTest, LinkFillsTheWindowFromThePedalsReport)
{
    state().footswitchMode = 3;
    state().tuning = 2;
    state().semitoneVariation = -3;
    state().bypass = true;
    state().instrumentRange = 0xBA;
    state().midiChannel = 7;
    state().assignmentFlags = {1, 0, 0, 0, 1};
    state().assignmentAddresses = {addressOf(parWaveClip), 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFD};
    state().parameterMemory[addressOf(parDry)] = 0x003FC000;
    state().parameterMemory[addressOf(parWave)] = 0x00400000;
    state().parameterMemory[addressOf(parNoiseGateStatus)] = 1;
    state().parameterMemory[addressOf(parHarmonicPitch)] = 0x00455558;
    link();

    EXPECT_EQ(find<QLabel>("lblFirmwareVersion")->text(), "Device Firmware: 14");
    EXPECT_EQ(find<QLabel>("lblAlgorithmVersion")->text(), "Device Algorithm: 0015");
    ASSERT_TRUE(fx->isVisible());
    EXPECT_EQ(fx->windowTitle(), "Brontle MK3 0015");
    EXPECT_TRUE(fx->dialDry->isEnabled());
    EXPECT_EQ(fx->dialDry->angle(), 90);
    EXPECT_TRUE(fx->swtWave->isChecked());
    EXPECT_TRUE(fx->swtNoiseGateStatus->isChecked());
    EXPECT_TRUE(fx->swtBypass->isChecked());
    EXPECT_EQ(fx->cmbVariableWavePitch->currentText(), "+1");
    EXPECT_EQ(fx->cmbGuitarTuning->currentText(), "Drop D (DADGBE)");
    EXPECT_EQ(fx->cmbSemitonesVariation->currentText(), "-3");
    EXPECT_TRUE(fx->chkChangePresetShortPress->isChecked());
    EXPECT_TRUE(fx->chkBypassLongPress->isChecked());
    EXPECT_EQ(fx->cmbAssignCtrlUNO->currentText(), "Wave Clip");
    EXPECT_EQ(fx->cmbAssignRemote->currentText(), "Preset");
    EXPECT_TRUE(windows->main->menuLow->isChecked());
    EXPECT_TRUE(windows->main->MidiChannelItems[7]->isChecked());
    EXPECT_TRUE(windows->main->Timer_USB_Read->isActive());
    EXPECT_TRUE(windows->main->btnRequest->isEnabled());
}

TEST_F(LivePedalTest, TurningADialChangesThePedalAndRequestBringsItBackWithoutEcho)
{
    link();
    ASSERT_TRUE(fx->isVisible());
    flushThrottle();

    fx->dialDry->setAngle(90);
    fx->dialDry->setAngle(0);
    letTheWireCarry();
    EXPECT_NE(pedalValue(parDry), 0x006A8000u) << "held by the throttle";
    fx->Timer1Timer();
    letTheWireCarry();
    EXPECT_EQ(pedalValue(parDry), 0x006A8000u);
    fx->swtSplit->click();
    letTheWireCarry();
    EXPECT_EQ(pedalValue(parSplit), 1u);

    // Put the dial elsewhere in the editor only, then ask the pedal.
    {
        const QSignalBlocker quiet(fx->dialDry);
        fx->dialDry->setAngle(-135);
    }
    pedal->model().clearEvents();
    clickButton("btnRequest");
    EXPECT_EQ(fx->dialDry->angle(), 0) << "0x006A8000 reads back at 0 degrees, the angle that wrote it";
    EXPECT_TRUE(fx->swtSplit->isChecked());
    EXPECT_FALSE(mainState.LoadingFromPedal);
    EXPECT_FALSE(fx->Timer1->isActive()) << "no dial write was staged";
    letTheWireCarry();
    EXPECT_EQ(received(), QStringList{"0200"}) << "the report is not echoed back";
}

TEST_F(LivePedalTest, SettingsMenusAndButtonsReachThePedal)
{
    link();
    flushThrottle();
    // A player's clicks are some time apart: each message is on its way
    // before the next command (Set Tuning purges the transmit queue first).
    windows->main->MidiChannelItems[10]->trigger();
    letTheWireCarry();
    click("menuStoreBypassStatus");
    letTheWireCarry();
    dialogs.answerYes();
    click("menuLow");
    letTheWireCarry();
    fx->cmbGuitarTuning->setCurrentIndex(1);
    fx->cmbSemitonesVariation->setCurrentIndex(4);
    dialogs.answerYes();
    clickButton("btnSetTuning");
    letTheWireCarry();
    fx->chkChangePresetShortPress->click();
    clickButton("btnSetFootswitchMode");
    letTheWireCarry();
    fx->cmbAssignCtrlDUE->setCurrentIndex(4);  // Dry HPF
    dialogs.answerYes();
    clickButton("btnAssign");
    letTheWireCarry();
    EXPECT_EQ(state().midiChannel, 10);
    EXPECT_TRUE(state().bypassStoring);
    EXPECT_EQ(state().instrumentRange, 0xBA);
    EXPECT_EQ(state().tuning, 1);
    EXPECT_EQ(state().semitoneVariation, -1);
    EXPECT_EQ(state().footswitchMode, 2);
    EXPECT_EQ(state().assignmentFlags[1], 1);
    EXPECT_EQ(state().assignmentAddresses[1], addressOf(parDryHPF));
    EXPECT_TRUE(pedal->model().dropped().isEmpty());
}

TEST_F(LivePedalTest, FirmwareThirteenShowsTheUpgradeMessages)
{
    state().firmware = 13;
    dialogs.expectMessages();
    link();
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages[0], "A firmware upgrade is required. Upgrade to Firmware 14");
    EXPECT_TRUE(dialogs.messages[1].startsWith("If current firmware is below 9 follow legacy firmware upgrade mode:"));
    EXPECT_FALSE(fx->isVisible());
    EXPECT_FALSE(windows->main->btnRequest->isEnabled());
    EXPECT_FALSE(windows->main->btnUpload->isEnabled());
}

TEST_F(LivePedalTest, AlgorithmFourteenAsksForTheUpload)
{
    state().algorithmNumber = 0x0014;
    dialogs.expectMessages();
    link();
    EXPECT_EQ(dialogs.messages,
              QStringList{"Upload the latest version of Brontle MK3 algorithm:\r\nUpload Brontle MK3 0015"});
    EXPECT_FALSE(fx->isVisible());
    EXPECT_FALSE(windows->main->btnRequest->isEnabled());
    EXPECT_TRUE(windows->main->btnUpload->isEnabled());
}

TEST_F(LivePedalTest, ASilentPedalAppliesNothing)
{
    link();
    flushThrottle();
    pedal->model().faults().silent = true;
    fx->dialDry->setAngle(0);
    dialogs.expectMessages();
    const int before = fx->dialDry->angle();
    clickButton("btnRequest");
    EXPECT_TRUE(dialogs.messages.contains("No reply from the pedal."));
    EXPECT_EQ(fx->dialDry->angle(), before);
    EXPECT_FALSE(mainState.LoadingFromPedal);
    EXPECT_TRUE(windows->main->Timer_USB_Read->isActive());
}

TEST_F(LivePedalTest, ADialWriteDueDuringAnotherCommandsWaitIsKeptForTheNextWindow)
{
    link();
    flushThrottle();
    pedal->model().faults().silent = true;
    fx->dialInputLevel->setAngle(0);
    ASSERT_TRUE(fx->Timer1->isActive());
    // The countdown ends while "Request" waits for the silent pedal.
    bool busyAtExpiry = false;
    QMetaObject::invokeMethod(
        fx,
        [this, &busyAtExpiry] {
            busyAtExpiry = LinkBusy();
            fx->Timer1Timer();
        },
        Qt::QueuedConnection);
    dialogs.expectMessages();
    windows->main->btnRequestClick();
    ASSERT_TRUE(busyAtExpiry) << "the expiry did not fall inside the wait";
    EXPECT_EQ(editorState.PendingDialWrite, ParameterWriteMessage(addressOf(parInputLevel), 0x006A8000));
    EXPECT_TRUE(fx->Timer1->isActive());
    pedal->model().faults().silent = false;
    fx->Timer1Timer();
    letTheWireCarry();
    EXPECT_EQ(pedalValue(parInputLevel), 0x006A8000u);
}

TEST_F(LivePedalTest, UnlinkDropsADialWriteStillHeldByTheThrottle)
{
    link();
    flushThrottle();
    fx->dialDry->setAngle(0);
    ASSERT_TRUE(fx->Timer1->isActive());
    pedal->model().clearEvents();
    click("menuDisconnect");
    ASSERT_FALSE(mainState.DeviceLinked);
    EXPECT_FALSE(fx->Timer1->isActive());
    EXPECT_TRUE(editorState.PendingDialWrite.isEmpty());
    // Even a late expiry has nothing to send to the closed device (an
    // attempt would show an invalid-handle box, which fails this test).
    fx->Timer1Timer();
    letTheWireCarry();
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(LivePedalTest, ASecondRequestClickDuringTheWaitDoesNotMakeTheFirstEcho)
{
    link();
    flushThrottle();
    state().parameterMemory[addressOf(parDry)] = 0x007FE000;  // the window still shows the old value
    pedal->model().clearEvents();
    // The player clicks "Request" again while the first one waits for the
    // report: that click is refused and must leave the first one's no-echo
    // rule in force.
    bool busyAtSecondClick = false;
    QMetaObject::invokeMethod(
        fx,
        [this, &busyAtSecondClick] {
            busyAtSecondClick = LinkBusy();
            windows->main->btnRequestClick();
        },
        Qt::QueuedConnection);
    clickButton("btnRequest");
    ASSERT_TRUE(busyAtSecondClick) << "the second click did not fall inside the wait";
    EXPECT_EQ(fx->dialDry->angle(), -45);
    EXPECT_FALSE(fx->Timer1->isActive()) << "the reported Dry value was staged to go back to the pedal";
    EXPECT_FALSE(mainState.LoadingFromPedal);
    letTheWireCarry();
    EXPECT_EQ(received(), QStringList{"0200"});
}

TEST_F(LivePedalTest, AShortReplyAppliesNothingAndSaysHowManyValuesCame)
{
    link();
    flushThrottle();
    pedal->model().faults().shortReply = 20;
    state().tuning = 5;
    dialogs.expectMessages();
    clickButton("btnRequest");
    EXPECT_TRUE(dialogs.messages.contains("The pedal's reply holds 20 of 106 values; nothing was applied."));
    EXPECT_EQ(fx->cmbGuitarTuning->currentIndex(), 0);
}

}  // namespace

// Linking again and again with no change by the player leaves every value in
// the pedal exactly as it was, however far it lies from a dial angle's value.
TEST_F(LivePedalTest, RelinkingNeverChangesAValueInThePedal)
{
    const struct {
        int k;
        quint32 value;
    } values[] = {
        {parDry, 0x00400000},          {parSubMix, 0x003B6000},     {parMinus1Oct, 0x00123456},
        {parMinus2Oct, 0x007FFFFF},    {parInputLevel, 0x00800000}, {parWaveClip, 0x00000001},
        // Reported as step numbers; the pedal keeps the dial value it was written.
        {parLowPass, DialAngleToValue(90)}, {parHighPass, DialAngleToValue(45)}, {parRange, DialAngleToValue(-45)},
        {parNoiseGateThreshold, 0x00100000},
    };
    for (const auto& v : values) state().parameterMemory[addressOf(v.k)] = v.value;
    link();
    const QByteArray firstReport = pedal->model().deviceInformationReply();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        click("menuDisconnect");
        click("menuScan");
        ASSERT_TRUE(mainState.DeviceLinked);
        letTheWireCarry();
        for (const auto& v : values)
            EXPECT_EQ(pedalValue(v.k), v.value) << ParameterName(v.k).toStdString();
        EXPECT_EQ(pedal->model().deviceInformationReply(), firstReport) << "the pedal reports what it reported first";
    }
    // What the dial shows is the nearest angle, and a turn away and back
    // lands on the angle's own value.
    EXPECT_EQ(fx->dialNoiseGateThreshold->angle(), ValueToDialAngle(0x00100000, DialValueScale));
}
