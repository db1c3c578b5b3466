#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <map>
#include <optional>
#include <random>

#include "PedalProcess.h"
#include "editor/Parameters.h"

// The editor's core against brontle-virtual-pedal programs on their
// pseudo-terminals, for as long as asked: link and unlink cycles, live value
// writes read back through reports (some replies split, some garbled, short
// or with an oversized number, which must be refused), firmware upgrades with
// NACKs injected (a failed upgrade is followed by a retry that must succeed,
// and a success must leave the pedal on firmware 14), and unplugs at random
// moments followed by a relink to a restarted pedal.  Every operation is
// timed against its bound.

struct SoakOptions {
    quint64 seed = 0;
    qint64 durationMs = 30 * 60 * 1000;
    QString pedalProgram;  // brontle-virtual-pedal
    bool verbose = false;
    // Resident memory may grow by this much from the start to the end.
    qint64 rssGrowthLimitKiB = 32 * 1024;
};

class Soak {
public:
    explicit Soak(const SoakOptions& options);
    // Runs, prints the figures on stdout and returns the exit code: 0 when
    // nothing hung, crashed, succeeded falsely, misbehaved or grew.
    int run();

    struct OpStats {
        int count = 0;
        int failed = 0;
        qint64 longestMs = 0;
        int boundMs = 0;
    };

private:
    enum class SessionKind { LinkCycles, LiveWrites, RefusedReplies, Upgrade, Unplug };
    void session(SessionKind kind);
    void linkCycles();
    void liveWrites();
    void refusedReplies();
    void upgrade();
    void unplug();

    // ---- steps
    bool startPedal(const QStringList& arguments, int firmware);
    void stopPedal();
    bool link();
    bool unlink();
    bool report();
    // A write of a random value to a random parameter; the model follows it
    // when it went out.
    bool write();
    void idle(int ms);
    // Checks an applied report against what the pedal must hold; false (a
    // fault counted) when it differs.
    bool checkAppliedReport(const QString& when);
    // The report of a link (`linkReport`) or a new one must be applied and
    // right; a reply cut by a stall is refused, and the next one after a
    // drain must be.
    bool reportApplied(const QString& when, bool linkReport);
    // Runs one upgrade attempt on a link set for the bootloader.
    bool upgradeAttempt(const char* kind);
    // After a reported success: the firmware must be 14, in the report after
    // Go and after a fresh link.  `unpluggedBy` (ms on the soak's clock, -1
    // none) excuses a check the unplug made impossible.
    void verifyUpgrade(qint64 unpluggedBy);
    template <class Body>
    bool op(const char* kind, int boundMs, Body&& body);

    // ---- outcomes
    void expectedFailure(const QString& what);
    void fault(const QString& what);
    void falseSuccess(const QString& what);
    void note(const QString& text);

    // ---- random choices
    int pick(int low, int high);
    bool chance(int percent);

    const SoakOptions options;
    std::mt19937_64 random;
    PedalProcess pedal;
    QString port;
    QString sessionText;
    // What the running pedal must report: its firmware and, once a report
    // was applied, its twenty values in the reported form.
    int pedalFirmware = 14;
    std::optional<std::array<quint32, ParameterCount>> expected;

    std::map<QString, OpStats> stats;
    int sessions = 0;
    int expectedFailures = 0;
    int faults = 0;
    int hangs = 0;
    int pedalCrashes = 0;
    int falseSuccesses = 0;
    int unverified = 0;
    int upgradesOk = 0;
    int retriesOk = 0;
    int refusedReports = 0;
    int cutReplies = 0;
    int malformedMark = 0;  // malformed replies before the last link or report
};
