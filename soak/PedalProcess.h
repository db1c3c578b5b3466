#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <atomic>

// One brontle-virtual-pedal program serving its pseudo-terminal, started
// and stopped by the soak.  The program dies with the soak (a parent-death
// signal), so a soak that is killed leaves no pedal behind.
class PedalProcess {
public:
    explicit PedalProcess(QString program) : program(std::move(program)) {}
    ~PedalProcess();

    // Starts the program with `arguments` and waits for the terminal's path
    // (its first line of output); empty when none came within `limitMs`.
    QString start(const QStringList& arguments, int limitMs);

    // How the program ended when it was stopped.
    enum class Ending { Clean, Crashed, Failed, NotStarted };
    // Asks the program to end (SIGTERM) and waits for it; a program that
    // was already gone, died of a signal or exits with a code other than 0
    // did not end cleanly.
    Ending stop(int limitMs);

    // What the program wrote on stderr, for a failure's report.
    QString errorOutput();
    const QStringList& arguments() const { return args; }

    // Process id of the running program, for the hang watchdog (0: none).
    static std::atomic<qint64> runningPid;

private:
    QString program;
    QStringList args;
    QProcess process;
    QByteArray stderrText;
    bool started = false;
};
