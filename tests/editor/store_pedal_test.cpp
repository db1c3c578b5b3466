// Storing and presets against the in-process virtual pedal: what the pedal
// keeps after "Save Parameters", and a preset that brings a sound back.
#include <QDir>

#include "VirtualPedalFixture.h"
#include "app/main.h"
#include "editor/FXsettings.h"
#include "editor/PresetFile.h"
#include "editor/Presets.h"
#include "editor/StoreSettings.h"
#include "pedal/PedalModel.h"
#include "pedal/VirtualPedal.h"
#include "protocol/DeviceInfo.h"

namespace {

class StorePedalTest : public VirtualPedalFixture {
protected:
    void SetUp() override
    {
        VirtualPedalFixture::SetUp();
        startEditorRun();
        fx = windows->fxSettings.get();
        click("menuScan");
        ASSERT_TRUE(mainState.DeviceLinked);
        ASSERT_TRUE(fx->isVisible());
    }
    // Turns a dial as a user does and lets the write reach the pedal.
    void turn(RotaryDial* dial, int angle)
    {
        dial->setAngle(angle);
        fx->Timer1Timer();
        letTheWireCarry();
    }
    void letTheWireCarry()
    {
        timing.advanceMs(50);
        pedal->hostAvailable();
    }
    // The twenty values the pedal reports now.
    PresetValues reported() const
    {
        const std::vector<int> info = pedal->model().deviceInformation();
        PresetValues v{};
        for (int k = 0; k < ParameterCount; ++k)
            for (int i = 0; i < 4; ++i) v[size_t(k)] = (v[size_t(k)] << 8) | quint32(info[size_t(26 + 4 * k + i)]);
        return v;
    }
    // An angle whose dial value the dial shows at the same angle again.
    static int stableAngle(int near)
    {
        for (int d = 0; d < 90; ++d)
            for (int a : {near - d, near + d})
                if (ValueToDialAngle(DialAngleToValue(SnapDialAngle(a)), DialValueScale) == SnapDialAngle(a))
                    return SnapDialAngle(a);
        ADD_FAILURE() << "no stable angle near " << near;
        return near;
    }

    TformFXsettings* fx = nullptr;
};

TEST_F(StorePedalTest, SaveParametersPutsTheTenValuesIntoThePedalsMemory)
{
    turn(fx->dialInputLevel, stableAngle(100));
    fx->swtNoiseGateStatus->click();
    letTheWireCarry();
    const QString text = StoreSettingsMessage(fx->parameters);
    dialogs.answerYes();
    clickButton("btnSaveParameters");
    letTheWireCarry();
    const QByteArray stored = pedal->model().eepromBytes().mid(pedal::eeprom::kStoredParameters, 40);
    EXPECT_EQ(stored, QByteArray::fromHex(text.mid(2).toLatin1()));
    EXPECT_EQ(quint8(stored[31]), 1) << "Noise Gate Status on: the last byte of the eighth value";
}

// The save ends with one short line in the status line: stored, or why not.
TEST_F(StorePedalTest, SaveParametersEndsWithItsOutcomeInTheStatusLine)
{
    QLabel* status = windows->main->lblStatus;
    status->setText("Upload Failed");
    dialogs.answerYes();
    clickButton("btnSaveParameters");
    EXPECT_EQ(status->text(), "Parameters stored in the pedal");

    // Declined: nothing sent, the line is left as it was.
    status->setText("Status: ");
    dialogs.answerNo();
    clickButton("btnSaveParameters");
    EXPECT_EQ(status->text(), "Status: ");

    // Pulled before the write: the line says the store failed.
    pedal->unplug();
    dialogs.expectMessages();
    dialogs.answerYes();
    clickButton("btnSaveParameters");
    EXPECT_TRUE(status->text().startsWith("Parameters not stored")) << status->text().toStdString();
}

TEST_F(StorePedalTest, ALoadedPresetPutsItsValuesBackIntoThePedal)
{
    // Away from where the pedal's own values put the dials, so that they move.
    turn(fx->dialDry, stableAngle(30));
    turn(fx->dialInputLevel, stableAngle(150));
    const QString path = QDir(PresetFolder()).filePath("sound.txt");
    dialogs.expectMessages();
    dialogs.answerFile(path);
    click("menuSavePreset");
    ASSERT_EQ(dialogs.messages.last(), "File saved successfully: " + path);
    const PresetParse preset = ReadPresetFile(path);
    ASSERT_TRUE(preset.values) << preset.problem.toStdString();
    EXPECT_EQ(*preset.values, reported()) << "the file holds what the pedal reported";

    turn(fx->dialDry, stableAngle(-20));
    turn(fx->dialInputLevel, stableAngle(100));
    fx->swtSplit->click();
    letTheWireCarry();
    ASSERT_NE(reported(), *preset.values);

    dialogs.answerFile(path);
    click("menuLoadPreset");
    letTheWireCarry();
    EXPECT_EQ(dialogs.messages.last(), "File loaded successfully: " + path);
    EXPECT_EQ(reported(), *preset.values);
}

}  // namespace
