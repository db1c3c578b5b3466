#pragma once
#include <QString>

struct WebResponse;

// The editor's own version, set once at start-up ("1.20").
extern QString currentAppVersion;
// The newest version the maker's server reported; empty until a check
// brought a version text.
extern QString newAppVersion;

// The Info menu's outcome item when the check could not be made.
inline const QString CouldNotCheckText = QStringLiteral("Could not check for updates");

// What the maker's server's answer to the version query says.
struct VersionCheckOutcome {
    enum Kind { CouldNotCheck, NewVersion, NoUpdate } kind = CouldNotCheck;
    QString reason;  // CouldNotCheck: why (for the console)
};
// Judges the answer (surrounding blanks and line breaks are taken off, as
// servers commonly end a body with a line break), keeps a version text in
// newAppVersion and logs it.  A check that cannot be made claims nothing.
VersionCheckOutcome JudgeVersionReply(const WebResponse& response);

// Back to the start values (tests).
void ResetVersionCheck();
