/*
 * Drives the editor's core against the virtual pedal in random sessions until the run's time is
 * up, then prints figures per operation and a verdict. Each session starts a fresh pedal, points
 * the device layer at its terminal, runs one scenario and stops the pedal. Every timed step goes
 * through op, which counts it, keeps its longest time, reports overruns as hangs and arms a
 * deadline for a watchdog thread that ends the process when a step never returns. Dialogs, front
 * end and console are replaced by recorders whose recent lines go into each fault's report.
 */
#include "Soak.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "editor/EffectEditor.h"
#include "firmware/BootloaderProtocol.h"
#include "firmware/BootloaderSession.h"
#include "firmware/FirmwareUpgrader.h"
#include "platform/ConsoleLog.h"
#include "platform/Dialogs.h"
#include "platform/FrontEnd.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "protocol/DeviceInfo.h"
#include "protocol/MainState.h"
#include "protocol/PeriodicRead.h"
#include "upload/EffectList.h"
#include "usb/D2XXUnit.h"
#include "usb/DeviceBackends.h"
#include "usb/FtBackend.h"
#include "usb/Link.h"

namespace {

// Bounds in milliseconds per kind of operation; op counts a step past its bound as a hang, and the
// watchdog acts only StuckGraceMs later.
constexpr int PedalStartMs = 10000;
constexpr int PedalStopMs = 6000;
constexpr int LinkMs = 10000;
constexpr int UnlinkMs = 2000;
constexpr int ReportMs = 5000;
constexpr int WriteMs = 2000;
constexpr int BootloaderEntryMs = 10000;
constexpr int UpgradeMs = 60000;
// An operation this far past its bound is taken as stuck for good: the
// watchdog reports it and ends the soak.
constexpr int StuckGraceMs = 60000;
// The firmware an upgrade installs, which run also sets as the required version, and the older one
// the upgrade sessions start from.
constexpr int UpgradedFirmware = 14;
constexpr int OldFirmware = 12;

// The platform clock, so the watchdog's deadlines and the unplug windows are measured on the same
// monotonic time.
qint64 nowMs()
{
    return platform::NowMs();
}

// ---- process figures

int openDescriptors()
{
    // Counts the entries of /proc/self/fd; the descriptor used for the listing is among them, the
    // same at start and end.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

qint64 residentKiB()
{
    // Reads the VmRSS line in KiB, e.g. "VmRSS:   51234 kB" gives 51234; -1 when the file or the
    // line is missing.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// ---- the watchdog: an operation that never ends cannot report itself

std::atomic<qint64> stuckAtMs{0};
// Shared with the watchdog thread: stuckAtMs is the running op's deadline (0 when none),
// runningKind names it and runSeed is printed so the run can be repeated.
std::atomic<const char*> runningKind{""};
std::atomic<quint64> runSeed{0};

// Polls every 500 ms on its own thread, because a stuck operation blocks the main thread and its
// event loop.
void watch()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const qint64 at = stuckAtMs;
        if (at == 0 || nowMs() < at) continue;
        std::fprintf(stderr, "brontle-soak: hang: %s has not ended %d s past its bound (seed %llu)\n",
                     runningKind.load(), StuckGraceMs / 1000, static_cast<unsigned long long>(runSeed.load()));
        // _exit runs no destructors, so the running pedal is killed here directly.
        if (const qint64 pid = PedalProcess::runningPid) kill(pid_t(pid), SIGKILL);
        std::fflush(stderr);
        // Exit code 3 marks a hang, apart from run's 0 for pass and 1 for fail.
        _exit(3);
    }
}

// ---- what the core shows: kept briefly for a fault's report

QStringList recentConsole;
QStringList recentMessages;
// Replies the exchange layer refused as malformed, so far.
int malformedReplies = 0;

// Keeps a rolling window: with most 8, the ninth entry pushes out the first.
void keepRecent(QStringList& list, const QString& text, int most)
{
    list << text;
    if (list.size() > most) list.removeFirst();
}

class SoakDialogs : public platform::Dialogs {
public:
    void message(const QString& text) override { keepRecent(recentMessages, text, 8); }
    // The soak answers every question as a user going on would: Yes.
    bool question(const QString& text, platform::DefaultAnswer) override
    {
        keepRecent(recentMessages, "? " + text, 8);
        return true;
    }
    // No file is ever chosen: an empty string reads as a cancelled dialog.
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }
};

class SoakFrontEnd : public FrontEnd {
public:
    // Counts each time the core applies reported values; refusedReplies checks that this count
    // does not move.
    void reportedValuesApplied() override { ++valuesApplied; }
    int valuesApplied = 0;
};

SoakDialogs soakDialogs;
SoakFrontEnd soakFront;

bool bootloaderWaiting = false;
// Installed as the link's hook for a silent pedal; it records whether a waiting bootloader was
// found, which the upgrade session reads after link.
bool probeSilentPedal()
{
    bootloaderWaiting = FindBootloaderAfterSilence();
    return bootloaderWaiting;
}

QString hex(quint32 v)
{
    return "0x" + Hex8(v);
}

}  // namespace

