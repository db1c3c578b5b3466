/*
 * Judges the version server's reply and keeps both version texts in globals that other code reads.
 * JudgeVersionReply rejects a failed transfer first, then a body that is no version text. It
 * stores a valid reply in newAppVersion and only then needs currentAppVersion for the comparison.
 * ResetVersionCheck empties both.
 */
#include "update/VersionCheck.h"

#include "platform/ConsoleLog.h"
#include "update/VersionText.h"
#include "update/WebRequest.h"

QString currentAppVersion;
QString newAppVersion;

namespace {

// What the console shows of a reply that is no version: one line, bounded.
QString shownBody(const QByteArray& body)
{
    // Only the first 40 bytes are shown, with runs of blanks and line breaks folded to single
    // spaces, so a long error page stays one short console line.
    QString text = QString::fromUtf8(body.left(40)).simplified();
    if (body.size() > 40) text += "...";
    return '"' + text + '"';
}

}  // namespace

VersionCheckOutcome JudgeVersionReply(const WebResponse& response)
{
    auto couldNotCheck = [](const QString& reason) {
        return VersionCheckOutcome{VersionCheckOutcome::CouldNotCheck, reason};
    };
    if (!response.ok()) return couldNotCheck(response.problem());
    const QString reply = QString::fromUtf8(response.body).trimmed();
    if (!IsVersionText(reply)) return couldNotCheck("the server's reply is no version number: " + shownBody(response.body));
    // Stored before currentAppVersion is checked, so a valid server version is kept even when no
    // comparison can be made.
    newAppVersion = reply;
    ConsolePrint("currentAppVersion: " + currentAppVersion);
    ConsolePrint("newAppVersion: " + newAppVersion);
    if (!IsVersionText(currentAppVersion)) return couldNotCheck("this editor's own version is unknown");
    if (IsNewerVersion(newAppVersion, currentAppVersion)) return {VersionCheckOutcome::NewVersion, {}};
    return {VersionCheckOutcome::NoUpdate, {}};
}

void ResetVersionCheck()
{
    currentAppVersion.clear();
    newAppVersion.clear();
}
