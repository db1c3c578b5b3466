#include "editor/Presets.h"

#include <QDir>

#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "editor/EditHistory.h"
#include "editor/FXsettings.h"
#include "editor/PresetCommands.h"
#include "editor/PresetFile.h"
#include "platform/Dialogs.h"
#include "protocol/Communication.h"
#include "protocol/DeviceInfo.h"
#include "settings/FunctionsUnit.h"
#include "usb/Link.h"

void TformMain::menuSavePresetClick()
{
    if (RefusedOnBootloaderLink(QStringLiteral("Save Preset"))) return;
    ExchangeLock lock("Save Preset");
    if (!lock.acquired()) return;
    // The values the pedal holds now; a report that fails the version gates
    // leaves the editor's values as they are.  Like the report at link time
    // it runs as an intake of its own, not as a Request click.
    RequestDeviceInfo();
    if (!formFXsettings) return;
    PresetValues values{};
    for (int k = 0; k < ParameterCount; ++k) values[size_t(k)] = formFXsettings->parameters.value(k);
    SavePresetText(PresetText(values));
}

void TformMain::menuLoadPresetClick()
{
    if (RefusedOnBootloaderLink(QStringLiteral("Load Preset"))) return;
    ExchangeLock lock("Load Preset");
    if (!lock.acquired()) return;
    const QString text = OpenPresetText();
    if (text.isEmpty() || !formFXsettings) return;
    const PresetParse preset = ParsePresetBytes(text.toUtf8());
    if (!preset.values) return;  // OpenPresetText has checked it already
    LogLoadedPreset(preset.lines);
    PresetValues before{};
    for (int k = 0; k < ParameterCount; ++k) before[size_t(k)] = formFXsettings->parameters.value(k);
    formFXsettings->LoadParameterValues(*preset.values);
    // The whole preset is one edit: undoing it writes the values it replaced.
    formFXsettings->undoStack->push(new EditCommand(
        QStringLiteral("Load Preset"), [before] { if (formFXsettings) formFXsettings->LoadParameterValues(before); },
        [after = *preset.values] { if (formFXsettings) formFXsettings->LoadParameterValues(after); }));
}