// Seeding the generator from the options makes a seed replay the same choices; the seed also goes
// to the watchdog's report.
Soak::Soak(const SoakOptions& options) : options(options), random(options.seed), pedal(options.pedalProgram)
{
    runSeed = options.seed;
}

// ---- random choices

int Soak::pick(int low, int high)
{
    // Inclusive at both ends: pick(1, 100) gives one of 100 values.
    return std::uniform_int_distribution<int>(low, high)(random);
}

bool Soak::chance(int percent)
{
    // E.g. chance(30) is true for the picks 1 to 30, 30 of the 100.
    return pick(1, 100) <= percent;
}

// ---- outcomes

void Soak::note(const QString& text)
{
    std::fprintf(stderr, "brontle-soak: %s\n", qPrintable(text));
    std::fflush(stderr);
}

// Counted and, when verbose, shown; it does not affect the verdict.
void Soak::expectedFailure(const QString& what)
{
    ++expectedFailures;
    if (options.verbose) note("expected failure: " + what + " [" + sessionText + "]");
}

// The report carries the session line plus the recent dialogs and console lines, which startPedal
// cleared when the session began.
void Soak::fault(const QString& what)
{
    ++faults;
    note("FAULT: " + what + "\n  session: " + sessionText + "\n  messages: " + recentMessages.join(" | ") +
         "\n  console: " + recentConsole.join("\n           "));
}

void Soak::falseSuccess(const QString& what)
{
    ++falseSuccesses;
    note("FALSE SUCCESS: " + what + "\n  session: " + sessionText + "\n  console: " + recentConsole.join("\n           "));
}

// Times one step: arms the watchdog at bound plus StuckGraceMs, runs the body, disarms, and
// records count, failure, longest time and bound under the kind's name. A step that returns late
// counts as a hang whatever its result; e.g. a link bounded at 10000 ms that takes 10400 ms is a
// hang, and one that never returns is ended by the watchdog 70000 ms after it began.
template <class Body>
bool Soak::op(const char* kind, int boundMs, Body&& body)
{
    runningKind = kind;
    stuckAtMs = nowMs() + boundMs + StuckGraceMs;
    QElapsedTimer clock;
    clock.start();
    const bool ok = body();
    const qint64 ms = clock.elapsed();
    // Disarmed before the bookkeeping, so the watchdog never fires on a finished step.
    stuckAtMs = 0;
    OpStats& s = stats[QString::fromLatin1(kind)];
    ++s.count;
    if (!ok) ++s.failed;
    s.longestMs = std::max(s.longestMs, ms);
    s.boundMs = boundMs;
    if (ms > boundMs) {
        ++hangs;
        note(QStringLiteral("HANG: %1 took %2 ms, its bound is %3 ms [%4]").arg(kind).arg(ms).arg(boundMs).arg(sessionText));
    }
    return ok;
}

// ---- steps

bool Soak::startPedal(const QStringList& arguments, int firmware)
{
    // The session line names the pedal's arguments and is attached to every report of this
    // session.
    sessionText = QStringLiteral("session %1: brontle-virtual-pedal %2").arg(sessions).arg(arguments.join(' '));
    if (options.verbose) note(sessionText);
    recentConsole.clear();
    recentMessages.clear();
    pedalFirmware = firmware;
    // Cleared for each new pedal; the first applied report of the session sets the expected values
    // again.
    expected.reset();
    bootloaderWaiting = false;
    QString path;
    const bool started = op("pedal start", PedalStartMs, [&] {
        path = pedal.start(arguments, PedalStartMs);
        return !path.isEmpty();
    });
    if (!started) {
        // A failed start still goes through stopPedal, which reaps the process and gathers its
        // stderr.
        fault("brontle-virtual-pedal served no terminal: " + pedal.errorOutput());
        stopPedal();
        return false;
    }
    // --port PATH: the serial backend lists the terminal under its path.
    ft::ResetDeviceLayer();
    DeviceOptions device;
    device.ports << path;
    InstallDeviceBackends(device);
    port = path;
    return true;
}

void Soak::stopPedal()
{
    // The link is closed first; if it stays up it is forced down so the next session starts
    // unlinked.
    if (mainState.DeviceLinked) unlink();
    if (mainState.DeviceLinked) {
        fault("the link could not be closed");
        ft::ResetDeviceLayer();
        mainState.DeviceLinked = false;
    }
    PedalProcess::Ending ending = PedalProcess::Ending::NotStarted;
    op("pedal stop", PedalStopMs, [&] {
        ending = pedal.stop(PedalStopMs);
        // NotStarted counts as success: a pedal that never started has nothing to stop.
        return ending == PedalProcess::Ending::Clean || ending == PedalProcess::Ending::NotStarted;
    });
    // Crashes are counted apart from faults; either one fails the verdict.
    if (ending == PedalProcess::Ending::Crashed) {
        ++pedalCrashes;
        note("CRASH: brontle-virtual-pedal died [" + sessionText + "]: " + pedal.errorOutput());
    } else if (ending == PedalProcess::Ending::Failed) {
        fault("brontle-virtual-pedal did not end cleanly: " + pedal.errorOutput());
    }
    ft::ResetDeviceLayer();
    port.clear();
}

