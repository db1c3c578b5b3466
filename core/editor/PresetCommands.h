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
