#pragma once
// The preset commands of the main window's File menu (handlers in
// editor/Presets.cpp): "Save Preset" and "Load Preset".  The folder, the
// file dialogs' sides and the log of a loaded preset are the core's.
#include "editor/PresetCommands.h"