bool Soak::link()
{
    bootloaderWaiting = false;
    // The malformed-reply count at the step's start lets reportApplied tell a cut reply from a
    // report that simply was not applied.
    malformedMark = malformedReplies;
    // The serial number carries the terminal's path for the serial backend.
    mainState.DeviceSerialNumber = port;
    soakFront.showDeviceName(QStringLiteral("Serial port ") + port);
    return op("link", LinkMs, [] { return LinkDevice(); });
}

bool Soak::unlink()
{
    return op("unlink", UnlinkMs, [] { return UnlinkDevice(); });
}

bool Soak::report()
{
    malformedMark = malformedReplies;
    // The report succeeds only when the request leads to applied device information.
    return op("report", ReportMs, [] {
        RequestDeviceInfo();
        return DeviceInfoApplied();
    });
}

bool Soak::write()
{
    // Picks a random parameter and a value in the form the pedal reports: a step index for stepped
    // parameters, a table entry for harmonic pitch, either end for switches and choices (ranges up
    // to 0x200000, and attack), or a multiple of 0x2000 for dials; e.g. a dial whose high is
    // 0x800000 gets 0 to 0x400 times 0x2000.
    const int k = pick(0, ParameterCount - 1);
    quint32 reported = 0;
    if (const int steps = ReportedStepCount(k)) {
        reported = quint32(pick(0, steps));
    } else if (k == parHarmonicPitch) {
        reported = HarmonicPitchTable[size_t(pick(0, int(HarmonicPitchTable.size()) - 1))];
    } else {
        const auto [low, high] = ParameterValueRange(k);
        if (high - low <= 0x200000 || k == parAttack)
            reported = chance(50) ? low : high;  // the switches and choices
        else
            reported = quint32(pick(0, int(high / 0x2000))) * 0x2000;  // a dial level
    }
    // The pedal is sent the writable form, while the expected table keeps the reported form that
    // later reports are compared with.
    const quint32 written = WritableValueOf(k, reported);
    const bool sent = op("write", WriteMs, [&] { return SendParameterValue(written, k); });
    if (sent) {
        effectParameters().setValue(k, written);
        // Updated only once a first report has set the expected values.
        if (expected) (*expected)[size_t(k)] = reported;
    }
    return sent;
}

// Bounded at the wait plus 2000 ms, so only a loop that overruns by 2 s counts as a hang.
void Soak::idle(int ms)
{
    // The event loop runs, and with it the periodic read.
    op("idle", ms + 2000, [ms] {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        return true;
    });
}

bool Soak::checkAppliedReport(const QString& when)
{
    // The firmware is checked first; on a mismatch the values are not compared.
    if (mainState.DeviceFirmwareVersion.toInt() != pedalFirmware) {
        fault(QStringLiteral("%1: the report gives firmware %2, the pedal runs %3")
                  .arg(when, mainState.DeviceFirmwareVersion)
                  .arg(pedalFirmware));
        return false;
    }
    const auto values = ReportedParameterValues(ReplyValues, infoParameterValues);
    if (!values) {
        fault(when + ": an applied report without its parameter values");
        return false;
    }
    // The session's first applied report sets the baseline.
    if (!expected) {
        expected = *values;
        return true;
    }
    for (int k = 0; k < ParameterCount; ++k)
        if ((*values)[size_t(k)] != (*expected)[size_t(k)]) {
            fault(QStringLiteral("%1: %2 reads %3, the pedal was given %4")
                      .arg(when, ParameterName(k), hex((*values)[size_t(k)]), hex((*expected)[size_t(k)])));
            // Only the first differing parameter is named, and the baseline takes the values read
            // so the same difference is not reported at every later report.
            expected = *values;
            return false;
        }
    return true;
}

bool Soak::reportApplied(const QString& when, bool linkReport)
{
    // With linkReport the link's own report is checked and no new request is sent.
    if (linkReport ? DeviceInfoApplied() : report()) return checkAppliedReport(when);
    // A reply cut by a pause past the editor's quiet time (a stalled
    // machine): refused as malformed, or its rest taken for the start of the
    // next reply, which then does not give the pedal's firmware.  Refusing
    // them is right; the periodic read drains the rest, and the next report
    // must be whole again.
    const bool cut = malformedReplies > malformedMark ||
                     mainState.DeviceFirmwareVersion.toInt() != pedalFirmware;
    // No new malformed reply and the right firmware mean the report just failed to apply, which is
    // a fault.
    if (!cut) {
        fault(when + ": the report was not applied");
        return false;
    }
    ++cutReplies;
    expectedFailure(when + ": a cut reply refused");
    // 300 ms of event loop lets the periodic read drain the rest of the cut reply before the new
    // request.
    idle(300);
    if (report()) return checkAppliedReport(when + " after a cut reply");
    fault(when + ": no report applied after a cut reply and a drain");
    return false;
}

// ---- sessions

