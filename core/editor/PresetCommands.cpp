#include "editor/PresetCommands.h"

#include <QDir>

#include "platform/ConsoleLog.h"
#include "editor/EffectEditor.h"
#include "platform/Dialogs.h"
#include "settings/FunctionsUnit.h"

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

void LogLoadedPreset(const QStringList& lines)
{
    for (int k = 0; k < int(std::size(LoadLogLabels)) && k < lines.size(); ++k)
        ConsolePrint(QString::fromLatin1(LoadLogLabels[k]) + lines[k]);
}

bool WritePresetValues(const PresetValues& values)
{
    for (int k = 0; k < ParameterCount; ++k) {
        if (!SendParameterValue(WritableValueOf(k, values[size_t(k)]), k)) return false;
        effectParameters().setValue(k, values[size_t(k)]);
    }
    return true;
}
