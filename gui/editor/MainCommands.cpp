// The main window's commands of live editing: assignments, footswitch mode,
// tuning, the pedal's report and the Settings menu items.
#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "editor/EditorSend.h"
#include "editor/FXsettings.h"
#include "editor/Tuning.h"
#include "platform/Dialogs.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "usb/Link.h"

// Wires the four live-editing buttons and the six Settings menu items to their handlers.
void TformMain::ConnectLiveEditingCommands()
{
    connect(btnRequest, &QPushButton::clicked, this, &TformMain::btnRequestClick);
    connect(btnAssign, &QPushButton::clicked, this, &TformMain::btnAssignClick);
    connect(btnSetFootswitchMode, &QPushButton::clicked, this, &TformMain::btnSetFootswitchModeClick);
    connect(btnSetTuning, &QPushButton::clicked, this, &TformMain::btnSetTuningClick);

    // The six menu items are made checkable, so each can show a mark beside it.
    for (QAction* item : {menuStoreBypassStatus, menuDoNotStoreBypassStatus, menuStandard, menuLow, menuRangeLimitON,
                          menuRangeLimitOFF})
        item->setCheckable(true);
    connect(menuStoreBypassStatus, &QAction::triggered, this, &TformMain::menuStoreBypassStatusClick);
    connect(menuDoNotStoreBypassStatus, &QAction::triggered, this, &TformMain::menuDoNotStoreBypassStatusClick);
    connect(menuStandard, &QAction::triggered, this, &TformMain::menuStandardClick);
    connect(menuLow, &QAction::triggered, this, &TformMain::menuLowClick);
    connect(menuRangeLimitON, &QAction::triggered, this, &TformMain::menuRangeLimitONClick);
    connect(menuRangeLimitOFF, &QAction::triggered, this, &TformMain::menuRangeLimitOFFClick);
}

void TformMain::btnAssignClick()
{
    // Nothing happens without the effects window, or while the link is set for the bootloader.
    if (!formFXsettings || RefusedOnBootloaderLink(QStringLiteral("Assign"))) return;
    // The link is this command's from its question to its last byte: a dial
    // write due meanwhile waits for the next window.
    ExchangeLock lock("Assign");
    // If another exchange holds the link, the click does nothing.
    if (!lock.acquired()) return;
    const QString text = formFXsettings->BuildAssignMessage();
    // Answering No returns before anything is sent.
    if (!platform::AskYesNo("Upload Assignments?")) return;
    SendEditorMessage(text);
    // The button stays off across the 100 ms pause that follows the send.
    btnAssign->setEnabled(false);
    platform::Sleep(100);
    btnAssign->setEnabled(true);
}

void TformMain::btnSetFootswitchModeClick()
{
    // Unlike Assign and Set Tuning, this takes no exchange lock and asks no question; the message
    // is also printed to the console.
    if (!formFXsettings || RefusedOnBootloaderLink(QStringLiteral("Set Footswitch Mode"))) return;
    const QString text = formFXsettings->BuildFootswitchMessage();
    ConsolePrint(text);
    SendEditorMessage(text);
}

void TformMain::btnSetTuningClick()
{
    if (RefusedOnBootloaderLink(QStringLiteral("Set Tuning"))) return;
    ExchangeLock lock("Set Tuning");
    if (!lock.acquired()) return;
    // The message is built from the editor's current tuning and semitone variation.
    const QString text = ComposeTuningMessage(editorState.CurrentTuning, editorState.SemitoneVariation);
    ConsolePrint("Tuning Message: " + text);
    if (!platform::AskYesNo("Set new tuning?")) return;
    SendEditorMessage(text, true);
    // The pause runs while `lock` is still in scope.
    platform::Sleep(100);
}
