#pragma once
#include <QHash>
#include <QString>

class QWidget;

// What assistive technology and the keyboard need of a window: every
// interactive control with a name (its own text, or `names` by object name)
// and its tool tip as the description, and a Tab order that follows the
// layout, left to right and top to bottom.  Run once the window's controls
// exist.
void MakeAccessible(QWidget* window, const QHash<QString, QString>& names = {});

// Orders the Tab chain of `window`'s focusable controls by their place:
// rows from the top, each row from the left.
void OrderTabsByLayout(QWidget* window);

// Lets screen readers see a RotaryDial as a dial with a value (the percent
// of its travel shown beside it); installed once, before any dial is shown.
void InstallAccessibleDials();
