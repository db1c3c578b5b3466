// The pedal's logic with no window at all: a front end that only records
// what it is told, the in-process pedal, and the core's own operations.
#include <QTest>

#include "VirtualPedalFixture.h"
#include "platform/FrontEnd.h"
#include "protocol/MainState.h"
#include "editor/Assignments.h"
#include "editor/EffectEditor.h"
#include "pedal/PedalModel.h"
#include "protocol/DeviceInfo.h"
#include "protocol/PedalSettings.h"
#include "upload/AlgorithmImage.h"
#include "upload/EffectList.h"
#include "usb/D2XXUnit.h"
#include "usb/Link.h"

namespace {

// Stands in for the window. Each notification the core sends is appended to calls as a short text,
// so a test can check which notifications came and in what order.
class RecordingFrontEnd : public FrontEnd {
public:
    QStringList calls;
    void linkedCommands() override { calls << "linked"; }
    void unlinkedCommands() override { calls << "unlinked"; }
    void pedalCommandsEnabled(bool on) override { calls << QStringLiteral("commands %1").arg(on ? "on" : "off"); }
    // Besides recording, this passes the call on to the base class. The linking test relies on
    // that handling to load the effect's parameter addresses.
    void showEffectView() override
    {
        calls << "effect view";
        FrontEnd::showEffectView();
    }
    void reportedValuesApplied() override { calls << "values"; }
    void footswitchModeReported(const FootswitchPresses&) override { calls << "footswitch"; }
    void bypassReported(bool on) override { calls << QStringLiteral("bypass %1").arg(on); }
    void midiChannelReported(int item) override { calls << QStringLiteral("midi %1").arg(item); }
};

class CoreWithoutWindowsTest : public VirtualPedalFixture {
protected:
    // The order matters. The recorder is installed before anything can notify. The effect list is
    // loaded from the built-in "octave" resource before the required algorithm number is taken
    // from it. Firmware 14 is required, which the gate test undercuts with 13.
    void SetUp() override
    {
        VirtualPedalFixture::SetUp();
        setFrontEnd(&view);
        ResetEffectParameters();
        InstallDeviceInfoRequest();
        ASSERT_TRUE(LoadResourceLines("octave"));
        FillEffectList();
        mainState.RequiredAlgorithmNumber = RequiredAlgorithmNumberOf(view.effects);
        mainState.RequiredFirmwareVersion = 14;
    }
    void TearDown() override
    {
        // The front end is cleared before the fixture's own teardown, so the core is left holding
        // no pointer to this member recorder.
        setFrontEnd(nullptr);
        VirtualPedalFixture::TearDown();
    }
    RecordingFrontEnd view;
};

TEST_F(CoreWithoutWindowsTest, LinkingReadsThePedalIntoTheCore)
{
    pedal::PedalModel& model = pedal->model();
    // Known values are planted in the simulated pedal before linking: a Dry value at the address
    // the built-in 0015 image names, MIDI channel 7 and bypass on. Each can then be seen arriving
    // in the core.
    model.factoryReset(14, 15);
    const AlgorithmImage image = *LoadBuiltInAlgorithmImage("Brontle_MK3_0015");
    const quint16 dry = *image.parameterAddress(parDry);
    model.state().parameterMemory[dry] = 0x00123456;
    model.state().midiChannel = 7;
    model.state().bypass = true;
    model.state().bypassStoring = true;

    ScanAndLink();
    ASSERT_TRUE(mainState.DeviceLinked);
    EXPECT_EQ(view.deviceName(), "Brontle MK3 linked");
    EXPECT_EQ(view.firmwareLabel, "Device Firmware: 14");
    EXPECT_EQ(view.algorithmLabel, "Device Algorithm: 0015");
    EXPECT_EQ(SelectedEffectName, "Brontle MK3 0015");
    EXPECT_EQ(effectParameters().address(parDry), dry) << "opening the effect view loaded the addresses";
    EXPECT_EQ(effectParameters().value(parDry), 0x00123456u);
    EXPECT_TRUE(pedalWideSettings.midiChannelKnown);
    EXPECT_EQ(pedalWideSettings.midiChannel, 7);
    EXPECT_TRUE(reportedPedalState.bypassKnown && reportedPedalState.bypass);
    // Only the first three notifications are checked for order. Later ones, such as "values" and
    // "midi 7", are only checked for presence.
    EXPECT_EQ(view.calls.mid(0, 3), (QStringList{"linked", "commands on", "effect view"}));
    EXPECT_TRUE(view.calls.contains("values"));
    EXPECT_TRUE(view.calls.contains("midi 7"));

    ASSERT_TRUE(UnlinkDevice());
    EXPECT_EQ(view.calls.last(), "unlinked");
    // After unlinking, the name keeps its text but loses the " linked" suffix, leaving a trailing
    // space.
    EXPECT_EQ(view.deviceName(), "Brontle MK3 ");
}

TEST_F(CoreWithoutWindowsTest, TheFirmwareGateStopsTheIntake)
{
    // Firmware 13 is below the 14 required in SetUp. Linking still succeeds, but the intake stops
    // at the gate: one upgrade message, pedal commands switched off, and no values or effect view.
    pedal->model().factoryReset(13, 15);
    dialogs.expectMessages();
    ScanAndLink();
    ASSERT_TRUE(mainState.DeviceLinked);
    EXPECT_EQ(dialogs.messages.value(0), "A firmware upgrade is required. Upgrade to Firmware 14");
    EXPECT_TRUE(view.calls.contains("commands off"));
    EXPECT_FALSE(view.calls.contains("values")) << "nothing applied past the gate";
    EXPECT_FALSE(view.calls.contains("effect view"));
}

// An unplug noticed on one link, and not yet dealt with when the pedal is
// linked again, belongs to the old link: the new one stays.
TEST_F(CoreWithoutWindowsTest, ALateUnplugNoticeLeavesTheNextLinkAlone)
{
    pedal->model().factoryReset(14, 15);
    ScanAndLink();
    ASSERT_TRUE(mainState.DeviceLinked);
    // The unplug is noticed only by a driver call, and its handling waits for the event loop. The
    // test unlinks by hand meanwhile, so that handling is still pending when the new link is made.
    pedal->unplug();
    ASSERT_NE(UsbGetQueueStatus(), ft::FT_OK) << "a driver call notices the unplug";
    EXPECT_TRUE(mainState.DeviceLinked) << "the unlink waits for the event loop";
    UnlinkDevice();
    pedal->plugIn();
    ScanAndLink();
    ASSERT_TRUE(mainState.DeviceLinked);
    // Five waits of 30 ms give the event loop about 150 ms to deliver the old link's notice. That
    // notice must neither unlink the new link nor show the disconnect message.
    for (int i = 0; i < 5; ++i) QTest::qWait(30);
    EXPECT_TRUE(mainState.DeviceLinked) << "the old link's unplug unlinked the new one";
    EXPECT_FALSE(dialogs.messages.contains("The pedal was disconnected.")) << dialogs.messages.join('|').toStdString();
}

}  // namespace
