// Renders the effect settings window offscreen to PNG files under the build
// folder (screenshots/), linked and unlinked under every look, for a person
// to look at, and checks what a player must be able to see in them.
#include <QDir>

#include "EditorFixture.h"
#include "app/MainState.h"
#include "editor/EditorSend.h"
#include "editor/FXsettings.h"
#include "settings/FunctionsUnit.h"
#include "test_paths.h"

namespace {

// Pixels of `image` inside `area` whose colour is close to `colour`.
int pixelsNear(const QImage& image, QRect area, QColor colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 60)
                ++count;
        }
    return count;
}

}  // namespace

class FXsettingsScreenshotTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        SetMessageSink([](const QString&, bool) {});
        startEditor();
        fx = windows->fxSettings.get();
        fx->setWindowTitle("Brontle MK3 0015");
        fx->show();
        // A sound the player set: some dials up, a few switches on.
        const quint32 values[ParameterCount] = {
            0x006A8000, 0x003FC000, 0x007FE000, 0x0014E000, 0x00400000, 12, 4, 0x00200000, 1,         11, 0x007FE000,
            0x00455558, 0x00300000, 0,          1,          0x00100000, 1,  1, 0x00280000, 0x00000800};
        mainState.LoadingFromPedal = true;
        for (int k = 0; k < ParameterCount; ++k) fx->parameters.setValue(k, values[k]);
        fx->RefreshEffectControls(false);
        fx->cmbGuitarTuning->setCurrentIndex(1);
        fx->cmbAssignCtrlUNO->setCurrentIndex(1);
        fx->cmbAssignRemote->setCurrentIndex(2);
        mainState.LoadingFromPedal = false;
    }
    void TearDown() override
    {
        SetMessageSink(nullptr);
        EditorFixture::TearDown();
    }
    TformFXsettings* fx = nullptr;
};

TEST_F(FXsettingsScreenshotTest, LinkedAndUnlinkedUnderEveryLook)
{
    const QString folder = QStringLiteral(BRONTLE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    for (int look = 0; look < 8; ++look) {
        ASSERT_TRUE(ApplyLook(LookResourceName(look)));
        for (bool linked : {true, false}) {
            fx->SetEffectControlsEnabled(linked);
            QCoreApplication::processEvents();
            const QImage image = fx->grab().toImage();
            image.save(QStringLiteral("%1/fxsettings_look%2_%3.png")
                           .arg(folder)
                           .arg(look)
                           .arg(linked ? "linked" : "unlinked"));
            if (!linked) continue;
            // The dials' travel shows in the look's accent colour: Dry is at
            // 0 degrees, so about five sixths of its arc is lit.
            const QColor accent = fx->dialDry->accentColor();
            EXPECT_GT(pixelsNear(image, fx->dialDry->geometry(), accent), 40) << "look " << look;
            // A switch that is on shows its accent; one that is off does not.
            EXPECT_GT(pixelsNear(image, fx->swtLimitRange->geometry(), accent), 40) << "look " << look;
            EXPECT_LT(pixelsNear(image, fx->swtBypass->geometry(), accent), 10) << "look " << look;
        }
    }
}
