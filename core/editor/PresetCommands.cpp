/*
 * Carries out the window-free side of the preset commands: it creates the preset folder, takes the
 * file dialogs' choices, logs loaded presets and writes preset values to the pedal. Saving and
 * opening both make sure PresetFolder exists first, then pass the chosen path to the preset file
 * functions and show the outcome. WritePresetValues and BackUpParameters share the
 * effectParameters() store: the first updates it after each write, the second reads it into a
 * timestamped backup file. After each backup, the Backups folder is pruned to the newest
 * BackupsKept editor backups.
 */
#include "editor/PresetCommands.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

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

// Both the save and open paths call this first, so a dialog never opens on a folder that could not
// be created; the reason for the failure is shown to the user.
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
    // A relative choice is resolved against the preset folder, as on saving; an absolute path is
    // kept as it is.
    const QString path = QDir(PresetFolder()).absoluteFilePath(chosen);
    const PresetParse preset = ReadPresetFile(path);
    if (!preset.values) {
        // Nothing of a file that is not a whole preset is used.
        platform::ShowMessage("Error loading file: " + path + ": " + preset.problem);
        return {};
    }
    platform::ShowMessage("File loaded successfully: " + path);
    // Only the twenty validated lines are returned, each ending in CR LF, so the text ends with a
    // line break; any lines after the twentieth are not included.
    return preset.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void LogLoadedPreset(const QStringList& lines)
{
    // Stops after seventeen labels or at the end of the lines, whichever comes first; the last
    // three parameters (noise gate status, threshold, attack) are never logged.
    for (int k = 0; k < int(std::size(LoadLogLabels)) && k < lines.size(); ++k)
        ConsolePrint(QString::fromLatin1(LoadLogLabels[k]) + lines[k]);
}

bool WritePresetValues(const PresetValues& values)
{
    for (int k = 0; k < ParameterCount; ++k) {
        // Stops at the first write that fails, so later parameters keep their old values. The
        // stored value is the reported form: a Low Pass step number stays a step number, even
        // though its dial value is what was sent.
        if (!SendParameterValue(WritableValueOf(k, values[size_t(k)]), k)) return false;
        effectParameters().setValue(k, values[size_t(k)]);
    }
    return true;
}

QString BackupFolder()
{
    return QDir(PresetFolder()).filePath(QStringLiteral("Backups"));
}

namespace {

// Only the editor's own backups are ever removed.
const QRegularExpression BackupName(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d-\d\d-\d\d before .+\.txt$)"));

void pruneBackups()
{
    QDir folder(BackupFolder());
    QStringList names;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        if (BackupName.match(name).hasMatch()) names << name;
    // The names sort by time: the oldest first.
    for (qsizetype i = 0; i + BackupsKept < names.size(); ++i) {
        // Only names matching BackupName are counted. With 53 matches and BackupsKept 50, i runs
        // from 0 to 2, so the three oldest are removed. A removal that fails is not retried or
        // reported.
        if (folder.remove(names[i]))
            ConsolePrint("backup removed (only the newest " + QString::number(BackupsKept) + " are kept): " + names[i]);
    }
}

}  // namespace

QString BackUpParameters(const QString& operation)
{
    QString reason;
    if (!CreateFolderPath(BackupFolder(), &reason)) {
        ConsolePrint("backup before " + operation + " not written: " + reason);
        return {};
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    // The timestamp has whole seconds, so a second backup within the same second would collide;
    // the loop below tries " (2)", " (3)" and so on until the name is unused.
    QString path = QDir(BackupFolder()).filePath(stamp + " before " + operation + ".txt");
    // Two backups within one second keep both.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(BackupFolder()).filePath(QStringLiteral("%1 before %2 (%3).txt").arg(stamp, operation).arg(n));
    // The snapshot is taken from the editor's held values, not read from the pedal, so it reflects
    // whatever the editor last stored or received.
    PresetValues values{};
    for (int k = 0; k < ParameterCount; ++k) values[size_t(k)] = effectParameters().value(k);
    if (const QString failed = WritePresetFile(path, PresetText(values)); !failed.isEmpty()) {
        ConsolePrint("backup before " + operation + " not written: " + failed);
        return {};
    }
    ConsolePrint("backup of the parameters before " + operation + ": " + path);
    // Pruning happens after the new file is written, so the new backup counts among the kept ones
    // and is never the file removed.
    pruneBackups();
    return path;
}
