// The main window's "Save Parameters" button and the hidden "Enable All
// Parameters" toggle.
#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "editor/EditorSend.h"
#include "editor/FXsettings.h"
#include "editor/StoreParameters.h"
#include "platform/Dialogs.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "usb/Link.h"

void TformMain::btnSaveParametersClick()
{
    // Without the effects window the button does nothing.
    if (!formFXsettings) return;
    // Only Stored and NotSent change the status label; Refused and Declined leave it as it was.
    switch (SaveParametersToPedal(formFXsettings->parameters)) {
        case StoreOutcome::Stored:
            lblStatus->setText(QStringLiteral("Parameters stored in the pedal"));
            return;
        case StoreOutcome::NotSent:
            lblStatus->setText(QStringLiteral("Parameters not stored in the pedal"));
            return;
        case StoreOutcome::Refused:
        case StoreOutcome::Declined:
            return;
    }
}

void TformMain::OnClickEnableAllParameters()
{
    // The flag and its menu mark change even when the early return below leaves the dials
    // untouched.
    mainState.AllParametersEnabled = !mainState.AllParametersEnabled;
    menuEnableAllParameters->setChecked(mainState.AllParametersEnabled);
    // The bootloader on the link takes no parameter writes.
    if (!formFXsettings || LinkSetForBootloader()) return;
    TformFXsettings& fx = *formFXsettings;
    // These five dials follow the flag: turning it off disables Dry, Sub Mix, both octave dials
    // and Range.
    for (QWidget* dial : {fx.dialDry, fx.dialSubMix, fx.dialMinus1Oct, fx.dialMinus2Oct, fx.dialRange})
        dial->setEnabled(mainState.AllParametersEnabled);
    // These three are enabled whatever the flag.
    for (QWidget* dial : {fx.dialLowPass, fx.dialHighPass, fx.dial1stHarmonic}) dial->setEnabled(true);
}
