/*
 * Hands a handler failure's message to the Dialogs that is installed.
 */
#include "platform/ErrorReport.h"

#include "platform/Dialogs.h"

void ReportUncaughtError(const QString& message)
{
    platform::ShowMessage(message);
}
