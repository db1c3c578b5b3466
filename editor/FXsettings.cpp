/*
 * Builds the effect settings window as a fixed-size top-level window and points the global
 * formFXsettings at it, with the console hotkey installed.
 */
#include "editor/FXsettings.h"

#include "console/ConsoleHotkey.h"

TformFXsettings* formFXsettings = nullptr;

TformFXsettings::TformFXsettings(QWidget* parent) : QWidget(parent, Qt::Window)
{
    formFXsettings = this;
    setObjectName("formFXsettings");
    setWindowTitle("Form1");
    setFixedSize(440, 447);
    move(75, 25);
    InstallConsoleHotkey(this);
}

TformFXsettings::~TformFXsettings()
{
    // Cleared only while it still names this window, so a newer instance's registration survives.
    if (formFXsettings == this)
        formFXsettings = nullptr;
}

void TformFXsettings::SetEffectControlsEnabled(bool status)
{
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setEnabled(status);
}

QString TformFXsettings::effectName() const { return windowTitle(); }
