/*
 * Sets the application's names and window icon, and wraps every event delivery so that an
 * exception thrown by a handler goes to ReportUncaughtError instead of escaping the event loop.
 */
#include "app/Application.h"

#include "platform/ErrorReport.h"

#include <QIcon>
#include <exception>

BrontleApplication::BrontleApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName("Brontle Editor");
    setApplicationDisplayName("Brontle Editor");
    setOrganizationName("KAVRO");
    setWindowIcon(QIcon(QStringLiteral(":/res/icons/brontle.png")));
}

bool BrontleApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ReportUncaughtError(QString::fromUtf8(e.what()));
    } catch (...) {
        ReportUncaughtError(QStringLiteral("Unexpected error"));
    }
    // Reached only after a handler threw; the event then counts as not handled.
    return false;
}