void Soak::session(SessionKind kind)
{
    ++sessions;
    switch (kind) {
        case SessionKind::LinkCycles:
            linkCycles();
            break;
        case SessionKind::LiveWrites:
            liveWrites();
            break;
        case SessionKind::RefusedReplies:
            refusedReplies();
            break;
        case SessionKind::Upgrade:
            upgrade();
            break;
        case SessionKind::Unplug:
            unplug();
            break;
    }
    // Reached after every kind, so a session that returned early still stops its pedal.
    stopPedal();
}

namespace {

// Replies in pieces, the gaps inside the reply's quiet time (they must be
// joined), or plain.
QStringList splitOption(std::mt19937_64& random, int percent)
{
    // With `percent` chance gives --split pieces:gap, e.g. 4:12 for four pieces 12 ms apart;
    // otherwise no option at all.
    if (std::uniform_int_distribution<int>(1, 100)(random) > percent) return {};
    const int pieces = std::uniform_int_distribution<int>(2, 8)(random);
    // The editor takes a reply as complete after 50 ms of quiet; the gap
    // leaves 30 ms of that for a busy machine's scheduling.
    const int gap = std::uniform_int_distribution<int>(0, 20)(random);
    return {"--split", QStringLiteral("%1:%2").arg(pieces).arg(gap)};
}

}  // namespace

void Soak::linkCycles()
{
    // Latency of 1 to 16 ms, and split replies in half of these sessions.
    QStringList args{"--latency-ms", QString::number(pick(1, 16))};
    args += splitOption(random, 50);
    if (!startPedal(args, UpgradedFirmware)) return;
    const int cycles = pick(2, 6);
    for (int i = 0; i < cycles; ++i) {
        // A failed link ends the session; session still stops the pedal.
        if (!link()) {
            fault("link failed");
            return;
        }
        // The link's own report must carry the pedal's firmware and values; a failed unlink is a
        // fault, but the cycles go on.
        reportApplied("link", true);
        if (chance(50)) idle(pick(0, 300));
        if (!unlink()) fault("unlink failed");
    }
}

void Soak::liveWrites()
{
    QStringList args{"--latency-ms", QString::number(pick(1, 16))};
    args += splitOption(random, 60);
    if (!startPedal(args, UpgradedFirmware)) return;
    if (!link()) {
        fault("link for live writes failed");
        return;
    }
    reportApplied("link", true);
    const int writes = pick(3, 12);
    for (int i = 0; i < writes; ++i) {
        // One to three writes before each report, so one report checks several values at once.
        for (int n = pick(1, 3); n > 0; --n)
            if (!write()) fault("a parameter write did not go out");
        if (chance(30)) idle(pick(0, 200));
        reportApplied("report after a write", false);
    }
}

void Soak::refusedReplies()
{
    // A reply the editor must refuse: a value with a non-digit, too few
    // values, a value of four digits.
    QStringList args{"--latency-ms", QString::number(pick(1, 16))};
    // which: 0 garbles a value, 1 shortens the reply, 2 gives a value four digits; index picks the
    // value.
    const int which = pick(0, 2);
    const int index = pick(0, DeviceInfoValueCount - 1);
    if (which == 0)
        args += {"--garble", QString::number(index)};
    else if (which == 1)
        args += {"--short-reply", QString::number(index)};
    else
        args += {"--four-digit", QStringLiteral("%1:%2").arg(index).arg(pick(1000, 9999))};
    args += splitOption(random, 30);
    if (!startPedal(args, UpgradedFirmware)) return;

    // Marks in what a report would change: none may move.
    QVector<quint8> marker(7, 0xEE);
    // ReplyValues and every parameter hold marker values beforehand, so any applied report would
    // visibly change something.
    ReplyValues = marker;
    EffectParameters& parameters = effectParameters();
    std::array<quint32, ParameterCount> before{};
    for (int k = 0; k < ParameterCount; ++k) {
        // Random low 16 bits make each parameter's marker, 0x5A000000 to 0x5A00FFFF, differ from
        // session to session.
        before[size_t(k)] = 0x5A000000u + quint32(pick(0, 0xFFFF));
        parameters.setValue(k, before[size_t(k)]);
    }
    const int appliedBefore = soakFront.valuesApplied;
    const auto unchanged = [&](const QString& when) {
        // Nothing may be applied: the front end's count, DeviceInfoApplied, every parameter and,
        // unless the reply was only short, ReplyValues must be unchanged.
        bool same = soakFront.valuesApplied == appliedBefore && !DeviceInfoApplied();
        for (int k = 0; k < ParameterCount; ++k) same = same && parameters.value(k) == before[size_t(k)];
        // A well-formed short reply is kept as the reply; a malformed one never.
        if (which != 1) same = same && ReplyValues == marker;
        if (!same) falseSuccess(when + ": a reply that must be refused was applied");
        else ++refusedReports;
    };

    if (!link()) {
        fault("link to a pedal with refused replies failed");
        return;
    }
    unchanged("link");
    // The link itself must succeed; only its report is refused, an expected failure.
    expectedFailure("link: report refused");
    for (int n = pick(1, 3); n > 0; --n) {
        const int k = pick(0, ParameterCount - 1);
        op("write", WriteMs, [&] { return SendParameterValue(WritableValueOf(k, 0), k); });
        // Restored because the value belongs to the caller; only a report may change it, and here
        // none may.
        parameters.setValue(k, before[size_t(k)]);  // the caller's value; the check is the reports'
        // Every report from this pedal must be refused, so one taken is a false success.
        if (report())
            falseSuccess("a report that must be refused was taken");
        else
            expectedFailure("report refused");
        unchanged("report");
    }
    unlink();
}

