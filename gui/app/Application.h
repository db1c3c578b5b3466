#pragma once
#include <QApplication>

#include "platform/ErrorReport.h"

// The application object.  Handlers report their own failures
// (ReportHandlerErrors); as the last resort it catches a failure that still
// escapes one, shows its message in a message box and lets the editor go on.
class BrontleApplication : public QApplication {
public:
    BrontleApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
