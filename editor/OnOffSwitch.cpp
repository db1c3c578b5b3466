/*
 * Draws and drives a checkable switch. The constructor makes it checkable and focusable,
 * keyPressEvent maps the arrow keys onto click(), and paintEvent draws track, label, knob and
 * focus ring from the palette, with accentColor supplying the "on" colour.
 */
#include "editor/OnOffSwitch.h"

#include <QKeyEvent>
#include <QPainter>

OnOffSwitch::OnOffSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QColor OnOffSwitch::accentColor() const
{
    // An accent set by a look is used only while enabled; a disabled switch, or one with no accent
    // set, falls back to the palette's Highlight.
    if (accent.isValid() && isEnabled())
        return accent;
    return palette().color(QPalette::Highlight);
}

void OnOffSwitch::keyPressEvent(QKeyEvent* event)
{
    // Right only turns it on and Left only turns it off; going through click() makes the change
    // emit clicked and toggled like a mouse click. Every other key, Space included, goes to the
    // base class.
    if ((event->key() == Qt::Key_Right && !isChecked()) || (event->key() == Qt::Key_Left && isChecked())) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void OnOffSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;

    QColor fill = isChecked() ? accentColor() : pal.color(QPalette::Mid);
    if (!isEnabled())
        fill.setAlpha(90);
    p.setPen(QPen(pal.color(QPalette::Dark), 1));
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);

    // ON / OFF text on the free side of the track.
    QFont f = font();
    // Label height is 45% of the track, at least 7 px: the 48x22 size hint gives a 20 px track and
    // a 9 px font.
    f.setPixelSize(qMax(7, int(track.height() * 0.45)));
    f.setBold(true);
    p.setFont(f);
    // The knob keeps a 2 px margin inside the track (16 px on a 20 px track), and the label's
    // rectangle leaves the knob's side free.
    const qreal knobSize = track.height() - 4;
    const QRectF free = isChecked() ? QRectF(track.left() + 4, track.top(), track.width() - knobSize - 8, track.height())
                                    : QRectF(track.left() + knobSize + 4, track.top(), track.width() - knobSize - 8,
                                             track.height());
    QColor text = isChecked() ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::ButtonText);
    if (!isEnabled())
        text.setAlpha(120);
    p.setPen(text);
    p.drawText(free, Qt::AlignCenter, isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF"));

    const QRectF knob(isChecked() ? track.right() - knobSize - 2 : track.left() + 2, track.top() + 2, knobSize,
                      knobSize);
    QLinearGradient shade(knob.topLeft(), knob.bottomLeft());
    const QColor body = pal.color(QPalette::Button);
    shade.setColorAt(0, body.lighter(130));
    shade.setColorAt(1, body.darker(115));
    p.setPen(QPen(pal.color(QPalette::Dark), 1));
    p.setBrush(shade);
    p.drawEllipse(knob);

    if (hasFocus()) {
        p.setPen(QPen(accentColor(), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}