// Runs one timed upgrade to UpgradedFirmware under the exchange lock, then Go; a failure's first
// line joins the recent messages.
bool Soak::upgradeAttempt(const char* kind)
{
    // Loaded once for the whole process; a missing image makes every upgrade attempt a fault.
    static const std::optional<QByteArray> image = LoadFirmwareImage(QStringLiteral("Firmware_%1").arg(UpgradedFirmware));
    if (!image) {
        fault("no built-in firmware image");
        return false;
    }
    QString failure;
    const bool ok = op(kind, UpgradeMs, [&] {
        ExchangeLock lock(QStringLiteral("Upgrade Firmware"));
        if (!lock.acquired()) {
            failure = "the link is busy";
            return false;
        }
        FirmwareUpgrader upgrader;
        BootResult result = upgrader.upgrade(*image, UpgradedFirmware);
        // Go runs only after a successful upgrade, and only the first line of a failure's text is
        // kept.
        if (result.ok) result = upgrader.go();
        if (!result.ok) failure = BootFailureText(result).section('\n', 0, 0);
        return result.ok;
    });
    if (!ok) keepRecent(recentMessages, failure, 8);
    return ok;
}

// unpluggedBy is the earliest unplug time, or -1 when none; from then on a missing or wrong report
// counts as unverified, not as a false success.
void Soak::verifyUpgrade(qint64 unpluggedBy)
{
    const auto excused = [&] { return unpluggedBy >= 0 && nowMs() >= unpluggedBy; };
    op("return to the firmware", ReportMs, [] {
        ReturnToNormalLink();
        return DeviceInfoApplied();
    });
    // From here the pedal should run the new firmware, and the next applied report sets a new
    // baseline of values.
    pedalFirmware = UpgradedFirmware;
    expected.reset();
    if (!DeviceInfoApplied() || mainState.DeviceFirmwareVersion.toInt() != UpgradedFirmware) {
        if (excused())
            ++unverified;
        else
            falseSuccess("upgrade reported done; the report after Go gives firmware " + mainState.DeviceFirmwareVersion);
        return;
    }
    checkAppliedReport("report after Go");
    if (excused()) {
        // The report after Go read the new firmware; no fresh link, since
        // the terminal's number may serve another program by now.
        ++upgradesOk;
        return;
    }
    // A fresh link reads what the pedal really runs.
    unlink();
    // The fresh link must again report the new firmware; the note on bootloaderWaiting tells when
    // the pedal is still in its bootloader.
    if (!link() || !DeviceInfoApplied() || mainState.DeviceFirmwareVersion.toInt() != UpgradedFirmware) {
        if (excused())
            ++unverified;
        else
            falseSuccess("upgrade reported done; a fresh link finds firmware " + mainState.DeviceFirmwareVersion +
                         (bootloaderWaiting ? " (a bootloader)" : ""));
        return;
    }
    checkAppliedReport("link after the upgrade");
    ++upgradesOk;
}

namespace {

// A NACK at a random bootloader step and moment: `count` NACKs in a row
// after `skip` answers at that step went through.
struct NackFault {
    // step names the bootloader step that is NACKed; e.g. address:3:120 NACKs three addresses in a
    // row after 120 went through.
    QString step;
    int count = 0;
    int skip = 0;
    QString option() const { return QStringLiteral("%1:%2:%3").arg(step).arg(count).arg(skip); }
};

NackFault randomNack(std::mt19937_64& random)
{
    // One retry must get through what is left of the fault after the first
    // attempt.  A frame (its command, address, count or data) is tried three
    // times, so a NACK there may come up to five times: three end the first
    // attempt, two are left for the retry's frames.  The erase, the
    // bootloader's greeting and Go are tried once: one NACK there, and none
    // meant for Go (the skip stays within the frames, up to about 420
    // commands and addresses, 209 data frames and read counts).  A greeting
    // NACKed leaves this pedal's bootloader unsynchronised, which only a new
    // greeting mends: the retry after it relinks.
    static const struct {
        const char* step;
        int mostNacks;
        int firstSkip;
        int lastSkip;
    } steps[] = {{"sync", 1, 0, 0},          {"erase", 1, 0, 0},        {"command", 1, 0, 0},
                 {"command", 4, 1, 400},     {"address", 5, 0, 400},    {"read-count", 5, 0, 200},
                 {"write-data", 5, 0, 200}};
    // Each row is equally likely, so command, listed twice, comes up twice as often; the count is
    // 1 to the row's mostNacks and the skip lies within its range.
    const auto& s = steps[std::uniform_int_distribution<int>(0, int(std::size(steps)) - 1)(random)];
    return {QString::fromLatin1(s.step), std::uniform_int_distribution<int>(1, s.mostNacks)(random),
            std::uniform_int_distribution<int>(s.firstSkip, s.lastSkip)(random)};
}

}  // namespace

