#pragma once
#include <QApplication>

// The application object.  It catches a failure raised inside any event
// handler, shows its message in a message box and lets the editor go on.
class BrontleApplication : public QApplication {
public:
    BrontleApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows a failure that escaped an event handler; used by notify() and by
// handlers that run outside the event loop (tests call handlers directly).
void ReportUncaughtError(const QString& message);
