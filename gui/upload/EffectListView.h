#pragma once
#include "upload/EffectList.h"

class QListWidget;

// The effect list as the main window's list box shows it.
// Appends every line of ResourceLines to `list`.
void FillEffectList(QListWidget* list);
// The algorithm number the list's first entry asks for (see the core's
// RequiredAlgorithmNumberOf).
qint32 RequiredAlgorithmNumberOf(const QListWidget* list);