void Soak::upgrade()
{
    // A quarter of upgrades find the pedal already waiting in its bootloader; the rest hold shift
    // and enter it by message.
    const bool leftInBootloader = chance(25);
    QStringList args{"--firmware", QString::number(OldFirmware), "--latency-ms", QString::number(pick(1, 2))};
    args << (leftInBootloader ? "--bootloader" : "--shift-held");
    std::optional<NackFault> nack;
    // Nine in ten upgrades carry an injected NACK; without one, any failure is a fault.
    if (chance(90)) {
        nack = randomNack(random);
        args << "--nack-at" << nack->option();
    }
    if (!startPedal(args, OldFirmware)) return;
    const auto failed = [&](const QString& what) {
        if (nack)
            expectedFailure(what);
        else
            fault(what + " without an injected fault");
    };

    ShowDriverErrors = false;
    bool inBootloader = false;
    if (!link()) {
        fault("link for the upgrade failed");
        return;
    }
    if (leftInBootloader) {
        inBootloader = bootloaderWaiting;
        if (!inBootloader) failed("the pedal waiting in its bootloader was not found at link");
    } else {
        // The old firmware must not pass the link's gate: no applied report, and the reported
        // version must be OldFirmware.
        if (DeviceInfoApplied() || mainState.DeviceFirmwareVersion.toInt() != OldFirmware)
            fault("link: firmware " + mainState.DeviceFirmwareVersion + " passed the gate or is not the pedal's");
        mainState.FirmwareUpgradeMode = true;
        inBootloader = op("bootloader entry", BootloaderEntryMs,
                          [] { return EnterBootloaderByMessage() == BootloaderEntry::Greeted; });
        if (!inBootloader) failed("bootloader entry");
    }
    if (inBootloader) {
        if (upgradeAttempt("upgrade")) {
            // -1: no unplug can excuse a failed check here.
            verifyUpgrade(-1);
            return;
        }
        failed("upgrade");
    }

    // The retry: on the same link, as "Upgrade Firmware" again in the
    // upgrade window, or after a relink that finds the pedal waiting in its
    // bootloader, as brontle-cli upgrade run again.
    if (!inBootloader || !mainState.DeviceLinked || (nack && nack->step == "sync") || chance(50)) {
        // A relink is forced when entry failed, the link dropped or the greeting was NACKed, and
        // otherwise half the time; upgrade mode is left before unlinking.
        if (mainState.FirmwareUpgradeMode) LeaveInBootloader();
        if (mainState.DeviceLinked) unlink();
        if (!link()) {
            fault("relink after a failed upgrade failed");
            return;
        }
        // Without a waiting bootloader the relink must find the old firmware, and the bootloader
        // is entered again by message.
        if (!bootloaderWaiting) {
            // The entry may have failed before the pedal left its firmware.
            if (DeviceInfoApplied() || mainState.DeviceFirmwareVersion.toInt() != OldFirmware) {
                fault("relink after a failed upgrade: no bootloader and no firmware " + QString::number(OldFirmware));
                return;
            }
            mainState.FirmwareUpgradeMode = true;
            if (!op("bootloader entry", BootloaderEntryMs,
                    [] { return EnterBootloaderByMessage() == BootloaderEntry::Greeted; })) {
                fault("bootloader entry on the retry failed");
                return;
            }
        }
    }
    // randomNack sizes each fault to be used up by the first attempt, so a failed retry is a
    // fault.
    if (!upgradeAttempt("upgrade retry")) {
        fault("the retry of a failed upgrade failed");
        LeaveInBootloader();
        return;
    }
    ++retriesOk;
    verifyUpgrade(-1);
}

