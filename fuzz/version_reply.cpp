// Version texts and the update server's answers: a version compares newer
// in one direction at most and never to itself; an answer that is not a
// whole "200" with a version text claims nothing, and only a newer version
// is reported as one.
#include "FuzzSupport.h"

#include "update/VersionCheck.h"
#include "update/VersionText.h"
#include "update/WebRequest.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Session s(false);
    fuzz::Input in(data, size);
    const quint8 form = in.byte();
    const QString current = QString::fromUtf8(in.line(64));
    const QString other = QString::fromUtf8(in.line(64));
    WebResponse response;
    response.statusCode = (form & 3) == 0 ? 200 : (form & 3) == 1 ? int(in.word()) : (form & 3) == 2 ? 0 : 404;
    if (form & 4) response.failure = QString::fromUtf8(in.line(64));
    response.body = in.rest();

    for (const QString& t : {current, other}) {
        bool digits = false, only = true;
        for (QChar c : t) {
            digits = digits || (c >= '0' && c <= '9');
            only = only && ((c >= '0' && c <= '9') || c == '.');
        }
        Check(IsVersionText(t) == (digits && only), "version text misjudged", t);
        if (IsVersionText(t)) Check(!IsNewerVersion(t, t), "a version newer than itself", t);
    }
    if (IsVersionText(current) && IsVersionText(other)) {
        Check(!(IsNewerVersion(current, other) && IsNewerVersion(other, current)), "each newer than the other");
        // The digits as numbers of any length: without leading zeros, the
        // longer is larger, and of two as long the one that sorts later.
        auto number = [](const QString& t) {
            QString d = VersionDigits(t);
            while (d.startsWith('0')) d.remove(0, 1);
            return d;
        };
        const QString a = number(current), b = number(other);
        const bool newer = a.size() != b.size() ? a.size() > b.size() : a > b;
        Check(IsNewerVersion(current, other) == newer, "newer misjudged", current + " " + other);
    }

    currentAppVersion = current;
    newAppVersion.clear();
    const VersionCheckOutcome outcome = JudgeVersionReply(response);
    const QString body = QString::fromUtf8(response.body).trimmed();
    if (!response.ok() || !IsVersionText(body)) {
        Check(outcome.kind == VersionCheckOutcome::CouldNotCheck, "an answer that is no version claimed one");
        Check(newAppVersion.isEmpty(), "an answer that is no version was kept");
        Check(!outcome.reason.isEmpty(), "could not check, without a reason");
        return 0;
    }
    Check(newAppVersion == body, "the version is not the server's");
    if (outcome.kind == VersionCheckOutcome::NewVersion)
        Check(IsVersionText(current) && IsNewerVersion(body, current), "an older version reported as new");
    if (IsVersionText(current) && IsNewerVersion(body, current))
        Check(outcome.kind == VersionCheckOutcome::NewVersion, "a newer version not reported");
    return 0;
}
