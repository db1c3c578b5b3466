#pragma once
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/FrontEnd.h"
#include "platform/Dialogs.h"

// How brontle-cli talks to its user: the pedal logic's questions become
// prompts on a terminal (or are answered by --yes), its messages are kept
// for the one line that names a failure, and long steps show a progress bar
// on a terminal or plain step lines with --verbose.

struct CliOptions {
    bool json = false;
    bool yes = false;
    bool quiet = false;
    bool verbose = false;
};

// The questions and messages of the pedal logic.
class CliDialogs : public platform::Dialogs {
public:
    explicit CliDialogs(const CliOptions& options) : options(options) {}
    void message(const QString& text) override;
    bool question(const QString& text, platform::DefaultAnswer defaultAnswer) override;
    // The command line names its files; nothing asks for one.
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }

    QStringList messages;
    // Answers that the command's own options give (no prompt for them).
    std::function<std::optional<bool>(const QString& text)> preset;
    // A question came without a terminal and without --yes: answered No,
    // and the command ends with the usage exit code.
    QString unanswered;

private:
    const CliOptions& options;
};

// What the pedal logic shows: the effect list is kept (the default), the
// rest is not shown.
class CliFrontEnd : public FrontEnd {
public:
    void bootloaderGreeted() override { greeted = true; }
    bool greeted = false;
};

// Progress of one long step, on stderr.
class Progress {
public:
    Progress(const CliOptions& options, const QString& what, qint64 totalBytes);
    // `done` of `total` units, of which `bytes` bytes so far; `step` names the phase.
    void update(const QString& step, int done, int total, qint64 bytes);
    void finish();

private:
    const CliOptions& options;
    QString what;
    qint64 totalBytes;
    QString lastStep;
    bool bar;
    bool drawn = false;
    QElapsedTimer clock;
    qint64 lastDrawMs = -1000;
};

// True when stdin and stderr are terminals.
bool OnTerminal();
bool StderrIsTerminal();
// A line on stderr, and one on stdout.
void PrintError(const QString& text);
void PrintLine(const QString& text);