void Soak::unplug()
{
    // Three in ten unplugs come during an upgrade, 500 ms to 14 s in; the rest come within 4 s of
    // ordinary use.
    const bool duringUpgrade = chance(30);
    const int unplugMs = duringUpgrade ? pick(500, 14000) : pick(0, 4000);
    QStringList args{"--unplug-after-ms", QString::number(unplugMs)};
    if (duringUpgrade)
        args += {"--firmware", QString::number(OldFirmware), "--shift-held", "--latency-ms", "1"};
    else
        args += QStringList{"--latency-ms", QString::number(pick(1, 16))} + splitOption(random, 30);
    // Taken before the start: the pedal's unplug clock cannot have begun earlier.
    const qint64 startedAt = nowMs();
    if (!startPedal(args, duringUpgrade ? OldFirmware : UpgradedFirmware)) return;
    // The pedal's clock starts once it has printed its terminal: the unplug
    // comes between these two moments.
    const qint64 earliestUnplug = startedAt + unplugMs;
    // 50 ms of slack; e.g. with unplugMs 2000, a start at 100 whose terminal was printed by 400
    // puts the unplug between 2100 and 2450.
    const qint64 latestUnplug = nowMs() + unplugMs + 50;
    // An operation begun before earliestUnplug while still 100 ms clear of it must succeed; any
    // later failure is expected.
    const auto beforeUnplug = [&](qint64 opStart) { return opStart < earliestUnplug && nowMs() < earliestUnplug - 100; };
    const auto outcome = [&](bool ok, qint64 opStart, const QString& what) {
        if (ok) return;
        if (beforeUnplug(opStart))
            fault(what + " failed before the unplug");
        else
            expectedFailure(what + " after the unplug");
    };

    if (duringUpgrade) {
        qint64 t = nowMs();
        const bool linked = link();
        outcome(linked, t, "link");
        if (linked) {
            mainState.FirmwareUpgradeMode = true;
            t = nowMs();
            const bool entered = op("bootloader entry", BootloaderEntryMs,
                                    [] { return EnterBootloaderByMessage() == BootloaderEntry::Greeted; });
            outcome(entered, t, "bootloader entry");
            if (entered) {
                t = nowMs();
                const bool ok = upgradeAttempt("upgrade");
                outcome(ok, t, "upgrade");
                // The earliest unplug time excuses an upgrade that cannot be verified after Go.
                if (ok) verifyUpgrade(earliestUnplug);
            }
            // Upgrade mode is left whether or not the upgrade went through.
            if (mainState.FirmwareUpgradeMode) LeaveInBootloader();
        }
    } else {
        // Random steps until 500 ms past the latest unplug, relinking while the link is down.
        while (nowMs() < latestUnplug + 500) {
            const qint64 t = nowMs();
            if (!mainState.DeviceLinked) {
                // Once the terminal may be gone its number may serve another
                // program: no link goes there.
                if (t >= earliestUnplug - 500) break;
                // A link counts only with its report applied.
                const bool ok = link() && DeviceInfoApplied();
                outcome(ok, t, "link");
                if (ok) checkAppliedReport("link");
                continue;
            }
            // Report, write, idle and unlink each with a quarter chance.
            switch (pick(0, 3)) {
                case 0: {
                    const bool ok = report();
                    outcome(ok, t, "report");
                    if (ok) checkAppliedReport("report");
                    break;
                }
                case 1:
                    outcome(write(), t, "write");
                    break;
                case 2:
                    idle(pick(0, 300));
                    break;
                case 3:
                    outcome(unlink(), t, "unlink");
                    break;
            }
        }
    }
    // Past the unplug: the editor must know the pedal is gone.
    while (nowMs() < latestUnplug) idle(20);
    if (mainState.DeviceLinked) {
        if (report()) falseSuccess("a report was applied from an unplugged pedal");
        // One more 200 ms of event loop before the unplug counts as unnoticed.
        if (mainState.DeviceLinked) idle(200);
        if (mainState.DeviceLinked) fault("the unplug was not noticed: the editor is still linked");
    }
    stopPedal();

    // The pedal plugged in again: a fresh program on a fresh terminal.
    args = QStringList{"--latency-ms", QString::number(pick(1, 16))};
    if (!startPedal(args, UpgradedFirmware)) return;
    malformedMark = malformedReplies;
    // Unlike link(), this sets no device name and is timed under its own kind, relink.
    const bool ok = op("relink", LinkMs, [this] {
        bootloaderWaiting = false;
        mainState.DeviceSerialNumber = port;
        return LinkDevice();
    });
    if (!ok)
        fault("relink after an unplug failed");
    else
        reportApplied("relink after an unplug", true);
}

// ---- the run

