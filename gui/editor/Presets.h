#pragma once
#include <QString>

// The preset commands of the main window's File menu (handlers in
// editor/Presets.cpp): "Save Preset" and "Load Preset".

// SettingsFolder/Preset, where the file dialogs start.
QString PresetFolder();

// Creates PresetFolder, asks for a file name and writes the text there as a
// preset file.  Shows the outcome; a cancelled dialog does nothing.
void SavePresetText(const QString& text);
// Asks for a preset file and returns its twenty lines joined with CR LF, or
// an empty text when the dialog was cancelled or the file was refused (the
// reason has been shown then).
QString OpenPresetText();
