#pragma once
#include <QString>

// The editor's own version, set once at start-up ("1.20").
extern QString currentAppVersion;
// The newest version the maker's server reported; empty until a check
// brought a version text.
extern QString newAppVersion;

// The Info menu's outcome item when the check could not be made.
inline const QString CouldNotCheckText = QStringLiteral("Could not check for updates");

// Back to the start values (tests).
void ResetVersionCheck();
