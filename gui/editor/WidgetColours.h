#pragma once
#include <QColor>

class QWidget;

// The colour a widget is drawn over: its own window colour, or the first
// opaque one of its parents (looks give the dials a transparent background).
QColor BackdropColour(const QWidget* widget);
// `colour` greyed and drawn two thirds of the way into `background`: how a
// disabled part of a dial or switch looks.
QColor FadedColour(const QColor& colour, const QColor& background);
// `text` when it stands out against `fill`, otherwise black or white.
QColor ReadableOn(const QColor& fill, const QColor& text);
