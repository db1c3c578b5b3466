#pragma once
#include <QString>
#include <exception>
#include <utility>

// The application's general report of a failure raised inside an event
// handler: the failure's message in a message box with an OK button.
void ReportUncaughtError(const QString& message);

// Runs an event handler's work and reports a failure it raises with the
// general report.  Handlers catch their own failures this way: an exception
// must never unwind through Qt's frames (signal delivery, event dispatch),
// which are not written for it and leak or corrupt their state.  The step
// that failed ends the handler, as an uncaught error would.
template <typename Work>
void ReportHandlerErrors(Work&& work)
{
    try {
        std::forward<Work>(work)();
    } catch (const std::exception& e) {
        ReportUncaughtError(QString::fromUtf8(e.what()));
    }
}
