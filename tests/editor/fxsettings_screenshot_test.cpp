// Renders the effect settings window offscreen to PNG files under the build
// folder (screenshots/), linked and unlinked under every look, for a person
// to look at, and checks what a player must be able to see in them.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QLabel>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include "EditorFixture.h"
#include "TextFit.h"
#include "protocol/MainState.h"
#include "editor/EditorSend.h"
#include "editor/FXsettings.h"
#include "settings/FunctionsUnit.h"
#include "settings/Looks.h"
#include "test_paths.h"

namespace {

// Pixels of `image` inside `area` whose colour is close to `colour`.
int pixelsNear(const QImage& image, QRect area, QColor colour)
{
    // Widget geometry is in logical pixels; a scaled screen grabs more.
    const qreal ratio = image.devicePixelRatio();
    area = QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toRect() & image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 60)
                ++count;
        }
    return count;
}

// Screenshots at a scaled screen get a name of their own.
QString scaleSuffix()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "_x" + qEnvironmentVariable("QT_SCALE_FACTOR") : QString();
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
        for (auto [box, item] : {std::pair{fx->cmbAssignCtrlUNO, 5}, std::pair{fx->cmbAssignCtrlTRE, 1}}) {
            const QSignalBlocker quiet(box);  // only shown: the longest items, to see them whole
            box->setCurrentIndex(item);
        }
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
            image.save(QStringLiteral("%1/fxsettings_look%2_%3%4.png")
                           .arg(folder)
                           .arg(look)
                           .arg(linked ? "linked" : "unlinked")
                           .arg(scaleSuffix()));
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

TEST_F(FXsettingsScreenshotTest, EveryTextShowsWholeUnderEveryLook)
{
    for (int look = 0; look < 8; ++look) {
        ASSERT_TRUE(ApplyLook(LookResourceName(look)));
        QCoreApplication::processEvents();
        const QStringList cut = CutTexts(fx);
        EXPECT_TRUE(cut.isEmpty()) << "look " << look << ": " << cut.join("; ").toStdString();
    }
}

TEST_F(FXsettingsScreenshotTest, GroupOutlinesShowWithoutGlaringUnderEveryLook)
{
    for (int look = 0; look < 8; ++look) {
        ASSERT_TRUE(ApplyLook(LookResourceName(look)));
        fx->SetEffectControlsEnabled(true);
        QCoreApplication::processEvents();
        const QImage image = fx->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        auto at = [&](QPoint p) { return image.pixelColor((QPointF(p) * ratio).toPoint()); };
        const QColor background = at({270, 4});  // bare window between the columns
        for (OutlineFrame* frame : {fx->Rectangle1, fx->Rectangle2, fx->Rectangle3}) {
            const QColor line = at({frame->x() + frame->width() / 2, frame->y()});
            const int contrast = qAbs(line.red() - background.red()) + qAbs(line.green() - background.green()) +
                                 qAbs(line.blue() - background.blue());
            EXPECT_GT(contrast, 30) << "look " << look << ": " << frame->objectName().toStdString() << " is lost";
            EXPECT_LT(contrast, 330) << "look " << look << ": " << frame->objectName().toStdString() << " glares";
        }
    }
}

TEST_F(FXsettingsScreenshotTest, ATurningDialShowsItsPositionBesideIt)
{
    const QString folder = QStringLiteral(BRONTLE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    fx->SetEffectControlsEnabled(true);
    for (int look : {0, 1, 3}) {
        ASSERT_TRUE(ApplyLook(LookResourceName(look)));
        fx->dialDry->setFocus();
        QTest::keyClick(fx->dialDry, Qt::Key_PageUp);
        QCoreApplication::processEvents();
        auto* position = fx->dialDry->positionLabel();
        ASSERT_NE(position, nullptr);
        ASSERT_TRUE(position->isVisible());
        EXPECT_TRUE(CutText(position).isEmpty()) << CutText(position).toStdString();
        fx->grab().save(QStringLiteral("%1/fxsettings_look%2_turning%3.png").arg(folder).arg(look).arg(scaleSuffix()));
    }
}