int Soak::run()
{
    // The core as the command line sets it up, with the soak's own front end.
    platform::setRealDialogs(&soakDialogs);
    setFrontEnd(&soakFront);
    // Every console line goes into the window of 14, and lines starting with "malformed reply" are
    // counted for cut-reply detection.
    SetConsoleView({[](const QString& text, bool) {
                        keepRecent(recentConsole, text, 14);
                        if (text.startsWith(QStringLiteral("malformed reply"))) ++malformedReplies;
                    },
                    [] { return recentConsole; }});
    ShowDriverErrors = true;
    mainState.ReportUSBErrors = true;
    SetLinkParameters(NormalLinkMode);
    mainState.FirmwareUpgradeMode = false;
    if (LoadResourceLines("octave")) FillEffectList();
    mainState.RequiredAlgorithmNumber = RequiredAlgorithmNumberOf(soakFront.effects);
    mainState.RequiredFirmwareVersion = UpgradedFirmware;
    InstallDeviceInfoRequest();
    // Lets a link that meets a silent pedal probe for a waiting bootloader.
    SilentPedalAtLinkHook = &probeSilentPedal;
    QTimer periodicRead;
    // The periodic read fires every 50 ms, but only while the event loop runs, as in idle.
    periodicRead.setInterval(50);
    QObject::connect(&periodicRead, &QTimer::timeout, &PeriodicRead);
    SetPeriodicReadTimer(&periodicRead);
    // Detached: it lives until the process ends, and ends the process itself on a hang.
    std::thread(watch).detach();

    std::printf("brontle-soak: seed %llu, %lld s\n", static_cast<unsigned long long>(options.seed),
                static_cast<long long>(options.durationMs / 1000));
    std::fflush(stdout);
    // Descriptors and resident memory are taken before the first session and after the last to
    // show leaks.
    const int fdsAtStart = openDescriptors();
    const qint64 rssAtStart = residentKiB();
    QElapsedTimer clock;
    clock.start();
    qint64 lastStatus = 0;
    // Every kind once first, so that even a short run has them all.
    const SessionKind order[] = {SessionKind::LinkCycles, SessionKind::LiveWrites, SessionKind::RefusedReplies,
                                 SessionKind::Upgrade, SessionKind::Unplug};
    while (clock.elapsed() < options.durationMs) {
        SessionKind kind;
        // The first five sessions take each kind once, in order.
        if (sessions < 5) {
            kind = order[sessions];
        } else {
            // Upgrades take ten times as long as the rest; they get a fair
            // share of the time, not of the sessions.
            const int r = pick(1, 100);
            // Shares of the sessions: link cycles 22%, live writes 28%, refused replies 18%,
            // upgrades 12%, unplugs 20%.
            kind = r <= 22   ? SessionKind::LinkCycles
                   : r <= 50 ? SessionKind::LiveWrites
                   : r <= 68 ? SessionKind::RefusedReplies
                   : r <= 80 ? SessionKind::Upgrade
                             : SessionKind::Unplug;
        }
        session(kind);
        // Checked between sessions, so a long session can delay a status line past the minute.
        if (clock.elapsed() - lastStatus >= 60000) {
            lastStatus = clock.elapsed();
            note(QStringLiteral("%1 min: %2 sessions, %3 faults, %4 hangs, %5 crashes, %6 false successes, fds %7, RSS %8 KiB")
                     .arg(lastStatus / 60000)
                     .arg(sessions)
                     .arg(faults)
                     .arg(hangs)
                     .arg(pedalCrashes)
                     .arg(falseSuccesses)
                     .arg(openDescriptors())
                     .arg(residentKiB()));
        }
    }
    // The device layer is reset before the end figures are taken.
    ft::ResetDeviceLayer();
    const int fdsAtEnd = openDescriptors();
    const qint64 rssAtEnd = residentKiB();

    int operations = 0, failures = 0;
    std::printf("operations                     count  failed  longest ms  bound ms\n");
    for (const auto& [kind, s] : stats) {
        operations += s.count;
        failures += s.failed;
        std::printf("  %-26s %7d %7d %11lld %9d\n", qPrintable(kind), s.count, s.failed,
                    static_cast<long long>(s.longestMs), s.boundMs);
    }
    // A single extra descriptor fails the run; memory may grow by up to rssGrowthLimitKiB.
    const bool fdsGrew = fdsAtEnd > fdsAtStart;
    const bool rssGrew = rssAtEnd - rssAtStart > options.rssGrowthLimitKiB;
    std::printf("sessions: %d (pedal programs started: %d)\n", sessions, stats["pedal start"].count);
    std::printf("operations run: %d\n", operations);
    std::printf("failures reported: %d operations failed; %d failures expected from injected faults and unplugs "
                "(refused reports included); %d faults found\n",
                failures, expectedFailures, faults);
    std::printf("refused replies checked: %d; upgrades verified at firmware %d: %d (of which after a retry: %d); "
                "unverifiable after an unplug: %d\n",
                refusedReports, UpgradedFirmware, upgradesOk, retriesOk, unverified);
    std::printf("replies cut by a pause past the quiet time, refused, and the next report whole: %d\n", cutReplies);
    std::printf("hangs: %d\n", hangs);
    std::printf("crashes: %d (brontle-virtual-pedal; a crash of brontle-soak ends it without these figures)\n",
                pedalCrashes);
    std::printf("false successes: %d\n", falseSuccesses);
    std::printf("open file descriptors: start %d, end %d%s\n", fdsAtStart, fdsAtEnd, fdsGrew ? " (GREW)" : "");
    std::printf("resident memory: start %.1f MiB, end %.1f MiB%s\n", rssAtStart / 1024.0, rssAtEnd / 1024.0,
                rssGrew ? " (GREW)" : "");
    // Expected failures do not count; faults, hangs, pedal crashes, false successes and either
    // growth each fail the run.
    const bool pass = faults == 0 && hangs == 0 && pedalCrashes == 0 && falseSuccesses == 0 && !fdsGrew && !rssGrew;
    std::printf("seed: %llu\nverdict: %s\n", static_cast<unsigned long long>(options.seed), pass ? "pass" : "FAIL");
    std::fflush(stdout);

    // The hooks and seams are cleared so nothing in the core still points at the soak's objects
    // once run returns.
    SetPeriodicReadTimer(nullptr);
    SilentPedalAtLinkHook = nullptr;
    setFrontEnd(nullptr);
    platform::setRealDialogs(nullptr);
    SetConsoleView({});
    return pass ? 0 : 1;
}
