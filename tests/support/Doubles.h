#pragma once
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/Timing.h"

#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <vector>
#include <functional>

// Scripted dialogs: every text shown is recorded; questions and file dialogs
// take their answers from queues.  A question or file dialog with no queued
// answer fails the current test, and so does a message box unless messages
// are expected (expectMessages()).
class ScriptedDialogs : public platform::Dialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void message(const QString& text) override;
    bool question(const QString& text, platform::DefaultAnswer defaultAnswer) override;
    QString openFile(const QString& title, const QString& folder, const QString& filter) override;
    QString saveFile(const QString& title, const QString& folder, const QString& filter,
                     const QString& defaultSuffix) override;

    // Let message boxes appear without failing the test.
    void expectMessages(bool allowed = true) { messagesAllowed = allowed; }
    void answerYes(int times = 1);
    void answerNo(int times = 1);
    void answerFile(const QString& path);  // next open or save dialog; empty = cancel

    // Called when a message box appears, after recording it (tests may act
    // while the "box" is open, as a user could).
    std::function<void(const QString&)> onMessage;
    // Called when a question appears, before it is answered (a timer that
    // fires while the box is open).
    std::function<void(const QString&)> onQuestion;

    QStringList messages;   // texts of message boxes, in order
    QStringList questions;  // texts of Yes/No questions, in order
    QList<platform::DefaultAnswer> questionDefaults;  // the answer Enter gave, one per question
    QStringList fileDialogs;  // "open|title|folder|filter" or "save|..."

private:
    bool messagesAllowed = false;
    std::deque<bool> answers;
    std::deque<QString> files;
};

// Pause and event seam on a virtual clock: sleep() advances the clock at
// once; processEvents() handles pending events and advances it by one
// millisecond, so that bounded waits end without real time passing.
class VirtualTiming : public platform::Timing {
public:
    VirtualTiming();
    ~VirtualTiming() override;
    void sleep(int ms) override;
    void processEvents() override;
    qint64 nowUs() override { return now; }
    // Recorded among the pauses (and apart, as one the window lives
    // through); the window handles its events once, in the middle of it.
    void pauseAlive(int ms) override;
    void advanceMs(qint64 ms) { now += ms * 1000; }

    qint64 now = 1'000'000;
    QList<int> sleeps;  // every pause asked for, in ms
    QList<int> alivePauses;  // the pauses among them that kept the window alive
    // Called in the middle of a pause that keeps the window alive (a user
    // acting meanwhile).
    std::function<void(int ms)> duringAlivePause;
    int eventRounds = 0;
    qint64 eventStepUs = 1000;
};

// A temporary documents folder, temporary folder and program folder; web
// addresses and elevated starts are recorded, not carried out.
class TempEnvironment : public platform::Environment {
public:
    TempEnvironment();
    ~TempEnvironment() override;
    QString documentsFolder() override { return documents; }
    QString tempFolder() override { return temp.path(); }
    bool openUrl(const QString& url) override
    {
        openedUrls << url;
        return true;
    }
    QString startElevated(const QString& program, const QString& parameterLine) override
    {
        started.push_back({program, parameterLine});
        if (onStart)
            onStart(program, parameterLine);
        return startFailure;
    }
    bool makersUpdaterRuns() override { return updaterRuns; }
    QString programFile() override { return program.filePath("brontle-editor"); }
    QString programFolder() const { return program.path(); }

    struct Start {
        QString program;
        QString parameterLine;
    };

    QTemporaryDir docs;
    QTemporaryDir temp;
    QTemporaryDir program;
    QString documents;
    QStringList openedUrls;
    std::vector<Start> started;
    QString startFailure;  // what an elevated start reports; empty: it started
    // The designed flow (the maker's updater runs here) unless a test says otherwise.
    bool updaterRuns = true;
    // Called at every elevated start (a test may look at the files then).
    std::function<void(const QString& program, const QString& parameterLine)> onStart;
};
