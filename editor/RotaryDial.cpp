/*
 * A circular dial widget holding an angle in whole degrees, with 0 at three o'clock and angles
 * rising counter-clockwise, kept in (-180, 180]. Its usable travel runs 270 degrees clockwise from
 * -135 to -45, which leaves the bottom quarter as a dead zone. travelOf and angleOfTravel convert
 * between an angle and a travel of 0..270. Mouse, wheel and keys all end in setAngle, which
 * repaints and emits changed only when the angle moves. paintEvent draws the track, the filled
 * part, the knob and the pointer from that angle.
 */
#include "editor/RotaryDial.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

RotaryDial::RotaryDial(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::WheelFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

int RotaryDial::normalise(int degrees)
{
    // C++ % keeps the sign of the dividend, so both ends are folded: -540 gives -180, which
    // becomes 180, and 450 gives 90.
    int a = degrees % 360;
    if (a <= -180)
        a += 360;
    else if (a > 180)
        a -= 360;
    return a;
}

int RotaryDial::travelOf(int degrees)
{
    const int a = normalise(degrees);
    // An angle inside the dead zone snaps to the nearer end: -100 gives travel 0 and -60 gives
    // 270.
    if (a > -135 && a < -45)
        return a <= -90 ? 0 : 270;
    // Clockwise distance from -135.
    int t = -135 - a;
    // For example a = 90 gives -225, plus 360 is 135, half the travel; -135 gives 0 and -45 gives
    // 270.
    if (t < 0)
        t += 360;
    return t;
}

// The clamp comes first, so a travel beyond either end lands on -135 or -45; travel 135 gives
// -270, normalised to 90.
int RotaryDial::angleOfTravel(int travel) { return normalise(-135 - qBound(0, travel, 270)); }

void RotaryDial::setAngle(int degrees)
{
    const int a = normalise(degrees);
    // An unchanged angle returns early, so no repaint happens and no changed signal is emitted.
    if (a == currentAngle)
        return;
    currentAngle = a;
    update();
    emit changed();
}

QColor RotaryDial::accentColor() const
{
    if (accent.isValid())
        return isEnabled() ? accent : palette().color(QPalette::Disabled, QPalette::WindowText);
    return palette().color(QPalette::Highlight);
}

int RotaryDial::angleAt(const QPointF& pos) const
{
    const QPointF c = QRectF(rect()).center();
    // Screen y grows downward, so the y difference is reversed to keep angles counter-clockwise as
    // paintEvent expects; the result is rounded to whole degrees.
    const double degrees = std::atan2(c.y() - pos.y(), pos.x() - c.x()) * 180.0 / M_PI;
    return normalise(static_cast<int>(std::lround(degrees)));
}

void RotaryDial::stepTravel(int steps)
{
    // A step never crosses the dead zone: the travel stops at its ends.
    setAngle(angleOfTravel(travelOf(currentAngle) + steps));
}

void RotaryDial::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragging = true;
    setFocus(Qt::MouseFocusReason);
    // A press jumps straight to the pressed angle before any move.
    setAngle(angleAt(event->position()));
}

void RotaryDial::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging)
        return;
    int a = angleAt(event->position());
    if (a > -135 && a < -45) {
        // In the dead zone the pointer rests at the end it came from, so a
        // drag past the bottom does not jump from minimum to maximum.
        a = travelOf(currentAngle) < 135 ? -135 : -45;
    }
    setAngle(a);
}

void RotaryDial::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging = false;
}

void RotaryDial::wheelEvent(QWheelEvent* event)
{
    // angleDelta counts 120 per wheel notch. Partial deltas from fine-grained wheels build up in
    // wheelRemainder, so three events of 40 make one notch, and the leftover keeps its sign.
    wheelRemainder += event->angleDelta().y();
    const int notches = wheelRemainder / 120;
    wheelRemainder -= notches * 120;
    if (notches != 0)
        stepTravel(notches * WheelStep);
    // The event is accepted even when it makes no whole notch, so the wheel is never passed on to
    // the parent.
    event->accept();
}

