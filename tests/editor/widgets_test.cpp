// The rotary dial and the on/off switch as a player uses them.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "editor/OnOffSwitch.h"
#include "editor/RotaryDial.h"

namespace {
// The point at `degrees` on a circle around the dial's centre.
QPoint pointAt(const RotaryDial& dial, double degrees, double radius = 200)
{
    const QPointF c = QRectF(dial.rect()).center();
    const double rad = degrees * M_PI / 180;
    return QPointF(c.x() + radius * std::cos(rad), c.y() - radius * std::sin(rad)).toPoint();
}

void wheel(QWidget& w, int delta)
{
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &event);
}
}  // namespace

TEST(RotaryDial, ReportsWholeDegreesWithZeroRightAndNinetyUp)
{
    RotaryDial dial;
    dial.resize(100, 100);
    const struct {
        double degrees;
        int angle;
    } cases[] = {{0, 0}, {90, 90}, {180, 180}, {-180, 180}, {135, 135}, {-135, -135}, {-45, -45}, {10.4, 10}};
    for (const auto& c : cases) {
        QTest::mousePress(&dial, Qt::LeftButton, {}, pointAt(dial, c.degrees, 40));
        QTest::mouseRelease(&dial, Qt::LeftButton, {}, pointAt(dial, c.degrees, 40));
        EXPECT_EQ(dial.angle(), c.angle) << c.degrees;
    }
    dial.setAngle(-180);
    EXPECT_EQ(dial.angle(), 180) << "-180 reads back as 180";
    dial.setAngle(540);
    EXPECT_EQ(dial.angle(), 180);
}

TEST(RotaryDial, ChangedOnlyWhenTheAngleChanges)
{
    RotaryDial dial;
    QSignalSpy spy(&dial, &RotaryDial::changed);
    dial.setAngle(-135);  // the start angle
    EXPECT_EQ(spy.count(), 0);
    dial.setAngle(10);
    dial.setAngle(10);
    EXPECT_EQ(spy.count(), 1);
}

TEST(RotaryDial, DragFollowsThePointerAndRestsAtTheEndInTheDeadZone)
{
    RotaryDial dial;
    dial.resize(500, 500);
    QTest::mousePress(&dial, Qt::LeftButton, {}, pointAt(dial, -140));
    EXPECT_EQ(dial.angle(), -140);
    QTest::mouseMove(&dial, pointAt(dial, -120));  // into the dead zone from the low end
    EXPECT_EQ(dial.angle(), -135);
    QTest::mouseMove(&dial, pointAt(dial, -60));  // on across the bottom
    EXPECT_EQ(dial.angle(), -135) << "a drag across the bottom must not jump to the maximum";
    QTest::mouseMove(&dial, pointAt(dial, 100));
    EXPECT_EQ(dial.angle(), 100);
    QTest::mouseMove(&dial, pointAt(dial, -30));
    QTest::mouseMove(&dial, pointAt(dial, -80));
    EXPECT_EQ(dial.angle(), -45);
    QTest::mouseRelease(&dial, Qt::LeftButton, {}, pointAt(dial, -80));
    QTest::mouseMove(&dial, pointAt(dial, 0));
    EXPECT_EQ(dial.angle(), -45) << "no drag after the release";
}

TEST(RotaryDial, KeysAndWheelStepAlongTheTravelAndStopAtItsEnds)
{
    RotaryDial dial;
    dial.setAngle(-135);
    QTest::keyClick(&dial, Qt::Key_Down);
    EXPECT_EQ(dial.angle(), -135) << "no step below the start of the travel";
    QTest::keyClick(&dial, Qt::Key_Up);
    EXPECT_EQ(dial.angle(), -136) << "up turns clockwise";
    QTest::keyClick(&dial, Qt::Key_Right);
    EXPECT_EQ(dial.angle(), -137);
    QTest::keyClick(&dial, Qt::Key_Left);
    EXPECT_EQ(dial.angle(), -136);
    QTest::keyClick(&dial, Qt::Key_PageUp);
    EXPECT_EQ(dial.angle(), -146);
    dial.setAngle(-178);
    QTest::keyClick(&dial, Qt::Key_Up);
    QTest::keyClick(&dial, Qt::Key_Up);
    QTest::keyClick(&dial, Qt::Key_Up);
    EXPECT_EQ(dial.angle(), 179) << "across the top: -179, 180, 179";
    QTest::keyClick(&dial, Qt::Key_End);
    EXPECT_EQ(dial.angle(), -45);
    QTest::keyClick(&dial, Qt::Key_Up);
    EXPECT_EQ(dial.angle(), -45) << "no step past the end of the travel";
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
    EXPECT_EQ(spy.count(), 4);
}

TEST(Widgets, ColoursComeFromTheLookOrThePalette)
{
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
    qApp->setStyleSheet(QString());
    RotaryDial plain;
    EXPECT_EQ(plain.accentColor(), plain.palette().color(QPalette::Highlight));
}
