#pragma once
#include <QString>
#include <QStringList>

#include "editor/PresetFile.h"

// The preset commands' work apart from any window: the preset folder, the
// file dialogs' sides of "Save Preset" and "Load Preset", the log of a
// loaded preset, and a preset's values written to the pedal.

// SettingsFolder/Preset, where the file dialogs start.
QString PresetFolder();

// Creates PresetFolder, asks for a file name and writes the text there as a
// preset file.  Shows the outcome; a cancelled dialog does nothing.
void SavePresetText(const QString& text);
// Asks for a preset file and returns its twenty lines joined with CR LF, or
// an empty text when the dialog was cancelled or the file was refused (the
// reason has been shown then).
QString OpenPresetText();

// The console lines of a loaded preset: the labels of lines 1 to 17, each
// followed by its line.
void LogLoadedPreset(const QStringList& lines);

// Writes every value of the preset to the pedal, parameter by parameter, and
// keeps it as the parameter's value.  Values go out as they stand, except the
// step numbers of Low Pass, High Pass and Range, which go out as the dial
// value of that step (WritableValueOf): the pedal takes dial values there.  False when a write did
// not go out (the values written before it stay written).
bool WritePresetValues(const PresetValues& values);

// Before a command that replaces what the pedal stores (Erase Settings, a
// firmware upgrade, an algorithm or tuning upload), the twenty values the
// editor holds are kept as a preset file in PresetFolder/Backups, named
// "YYYY-MM-DD HH-MM-SS before <operation>.txt", written whole or not at all.
// No question is asked; the path (or why it failed) goes to the console, and
// a failure stops nothing.  The newest BackupsKept files stay.  Returns the
// path, or empty when no backup was written.
constexpr int BackupsKept = 50;
QString BackupFolder();
QString BackUpParameters(const QString& operation);
