#pragma once
#include <Qt>
class QWidget;

// Ctrl+Shift+P (other modifiers may be held too) in `window` or any of its
// children shows the debug console and consumes the key.
void InstallConsoleHotkey(QWidget* window);
// The key test itself: P with both Ctrl and Shift held.
bool IsConsoleHotkey(int key, Qt::KeyboardModifiers modifiers);