void RotaryDial::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Right:
            stepTravel(KeyStep);
            break;
        case Qt::Key_Down:
        case Qt::Key_Left:
            stepTravel(-KeyStep);
            break;
        case Qt::Key_PageUp:
            stepTravel(PageStep);
            break;
        case Qt::Key_PageDown:
            stepTravel(-PageStep);
            break;
        case Qt::Key_Home:
            // A step of the whole travel is clamped at the end, so Home always reaches travel 0
            // and End always reaches 270.
            stepTravel(-270);
            break;
        case Qt::Key_End:
            stepTravel(270);
            break;
        default:
            QWidget::keyPressEvent(event);
            // Unhandled keys go to QWidget without being accepted here.
            return;
    }
    event->accept();
}

void RotaryDial::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const qreal side = qMin(width(), height());
    const qreal ring = qMax<qreal>(2.5, side / 11.0);
    // The square is inset by half the ring width plus half a pixel, so the stroked ring stays
    // inside the centred square.
    const QRectF outer = QRectF((width() - side) / 2, (height() - side) / 2, side, side)
                             .adjusted(ring / 2 + 0.5, ring / 2 + 0.5, -ring / 2 - 0.5, -ring / 2 - 0.5);
    const int travel = travelOf(currentAngle);

    // Track of the whole travel, then the part up to the pointer.  Qt's arcs
    // run counter-clockwise from 3 o'clock in 1/16 degree.
    QColor track = pal.color(QPalette::Mid);
    track.setAlpha(isEnabled() ? 150 : 80);
    p.setPen(QPen(track, ring, Qt::SolidLine, Qt::FlatCap));
    // The arc starts at -45 and runs 270 degrees counter-clockwise to 225, which is -135, covering
    // the whole travel.
    p.drawArc(outer, -45 * 16, 270 * 16);
    if (travel > 0) {
        p.setPen(QPen(accentColor(), ring, Qt::SolidLine, Qt::FlatCap));
        // The negative span runs clockwise from the start of travel, so a travel of 135 ends at
        // twelve o'clock.
        p.drawArc(outer, 225 * 16, -travel * 16);
    }

    // The knob body.
    const qreal inset = ring * 1.6;
    const QRectF knob = outer.adjusted(inset, inset, -inset, -inset);
    // The gradient centre is shifted up and left of the knob's centre, so the body looks lit from
    // the top left.
    QRadialGradient shade(knob.center() - QPointF(knob.width() / 5, knob.height() / 5), knob.width() * 0.75);
    const QColor body = pal.color(QPalette::Button);
    shade.setColorAt(0, body.lighter(125));
    shade.setColorAt(1, body.darker(125));
    p.setPen(QPen(pal.color(QPalette::Shadow).isValid() ? pal.color(QPalette::Dark) : body.darker(150), 1));
    p.setBrush(shade);
    p.drawEllipse(knob);

    // Pointer from the centre towards the rim.
    const double rad = currentAngle * M_PI / 180.0;
    const QPointF c = knob.center();
    const qreal r = knob.width() / 2;
    // The y term is subtracted for the same upward convention as angleAt; the pointer spans from
    // 25% to 92% of the knob radius.
    const QPointF tip(c.x() + std::cos(rad) * r * 0.92, c.y() - std::sin(rad) * r * 0.92);
    const QPointF base(c.x() + std::cos(rad) * r * 0.25, c.y() - std::sin(rad) * r * 0.25);
    p.setPen(QPen(pal.color(QPalette::ButtonText), qMax<qreal>(2.0, side / 16.0), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(base, tip);

    if (hasFocus()) {
        QColor focus = accentColor();
        focus.setAlpha(110);
        p.setPen(QPen(focus, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // A dotted ring 1.5 pixels outside the knob shows keyboard focus.
        p.drawEllipse(knob.adjusted(-1.5, -1.5, 1.5, 1.5));
    }
}
