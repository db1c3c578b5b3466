/*
 * Sets the application's names, desktop entry and icon, installs the Qt dialogs and a URL opener
 * as the platform hooks, and wraps every event delivery so that an exception escaping a handler is
 * reported in a message box instead of ending the program.
 */
#include "app/Application.h"

#include "platform/Environment.h"
#include "platform/ErrorReport.h"
#include "platform/QtDialogs.h"

#include <QDesktopServices>
#include <QUrl>

#include <QIcon>
#include <exception>

BrontleApplication::BrontleApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName("Brontle Editor");
    setApplicationDisplayName("Brontle Editor");
    setOrganizationName("KAVRO");
    // Matches the installed desktop entry, so desktops show its name and icon
    // for the running windows.
    setDesktopFileName(QStringLiteral("com.kavro.BrontleEditor"));
    setWindowIcon(QIcon(QStringLiteral(":/res/icons/brontle.png")));
    platform::setRealDialogs(&platform::qtDialogs());
    platform::setUrlOpener([](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); });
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
    // Reached only after an exception; the event counts as not handled and the event loop goes on.
    return false;
}
