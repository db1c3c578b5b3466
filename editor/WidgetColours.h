#pragma once
#include <QColor>

class QWidget;

// The colour a widget is drawn over: its own window colour, or the first
// opaque one of its parents (looks give the dials a transparent background).
QColor BackdropColour(const QWidget* widget);
// `text` when it stands out against `fill`, otherwise black or white.
QColor ReadableOn(const QColor& fill, const QColor& text);
