#include "editor/Presets.h"

#include <QDir>

#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "editor/FXsettings.h"
#include "editor/PresetFile.h"
#include "platform/Dialogs.h"
#include "protocol/Communication.h"
#include "protocol/DeviceInfo.h"
#include "settings/FunctionsUnit.h"
#include "usb/Link.h"

namespace {

const QString PresetFilter = QStringLiteral("Preset files (*.txt)");

// The seventeen labels logged on loading, lines 1 to 17.
const char* const LoadLogLabels[] = {
    "Dry: ",      "SubMix: ",          "Minus1oct: ",   "Minus2oct: ", "Wave: ",           "LowPass: ",
    "HighPass: ", "FirstHarmonic: ",   "Split: ",       "Range: ",     "input_level: ",    "Wave2_Pitch: ",
    "Clip: ",     "DominantNoteCut: ", "HighNoteCut: ", "DryHPF: ",    "Limit Range UP: ",
};

bool createPresetFolder()
{
    QString reason;
    if (CreateFolderPath(PresetFolder(), &reason)) return true;
    platform::ShowMessage("Error creating subfolder: " + reason);
    return false;
}

}  // namespace

QString PresetFolder()
{
    return QDir(SettingsFolder()).filePath(QStringLiteral("Preset"));
}

void SavePresetText(const QString& text)
{
    if (!createPresetFolder()) return;
    const QString chosen = platform::dialogs().saveFile("Save Preset File", PresetFolder(), PresetFilter, "txt");
    if (chosen.isEmpty()) return;
    // A bare name typed into the dialog belongs in the folder it showed.
    const QString path = PresetFileName(QDir(PresetFolder()).absoluteFilePath(chosen));
    const QString failure = WritePresetFile(path, text);
    if (failure.isEmpty())
        platform::ShowMessage("File saved successfully: " + path);
    else
        platform::ShowMessage("Error saving file: " + path + ": " + failure);
}

QString OpenPresetText()
{
    if (!createPresetFolder()) return {};
    const QString chosen = platform::dialogs().openFile("Open Preset File", PresetFolder(), PresetFilter);
    if (chosen.isEmpty()) return {};
    const QString path = QDir(PresetFolder()).absoluteFilePath(chosen);
    const PresetParse preset = ReadPresetFile(path);
    if (!preset.values) {
        // Nothing of a file that is not a whole preset is used.
        platform::ShowMessage("Error loading file: " + path + ": " + preset.problem);
        return {};
    }
    platform::ShowMessage("File loaded successfully: " + path);
    return preset.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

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
    for (int k = 0; k < int(std::size(LoadLogLabels)); ++k)
        ConsolePrint(QString::fromLatin1(LoadLogLabels[k]) + preset.lines[k]);
    formFXsettings->LoadParameterValues(*preset.values);
}
