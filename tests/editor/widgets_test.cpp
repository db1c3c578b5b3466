// The rotary dial and the on/off switch as a player uses them.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

#include "editor/OnOffSwitch.h"
#include "editor/RotaryDial.h"

namespace {
// The point at `degrees` on a circle around the dial's centre.
QPoint pointAt(const RotaryDial& dial, double degrees, double radius = 200)
{
    // Zero degrees points right and angles grow counter-clockwise. y is subtracted because screen
    // y grows downward, so 90 degrees is straight up.
    const QPointF c = QRectF(dial.rect()).center();
    const double rad = degrees * M_PI / 180;
    return QPointF(c.x() + radius * std::cos(rad), c.y() - radius * std::sin(rad)).toPoint();
}

// A mouse event as the window system delivers it.
void mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A move carries no changed button, and a release leaves no button held, as real events do. A
    // move sent with NoButton therefore holds nothing and is a hover, not a drag.
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), w.mapToGlobal(QPointF(at)), changed, held, modifiers);
    QApplication::sendEvent(&w, &event);
}

void wheel(QWidget& w, int delta)
{
    // The delta goes into the y of the angle delta; -120 is one standard notch downwards.
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &event);
}
}  // namespace

TEST(RotaryDial, AnglesReadBackInTheHalfOpenCircle)
{
    RotaryDial dial;
    const struct {
        int set, angle;
    } cases[] = {{0, 0}, {90, 90}, {180, 180}, {-180, 180}, {540, 180}, {-135, -135}, {-45, -45}, {-495, -135}};
    for (const auto& c : cases) {
        dial.setAngle(c.set);
        EXPECT_EQ(dial.angle(), c.angle) << c.set;
    }
}

TEST(RotaryDial, ChangedOnlyWhenTheAngleChanges)
{
    RotaryDial dial;
    QSignalSpy spy(&dial, &RotaryDial::changed);
    // Setting the angle the dial already holds emits nothing, and so does the second set to 10.
    dial.setAngle(-135);  // the start angle
    EXPECT_EQ(spy.count(), 0);
    dial.setAngle(10);
    dial.setAngle(10);
    EXPECT_EQ(spy.count(), 1);
}

