// The main window's "Save Parameters" button and the hidden "Enable All
// Parameters" toggle.
#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "editor/EditorSend.h"
#include "editor/FXsettings.h"
#include "editor/StoreSettings.h"
#include "platform/Dialogs.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "usb/Link.h"

void TformMain::btnSaveParametersClick()
{
    if (!formFXsettings || RefusedOnBootloaderLink(QStringLiteral("Save Parameters"))) return;
    ExchangeLock lock("Save Parameters");
    if (!lock.acquired()) return;
    const QString text = StoreSettingsMessage(formFXsettings->parameters);
    ConsolePrint("Store settings message (HEX): " + text);
    ConsolePrint(QString::number(text.size() / 2));
    if (!platform::AskYesNo("Save Parameters to pedal?")) return;
    // A dial write the throttle sent while the question was open is already
    // out; the purge and the write follow each other with no event between.
    const bool sent = SendEditorMessage(text, true);
    platform::Sleep(100);
    lblStatus->setText(sent ? QStringLiteral("Parameters stored in the pedal")
                            : QStringLiteral("Parameters not stored in the pedal"));
}

void TformMain::OnClickEnableAllParameters()
{
    mainState.AllParametersEnabled = !mainState.AllParametersEnabled;
    menuEnableAllParameters->setChecked(mainState.AllParametersEnabled);
    // The bootloader on the link takes no parameter writes.
    if (!formFXsettings || LinkSetForBootloader()) return;
    TformFXsettings& fx = *formFXsettings;
    for (QWidget* dial : {fx.dialDry, fx.dialSubMix, fx.dialMinus1Oct, fx.dialMinus2Oct, fx.dialRange})
        dial->setEnabled(mainState.AllParametersEnabled);
    for (QWidget* dial : {fx.dialLowPass, fx.dialHighPass, fx.dial1stHarmonic}) dial->setEnabled(true);
}
