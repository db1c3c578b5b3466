#pragma once
#include <QString>

// The looks: eight style sheets, one applied to every window, the choice
// kept in "style.txt".
QString LookResourceName(int look);
// Applies the named look resource to every window; false when no such resource.
bool ApplyLook(const QString& resourceName);
// The look applied last, -1 before any.
int CurrentLook();
void BuildLookMenu();
void ApplyStoredLook();
QString StyleFilePath();
// Back to no look applied (tests).
void ResetLooks();