TEST(RotaryDial, AClickAnywhereGrabsTheDialWithoutMovingIt)
{
    // A click used to jump the pointer to the mouse: a click in the middle
    // turned a dial to 3 o'clock, one on the lower half dropped it to zero.
    const struct {
        int angle;
        double pointerDegrees, radius;
    } cases[] = {{90, 0, 0}, {90, -90, 15}, {180, 0, 18}, {-45, -135, 18}, {-135, 45, 18}, {0, 180, 5}};
    for (const auto& c : cases) {
        RotaryDial dial;
        dial.resize(40, 40);
        dial.setAngle(c.angle);
        QSignalSpy spy(&dial, &RotaryDial::changed);
        const QPoint at = pointAt(dial, c.pointerDegrees, c.radius);
        mouse(dial, QEvent::MouseButtonPress, at);
        mouse(dial, QEvent::MouseButtonRelease, at);
        // The press only grabs the dial: the angle stays put and no changed signal fires.
        EXPECT_EQ(dial.angle(), c.angle) << "click at " << c.pointerDegrees << " on a dial at " << c.angle;
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST(RotaryDial, DraggingUpOrRightTurnsClockwiseByTheDistanceMoved)
{
    // Start at the top (half the travel); the whole travel is
    // DragPixelsForTravel pixels of pointer movement.
    const int full = RotaryDial::DragPixelsForTravel;
    const struct {
        int dx, dy;
        int travel;
    } cases[] = {
        {0, -full / 2, 270},       // up: clockwise to the end
        {full / 2, 0, 270},        // right: the same
        {0, full / 2, 0},          // down: counter-clockwise to the start
        {-full / 2, 0, 0},         // left: the same
        {0, -full / 4, 202},       // a quarter of the travel up: 135 + 67.5
        {full / 8, full / 8, 135}, // right and down cancel
        {0, -5 * full, 270},       // far past the end stops at the end
        {0, 5 * full, 0},          // and at the start
    };
    for (const auto& c : cases) {
        RotaryDial dial;
        dial.resize(40, 40);
        // 90 degrees is travel 135, the middle of the 270-degree travel. So half of
        // DragPixelsForTravel in either direction reaches an end.
        dial.setAngle(90);
        const QPoint from(20, 20);
        mouse(dial, QEvent::MouseButtonPress, from);
        // In ten moves, as a mouse reports a drag.
        for (int i = 1; i <= 10; ++i) mouse(dial, QEvent::MouseMove, from + QPoint(c.dx * i / 10, c.dy * i / 10));
        mouse(dial, QEvent::MouseButtonRelease, from + QPoint(c.dx, c.dy));
        // The one-degree tolerance covers rounding in the quarter case, 135 + 67.5.
        EXPECT_NEAR(RotaryDial::travelOf(dial.angle()), c.travel, 1) << c.dx << ", " << c.dy;
    }
}

TEST(RotaryDial, ADragBackFromBeyondAnEndTurnsAtOnceAndAReleaseEndsTheDrag)
{
    RotaryDial dial;
    dial.resize(40, 40);
    const QPoint from(20, 20);
    mouse(dial, QEvent::MouseButtonPress, from);
    // A new dial sits at the start of its travel. 1000 pixels up pins it at -45, the end.
    mouse(dial, QEvent::MouseMove, from + QPoint(0, -1000));
    EXPECT_EQ(dial.angle(), -45);
    // Moving back a tenth of DragPixelsForTravel gives 270 - 27 = 243. The drag counts from where
    // it was stopped, not from the pointer's overshoot.
    mouse(dial, QEvent::MouseMove, from + QPoint(0, -1000 + RotaryDial::DragPixelsForTravel / 10));
    EXPECT_EQ(RotaryDial::travelOf(dial.angle()), 243) << "a tenth of the travel back, not a dead stretch";
    mouse(dial, QEvent::MouseButtonRelease, from);
    const int released = dial.angle();
    // With no button held, this move does not turn the dial.
    mouse(dial, QEvent::MouseMove, from + QPoint(0, 300), Qt::NoButton);
    EXPECT_EQ(dial.angle(), released) << "no drag after the release";
}

TEST(RotaryDial, ShiftGivesFineStepsThatAddUp)
{
    // The same 200 pixels upwards, plain and with Shift, in 5-pixel moves:
    // each fine move is less than a degree, and they must still add up.
    const int pixels = 200;
    auto dragUp = [](Qt::KeyboardModifiers modifiers) {
        RotaryDial dial;
        dial.resize(40, 40);
        dial.setAngle(-135);
        const QPoint from(20, 20);
        mouse(dial, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
        // These are forty 5-pixel moves. With Shift each move is under a degree, so the dial must
        // carry the fractions between moves for the result to match the one-step formula below.
        for (int y = 5; y <= pixels; y += 5) mouse(dial, QEvent::MouseMove, from - QPoint(0, y), Qt::LeftButton, modifiers);
        mouse(dial, QEvent::MouseButtonRelease, from - QPoint(0, pixels), Qt::LeftButton, modifiers);
        return RotaryDial::travelOf(dial.angle());
    };
    const int coarse = dragUp(Qt::NoModifier);
    const int fine = dragUp(Qt::ShiftModifier);
    // The plain drag is capped at 270 in case 200 pixels exceed the whole travel.
    EXPECT_EQ(coarse, qMin(270, qRound(pixels * 270.0 / RotaryDial::DragPixelsForTravel)));
    EXPECT_EQ(fine, qRound(pixels * 270.0 / RotaryDial::FineDragPixelsForTravel));
    EXPECT_GT(fine, 0);
    EXPECT_LT(fine * 5, coarse) << "Shift must be much finer";
}

TEST(RotaryDial, ThePositionShowsBesideTheDialWhileItTurnsThenGoes)
{
    QWidget window;
    window.resize(300, 200);
    auto* dial = new RotaryDial(&window);
    dial->setGeometry(20, 20, 40, 40);
    window.show();
    dial->setAngle(-135);
    // The label is made lazily, on the first turn by the player; setAngle alone never creates it.
    EXPECT_EQ(dial->positionLabel(), nullptr) << "set by the program: nothing shown";

    const QPoint from(20, 20);
    mouse(*dial, QEvent::MouseButtonPress, from);
    EXPECT_TRUE(!dial->positionLabel() || !dial->positionLabel()->isVisible()) << "a press alone shows nothing";
    // Half the travel up from -135 lands on travel 135, which shows as 50%.
    mouse(*dial, QEvent::MouseMove, from - QPoint(0, RotaryDial::DragPixelsForTravel / 2));
    QLabel* label = dial->positionLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), "50%");
    EXPECT_FALSE(label->geometry().intersects(dial->geometry())) << "beside the dial, not over it";
    EXPECT_TRUE(window.rect().contains(label->geometry())) << "whole inside the window";
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    mouse(*dial, QEvent::MouseMove, from - QPoint(0, RotaryDial::DragPixelsForTravel));
    EXPECT_EQ(label->text(), "100%");
    mouse(*dial, QEvent::MouseButtonRelease, from);

    QElapsedTimer clock;
    clock.start();
    while (label->isVisible() && clock.elapsed() < 5000) QTest::qWait(20);
    EXPECT_FALSE(label->isVisible()) << "the position goes shortly after the turn";
    // The label hides no sooner than half of PositionShownMs after the release, which leaves room
    // for timer slack.
    EXPECT_GE(clock.elapsed(), RotaryDial::PositionShownMs / 2);

    dial->setFocus();
    QTest::keyClick(dial, Qt::Key_Down);
    EXPECT_TRUE(label->isVisible()) << "keys show it too";
    // Key steps show the same text that positionText gives for the current angle.
    EXPECT_EQ(label->text(), RotaryDial::positionText(dial->angle()));
}

TEST(RotaryDial, PositionTextIsThePercentageOfTheTravel)
{
    const struct {
        int angle;
        const char* text;
    } cases[] = {{-135, "0%"}, {90, "50%"}, {-45, "100%"}, {180, "17%"}, {0, "83%"}, {-100, "0%"}, {-60, "100%"}};
    for (const auto& c : cases) EXPECT_EQ(RotaryDial::positionText(c.angle), c.text) << c.angle;
}

TEST(RotaryDial, KeysAndWheelStepAlongTheTravelAndStopAtItsEnds)
{
    RotaryDial dial;
    dial.setAngle(-135);
    // QTest sends the keys to the dial directly, without focus or a shown window.
    QTest::keyClick(&dial, Qt::Key_Down);
    EXPECT_EQ(dial.angle(), -135) << "no step below the start of the travel";
    QTest::keyClick(&dial, Qt::Key_Up);
    EXPECT_EQ(dial.angle(), -136) << "up turns clockwise";
    QTest::keyClick(&dial, Qt::Key_Right);
    EXPECT_EQ(dial.angle(), -137);
    QTest::keyClick(&dial, Qt::Key_Left);
    EXPECT_EQ(dial.angle(), -136);
    // PageUp steps ten degrees clockwise: -136 to -146.
    QTest::keyClick(&dial, Qt::Key_PageUp);
    EXPECT_EQ(dial.angle(), -146);
    dial.setAngle(-178);
    // Clockwise from -178 crosses the wrap at 180: -179, then 180, then 179.
    QTest::keyClick(&dial, Qt::Key_Up);
    QTest::keyClick(&dial, Qt::Key_Up);
    QTest::keyClick(&dial, Qt::Key_Up);
    EXPECT_EQ(dial.angle(), 179) << "across the top: -179, 180, 179";
    QTest::keyClick(&dial, Qt::Key_End);
    EXPECT_EQ(dial.angle(), -45);
    QTest::keyClick(&dial, Qt::Key_Up);
    EXPECT_EQ(dial.angle(), -45) << "no step past the end of the travel";
    // A notch down turns counter-clockwise, off the end by WheelStep. Two half notches of 60 then
    // make one notch back, so partial wheel deltas accumulate.
    wheel(dial, -120);
    EXPECT_EQ(dial.angle(), -45 + RotaryDial::WheelStep);
    wheel(dial, 60);
    wheel(dial, 60);
    EXPECT_EQ(dial.angle(), -45);
    QTest::keyClick(&dial, Qt::Key_Home);
    EXPECT_EQ(dial.angle(), -135);
}

TEST(RotaryDial, TravelPositions)
{
    const struct {
        int angle, travel;
    } cases[] = {{-135, 0}, {-179, 44}, {180, 45}, {90, 135}, {0, 225}, {-45, 270}, {-100, 0}, {-80, 270}};
    for (const auto& c : cases) {
        EXPECT_EQ(RotaryDial::travelOf(c.angle), c.travel) << c.angle;
        // Only angles on the travel convert back and forth; a gap angle maps to an end whose angle
        // differs from it.
        if (c.angle <= -135 || c.angle >= -45) {
            EXPECT_EQ(RotaryDial::angleOfTravel(c.travel), c.angle);
        }
    }
}

TEST(OnOffSwitch, ClickSpaceAndArrowsToggleAndEveryChangeIsReported)
{
    OnOffSwitch swt;
    swt.resize(52, 22);
    QSignalSpy spy(&swt, &QAbstractButton::toggled);
    QTest::mouseClick(&swt, Qt::LeftButton);
    EXPECT_TRUE(swt.isChecked());
    QTest::keyClick(&swt, Qt::Key_Space);
    EXPECT_FALSE(swt.isChecked());
    QTest::keyClick(&swt, Qt::Key_Left);
    EXPECT_FALSE(swt.isChecked()) << "left is off already";
    QTest::keyClick(&swt, Qt::Key_Right);
    EXPECT_TRUE(swt.isChecked());
    swt.setChecked(true);
    swt.setChecked(false);
    // There are four toggles: the click, Space, Right and setChecked(false). Left while off, and
    // setChecked(true) while on, change nothing and report nothing.
    EXPECT_EQ(spy.count(), 4);
}

TEST(Widgets, ColoursComeFromTheLookOrThePalette)
{
    // Style sheet qproperty values reach the widget only when it is polished, so ensurePolished
    // runs before the colours are read.
    qApp->setStyleSheet(
        "RotaryDial, OnOffSwitch { qproperty-accentColor: #ff8a1f; qproperty-trackColor: #44474e; "
        "qproperty-knobColor: #34373d; }");
    RotaryDial dial;
    OnOffSwitch swt;
    dial.ensurePolished();
    swt.ensurePolished();
    EXPECT_EQ(dial.accentColor(), QColor("#ff8a1f"));
    EXPECT_EQ(dial.trackColor(), QColor("#44474e"));
    EXPECT_EQ(swt.knobColor(), QColor("#34373d"));
    // The application style sheet is global, so it is cleared here for later tests. With no style
    // sheet, the accent falls back to the palette's Highlight.
    qApp->setStyleSheet(QString());
    RotaryDial plain;
    EXPECT_EQ(plain.accentColor(), plain.palette().color(QPalette::Highlight));
}
