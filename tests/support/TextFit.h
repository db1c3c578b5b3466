#pragma once
// Whether a control's text shows whole where the window puts it.
#include <QList>
#include <QString>

class QWidget;

// Why the text of `w` (a label, combo box item, check box or radio button)
// does not show whole, or an empty string when it does.  A label's text must
// also lie inside its parent, clear of a group's outline.
QString CutText(QWidget* w);

// CutText of every visible text-bearing control inside `window`, one entry
// per fault.
QStringList CutTexts(QWidget* window);
