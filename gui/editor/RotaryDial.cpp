#include "editor/RotaryDial.h"

#include <QAccessible>

#include "app/Accessibility.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

#include "editor/WidgetColours.h"

RotaryDial::RotaryDial(QWidget* parent) : QWidget(parent)
{
    // Before anything asks for this dial's accessible side.
    InstallAccessibleDials();
    setFocusPolicy(Qt::WheelFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

RotaryDial::~RotaryDial()
{
    // The position label lives in the window, which may outlast the dial.
    delete position;
}

int RotaryDial::normalise(int degrees)
{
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
    if (a > -135 && a < -45) return a <= -90 ? 0 : 270;
    // Clockwise distance from -135.
    int t = -135 - a;
    if (t < 0) t += 360;
    return t;
}

int RotaryDial::angleOfTravel(int travel)
{
    return normalise(-135 - qBound(0, travel, 270));
}

void RotaryDial::setAngle(int degrees)
{
    const int a = normalise(degrees);
    if (a == currentAngle) return;
    currentAngle = a;
    update();
    // Screen readers hear the new position, as the label beside it shows it.
    const int percent = qRound(travelOf(a) * 100.0 / 270);
    QAccessibleValueChangeEvent event(this, percent);
    QAccessible::updateAccessibility(&event);
    if (announced) announced(this, percent);
    emit changed();
}

QColor RotaryDial::accentColor() const
{
    return accent.isValid() ? accent : palette().color(QPalette::Highlight);
}

QString RotaryDial::positionText(int degrees)
{
    return QString::number(qRound(travelOf(degrees) * 100.0 / 270)) + '%';
}

void RotaryDial::stepTravel(int steps)
{
    // A step never crosses the dead zone: the travel stops at its ends.
    const int before = currentAngle;
    turnTo(angleOfTravel(travelOf(currentAngle) + steps));
    if (currentAngle != before) emit turned(before, currentAngle);
}

void RotaryDial::turnTo(int degrees)
{
    setAngle(degrees);
    showPosition();
}

void RotaryDial::showPosition()
{
    QWidget* host = window();
    if (!position || position->parentWidget() != host) {
        delete position;
        position = new QLabel(host);
        position->setObjectName(objectName() + "Position");
        position->setAttribute(Qt::WA_TransparentForMouseEvents);
        position->setAlignment(Qt::AlignCenter);
        // Opaque, as the look draws it (like a tool tip): it may cover a
        // neighbouring control.
        position->setProperty("dialPosition", true);
        position->setAutoFillBackground(true);
        position->setMargin(1);
        positionTimer = new QTimer(position);
        positionTimer->setSingleShot(true);
        positionTimer->setInterval(PositionShownMs);
        connect(positionTimer, &QTimer::timeout, position.data(), &QWidget::hide);
    }
    positionTimer->start();
    const QString text = positionText(currentAngle);
    if (position->isVisible() && position->text() == text) return;  // a drag sends many moves per percent
    position->setText(text);
    position->adjustSize();
    // Beside the dial, on the right where there is room, else on the left;
    // kept inside the window so the text is never cut.
    const QRect dial(mapTo(host, QPoint(0, 0)), size());
    const QSize size = position->size();
    int x = dial.right() + 3;
    if (x + size.width() > host->width()) x = dial.left() - 3 - size.width();
    x = qBound(0, x, qMax(0, host->width() - size.width()));
    const int y = qBound(0, dial.center().y() - size.height() / 2, qMax(0, host->height() - size.height()));
    position->move(x, y);
    position->raise();
    position->show();
}

void RotaryDial::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The press only grabs the dial.
    dragging = true;
    pressAngle = currentAngle;
    dragFrom = event->position();
    dragTravel = travelOf(currentAngle);
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void RotaryDial::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging) return;
    const QPointF delta = event->position() - dragFrom;
    dragFrom = event->position();
    const int pixels = event->modifiers().testFlag(Qt::ShiftModifier) ? FineDragPixelsForTravel : DragPixelsForTravel;
    // Up (negative y) and right both turn clockwise.  Clamping the running
    // travel makes a drag back from beyond an end turn the dial at once.
    dragTravel = qBound(0.0, dragTravel + (delta.x() - delta.y()) * 270.0 / pixels, 270.0);
    const int travel = qRound(dragTravel);
    if (travel != travelOf(currentAngle)) turnTo(angleOfTravel(travel));
    event->accept();
}

void RotaryDial::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging) return;
    dragging = false;
    if (currentAngle != pressAngle) emit turned(pressAngle, currentAngle);
}

void RotaryDial::wheelEvent(QWheelEvent* event)
{
    wheelRemainder += event->angleDelta().y();
    const int notches = wheelRemainder / 120;
    wheelRemainder -= notches * 120;
    if (notches != 0) stepTravel(notches * WheelStep);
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
            stepTravel(-270);
            break;
        case Qt::Key_End:
            stepTravel(270);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void RotaryDial::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    // Disabled parts fade into the background so an unlinked window reads
    // as inactive at a glance.
    const QColor background = BackdropColour(this);
    auto faded = [enabled, background](QColor c, int = 0) { return enabled ? c : FadedColour(c, background); };
    const qreal side = qMin(width(), height());
    const qreal ring = qMax<qreal>(3.0, side / 10.0);
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    const QRectF arc = square.adjusted(ring / 2 + 0.5, ring / 2 + 0.5, -ring / 2 - 0.5, -ring / 2 - 0.5);
    const int travel = travelOf(currentAngle);

    // The travel as a track, the part up to the pointer in the accent colour.
    // Qt's arcs run counter-clockwise from 3 o'clock in 1/16 degree; the gap
    // at the bottom is the dead zone.
    p.setPen(QPen(faded(trackColor(), 70), ring, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(arc, -45 * 16, 270 * 16);
    if (travel > 0) {
        p.setPen(QPen(faded(accentColor(), 90), ring, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(arc, 225 * 16, -travel * 16);
    }

    // The knob body.
    const qreal inset = ring * 1.35;
    const QRectF body = arc.adjusted(inset, inset, -inset, -inset);
    const QColor knobBase = knobColor();
    QRadialGradient shade(body.center() - QPointF(body.width() / 4, body.height() / 4), body.width() * 0.9);
    shade.setColorAt(0, faded(knobBase.lighter(135)));
    shade.setColorAt(1, faded(knobBase.darker(118)));
    QColor rim = palette().color(QPalette::WindowText);
    rim.setAlpha(enabled ? 90 : 40);
    p.setPen(QPen(rim, 1));
    p.setBrush(shade);
    p.drawEllipse(body);

    // Pointer from near the centre to the rim of the knob.
    const double rad = currentAngle * M_PI / 180.0;
    const QPointF c = body.center();
    const qreal r = body.width() / 2;
    const QPointF tip(c.x() + std::cos(rad) * r * 0.9, c.y() - std::sin(rad) * r * 0.9);
    const QPointF base(c.x() + std::cos(rad) * r * 0.2, c.y() - std::sin(rad) * r * 0.2);
    p.setPen(QPen(faded(palette().color(QPalette::WindowText), 90), qMax<qreal>(2.0, side / 15.0), Qt::SolidLine,
                  Qt::RoundCap));
    p.drawLine(base, tip);

    if (hasFocus()) {
        QColor focus = accentColor();
        focus.setAlpha(120);
        p.setPen(QPen(focus, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(body.adjusted(-1.5, -1.5, 1.5, 1.5));
    }
}
