/*
 * Colour helpers for the dials and switches: the opaque colour behind a widget, readable text over
 * a fill, and a faded colour for disabled parts.
 */
#include "editor/WidgetColours.h"

#include <QWidget>

QColor BackdropColour(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QColor c = w->palette().color(QPalette::Window);
        if (c.alpha() == 255) return c;
    }
    // White is used when no widget up the chain, or a null widget, has an opaque Window colour.
    return QColor(Qt::white);
}

QColor ReadableOn(const QColor& fill, const QColor& text)
{
    if (qAbs(fill.lightness() - text.lightness()) >= 90) return text;
    return fill.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor FadedColour(const QColor& colour, const QColor& background)
{
    const int grey = qGray(colour.rgb());
    // For example, grey 90 over a channel of 240 gives (90 + 480) / 3 = 190.
    return QColor((grey + 2 * background.red()) / 3, (grey + 2 * background.green()) / 3,
                  (grey + 2 * background.blue()) / 3);
}
