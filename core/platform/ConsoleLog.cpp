/*
 * Sends each log line to the installed view's print, or keeps it in a local list while the view
 * has no print. Reading the log asks the view's lines first.
 */
#include "platform/ConsoleLog.h"

bool ConsoleAutoScroll = true;

namespace {

ConsoleView& installedView()
{
    // A function-local static is built on first use, so logging from another static initialiser
    // still finds it.
    static ConsoleView view;
    return view;
}

// Lines logged while no view is installed.
QStringList& detachedLog()
{
    static QStringList lines;
    return lines;
}

void log(const QString& text, bool scroll)
{
    if (installedView().print)
        installedView().print(text, scroll);
    else
        detachedLog().append(text);
}

}  // namespace

void SetConsoleView(ConsoleView view)
{
    installedView() = std::move(view);
}

void ConsolePrint(const QString& text)
{
    log(text, ConsoleAutoScroll);
}

void ConsoleAppend(const QString& text)
{
    log(text, false);
}

QString ConsoleText()
{
    return ConsoleLines().join('\n');
}

QStringList ConsoleLines()
{
    // A view with print but no lines gives back only the lines kept before it took over.
    if (installedView().lines) return installedView().lines();
    return detachedLog();
}

void ResetConsoleLog()
{
    // Only the local list is emptied; a view's own lines stay as they are.
    detachedLog().clear();
}
