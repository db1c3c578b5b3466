#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The debug log every subsystem writes to.  Without a view the lines are
// kept here; the console window (or the command line's --verbose) installs
// itself as the view and takes them from then on.

// Adds a line to the log and, while ConsoleAutoScroll holds, scrolls the view to it.
void ConsolePrint(const QString& text);
// Adds a line without moving the view.
void ConsoleAppend(const QString& text);
// The whole log as text, one line per entry.
QString ConsoleText();
// The log lines; convenient in tests.
QStringList ConsoleLines();
// Empties the log kept while no view is installed (tests).
void ResetConsoleLog();

// Whether ConsolePrint scrolls to the end; true from the console's creation on.
extern bool ConsoleAutoScroll;

// Where the lines go: print takes each line and whether it scrolls; lines
// gives back what the view holds.  An empty view keeps the lines here.
struct ConsoleView {
    std::function<void(const QString& text, bool scroll)> print;
    std::function<QStringList()> lines;
};
void SetConsoleView(ConsoleView view);
