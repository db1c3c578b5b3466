/*
 * Draws a checkable button as a rounded track with a round knob, at the right end when on and the
 * left end when off. ON or OFF is lettered in the space the knob leaves free. Colours come from
 * optional accent, track and knob properties, falling back to palette roles. When disabled, the
 * track, label and knob fade toward the backdrop colour and the rim grows fainter. The arrow keys
 * click it only in the direction that changes its state; every other key goes to QAbstractButton.
 */
#include "editor/OnOffSwitch.h"

#include <QKeyEvent>
#include <QPainter>

#include "editor/WidgetColours.h"

OnOffSwitch::OnOffSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    // Tab and click both give focus, so keys reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QColor OnOffSwitch::accentColor() const
{
    // An unset (invalid) accent falls back to the palette's Highlight.
    return accent.isValid() ? accent : palette().color(QPalette::Highlight);
}

void OnOffSwitch::keyPressEvent(QKeyEvent* event)
{
    // Right turns it on only from off, and Left turns it off only from on; Right on a checked
    // switch falls through to the base class.
    if ((event->key() == Qt::Key_Right && !isChecked()) || (event->key() == Qt::Key_Left && isChecked())) {
        // click() goes through the same path as a mouse click, so toggled and clicked are both
        // emitted.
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
    const bool enabled = isEnabled();
    // Disabled parts fade into the background so an unlinked window reads
    // as inactive at a glance.
    const QColor background = BackdropColour(this);
    auto faded = [enabled, background](QColor c, int = 0) { return enabled ? c : FadedColour(c, background); };
    const QColor text = palette().color(QPalette::WindowText);
    // The 1 px inset keeps the rim pen inside the widget; at the 48×22 hint the track is 46×20
    // with radius 10, giving fully round ends.
    const QRectF trackRect = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = trackRect.height() / 2;
    const bool on = isChecked();

    QColor rim = text;
    rim.setAlpha(enabled ? 70 : 35);
    p.setPen(QPen(rim, 1));
    p.setBrush(faded(on ? accentColor() : trackColor(), on ? 90 : 60));
    p.drawRoundedRect(trackRect, radius, radius);

    // ON / OFF on the free side of the track.
    const qreal knobSize = trackRect.height() - 4;
    QFont f = font();
    // The size is 42% of the track height, but at least 7 px: a 20 px track gives int(8.4) = 8.
    f.setPixelSize(qMax(7, int(trackRect.height() * 0.42)));
    f.setBold(true);
    p.setFont(f);
    // At 46×20 the knob is 16, so the free area is 23 wide, starting at left+3 when on or left+20
    // when off.
    const QRectF free(on ? trackRect.left() + 3 : trackRect.left() + knobSize + 4, trackRect.top(),
                      trackRect.width() - knobSize - 7, trackRect.height());
    // The look's text colour where it stands out on the track, otherwise
    // black or white.
    const QColor label = ReadableOn(on ? accentColor() : trackColor(), on ? knobColor() : text);
    p.setPen(faded(label, 90));
    p.drawText(free, Qt::AlignCenter, on ? QStringLiteral("ON") : QStringLiteral("OFF"));

    // The knob sits 2 px in from the track's end, at the right when on.
    const QRectF knobRect(on ? trackRect.right() - knobSize - 2 : trackRect.left() + 2, trackRect.top() + 2, knobSize,
                          knobSize);
    // The knob is shaded lighter at the top and darker at the bottom.
    QLinearGradient shade(knobRect.topLeft(), knobRect.bottomLeft());
    shade.setColorAt(0, faded(knobColor().lighter(135)));
    shade.setColorAt(1, faded(knobColor().darker(112)));
    p.setPen(QPen(rim, 1));
    p.setBrush(shade);
    p.drawEllipse(knobRect);

    if (hasFocus()) {
        QColor focus = accentColor();
        focus.setAlpha(140);
        p.setPen(QPen(focus, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the dotted 1 px focus line on whole pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}
