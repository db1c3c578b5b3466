/*
 * Implements the three test doubles; each one installs itself through its platform setter in its
 * constructor and clears that setter to null in its destructor. ScriptedDialogs logs every call
 * first and then answers from FIFO queues filled by answerYes, answerNo and answerFile.
 * VirtualTiming only moves an integer microsecond clock; pauseAlive and processEvents also run the
 * Qt event loop. TempEnvironment takes its documents folder from its own temporary directory.
 */
#include "Doubles.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

ScriptedDialogs::ScriptedDialogs() { platform::setDialogs(this); }
ScriptedDialogs::~ScriptedDialogs() { platform::setDialogs(nullptr); }

void ScriptedDialogs::message(const QString& text)
{
    // The text is recorded before the failure is reported, so a test can still inspect it.
    // onMessage runs whether or not messages are allowed.
    messages << text;
    if (!messagesAllowed)
        ADD_FAILURE() << "unexpected message box: " << text.toStdString();
    if (onMessage)
        onMessage(text);
}

bool ScriptedDialogs::question(const QString& text, platform::DefaultAnswer defaultAnswer)
{
    // The text and default are recorded before onQuestion runs, so the hook already sees this
    // question in the lists.
    questions << text;
    questionDefaults << defaultAnswer;
    if (onQuestion)
        onQuestion(text);
    // An empty queue is a non-fatal failure, and the question is answered as No.
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return false;
    }
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

QString ScriptedDialogs::openFile(const QString& title, const QString& folder, const QString& filter)
{
    // The fields are joined with '|', e.g. "open|Load|/tmp/x|*.bin". A queued empty path is
    // returned as an empty string.
    fileDialogs << QStringList{"open", title, folder, filter}.join('|');
    if (files.empty()) {
        ADD_FAILURE() << "unexpected open dialog: " << title.toStdString();
        return {};
    }
    const QString path = files.front();
    files.pop_front();
    return path;
}

QString ScriptedDialogs::saveFile(const QString& title, const QString& folder, const QString& filter,
                                  const QString& defaultSuffix)
{
    fileDialogs << QStringList{"save", title, folder, filter, defaultSuffix}.join('|');
    if (files.empty()) {
        ADD_FAILURE() << "unexpected save dialog: " << title.toStdString();
        return {};
    }
    const QString path = files.front();
    files.pop_front();
    return path;
}

void ScriptedDialogs::answerYes(int times)
{
    // A zero or negative count queues nothing.
    for (int i = 0; i < times; ++i)
        answers.push_back(true);
}

void ScriptedDialogs::answerNo(int times)
{
    for (int i = 0; i < times; ++i)
        answers.push_back(false);
}

void ScriptedDialogs::answerFile(const QString& path) { files.push_back(path); }

VirtualTiming::VirtualTiming() { platform::setTiming(this); }
VirtualTiming::~VirtualTiming() { platform::setTiming(nullptr); }

void VirtualTiming::sleep(int ms)
{
    sleeps << ms;
    // Zero and negative pauses are recorded but leave the clock alone; sleep(250) adds 250000 µs.
    if (ms > 0)
        now += qint64(ms) * 1000;
}

void VirtualTiming::pauseAlive(int ms)
{
    sleeps << ms;
    alivePauses << ms;
    if (ms <= 0) return;
    // The pause is split in two: half before the hook and the event round, the rest after it. ms=7
    // gives 3500 µs, then 3500 µs, so hooks see the clock at the midpoint and the total is
    // ms*1000.
    now += qint64(ms) * 500;
    if (duringAlivePause) duringAlivePause(ms);
    QCoreApplication::processEvents();
    now += qint64(ms) * 1000 - qint64(ms) * 500;
}

void VirtualTiming::processEvents()
{
    ++eventRounds;
    QCoreApplication::processEvents();
    // The clock moves after the events are handled, by eventStepUs (1000 µs unless a test changes
    // it).
    now += eventStepUs;
}

TempEnvironment::TempEnvironment()
{
    // This is copied once, so a test may point documents elsewhere without touching docs.
    documents = docs.path();
    platform::setEnvironment(this);
}
TempEnvironment::~TempEnvironment() { platform::setEnvironment(nullptr); }
