#include "editor/StoreParameters.h"

#include "platform/ConsoleLog.h"
#include "editor/EditorSend.h"
#include "editor/StoreSettings.h"
#include "platform/Dialogs.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "usb/Link.h"

StoreOutcome SaveParametersToPedal(const EffectParameters& parameters)
{
    if (RefusedOnBootloaderLink(QStringLiteral("Save Parameters"))) return StoreOutcome::Refused;
    ExchangeLock lock("Save Parameters");
    if (!lock.acquired()) return StoreOutcome::Refused;
    const QString text = StoreSettingsMessage(parameters);
    ConsolePrint("Store settings message (HEX): " + text);
    ConsolePrint(QString::number(text.size() / 2));
    if (!platform::AskYesNo("Save Parameters to pedal?")) return StoreOutcome::Declined;
    // A dial write the throttle sent while the question was open is already
    // out; the purge and the write follow each other with no event between.
    const bool sent = SendEditorMessage(text, true);
    platform::Sleep(100);
    return sent ? StoreOutcome::Stored : StoreOutcome::NotSent;
}
