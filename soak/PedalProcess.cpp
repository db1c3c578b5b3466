/*
 * Runs the virtual pedal as a child process. start launches it, stores its pid in the shared
 * runningPid and reads standard output up to the first full line, which must be a /dev/ path; stop
 * asks it to end, kills it if needed and classifies how it ended. Standard error builds up in one
 * buffer across start, stop and errorOutput, and the close after each stop lets the same object
 * start again.
 */
#include "PedalProcess.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QElapsedTimer>

std::atomic<qint64> PedalProcess::runningPid{0};

PedalProcess::~PedalProcess()
{
    stop(5000);
}

QString PedalProcess::start(const QStringList& arguments, int limitMs)
{
    args = arguments;
    stderrText.clear();
    process.setProgram(program);
    process.setArguments(arguments);
    // Runs in the child before exec: the kernel sends it SIGKILL once its parent dies.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start();
    // Set before the wait, so stop still reaps a process that never reported as started.
    started = true;
    if (!process.waitForStarted(limitMs)) return {};
    runningPid = process.processId();
    QElapsedTimer clock;
    clock.start();
    QByteArray firstLine;
    // Polls in 50 ms slices, adding output as it comes, until a newline arrives, the limit passes
    // or the process ends.
    while (!firstLine.contains('\n') && clock.elapsed() < limitMs && process.state() == QProcess::Running) {
        process.waitForReadyRead(50);
        firstLine += process.readAllStandardOutput();
    }
    stderrText += process.readAllStandardError();
    const QString path = QString::fromLocal8Bit(firstLine.left(firstLine.indexOf('\n')).trimmed());
    // A first line that does not start with /dev/, or no output at all, gives an empty path.
    return path.startsWith("/dev/") ? path : QString();
}

PedalProcess::Ending PedalProcess::stop(int limitMs)
{
    if (!started) return Ending::NotStarted;
    started = false;
    Ending ending = Ending::Clean;
    if (process.state() == QProcess::NotRunning) {
        // Nobody asked it to end: it died, or ended on its own.
        ending = process.exitStatus() == QProcess::CrashExit ? Ending::Crashed : Ending::Failed;
    } else {
        process.terminate();
        // A program still running after the limit is killed and counted as Failed, even though the
        // kill ended it.
        if (!process.waitForFinished(limitMs)) {
            process.kill();
            process.waitForFinished(limitMs);
            ending = Ending::Failed;
        } else if (process.exitStatus() == QProcess::CrashExit) {
            ending = Ending::Crashed;
        } else if (process.exitCode() != 0) {
            ending = Ending::Failed;
        }
    }
    stderrText += process.readAllStandardError();
    process.readAllStandardOutput();
    runningPid = 0;
    // A fresh QProcess state for the next start.
    process.close();
    return ending;
}

QString PedalProcess::errorOutput()
{
    if (process.state() != QProcess::NotRunning) stderrText += process.readAllStandardError();
    return QString::fromLocal8Bit(stderrText).trimmed();
}
