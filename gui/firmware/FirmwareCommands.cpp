#include "firmware/FirmwareCommands.h"

#include <QPointer>

#include "protocol/MainState.h"
#include "app/main.h"
#include "firmware/EepromService.h"
#include "console/PrintConsole.h"
#include "editor/FXsettings.h"
#include "editor/NoteTrackingFilter.h"
#include "firmware/BootloaderProtocol.h"
#include "firmware/BootloaderSession.h"
#include "firmware/EraseSettings.h"
#include "firmware/FirmwareUpgrade.h"
#include "platform/Dialogs.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "protocol/DeviceInfo.h"
#include "protocol/PeriodicRead.h"
#include "usb/D2XXUnit.h"
#include "usb/Link.h"

namespace {

bool refusedWhileBusy(const QString& what)
{
    if (!LinkBusy() && !(formFirmwareUpgrade && formFirmwareUpgrade->upgradeRunning())) return false;
    ConsolePrint(QStringLiteral("link busy: %1 refused while waiting for the pedal").arg(what));
    return true;
}

// The bootloader answered: the commands it cannot take go, the window opens.
void enterBootloaderLinked(bool enableMenu)
{
    formMain->menuStartFirmwareUpgrade->setEnabled(true);
    formMain->btnRequest->setEnabled(false);
    formMain->btnUpload->setEnabled(false);
    if (enableMenu) formMain->menuFirmwareUpgrade->setEnabled(true);
    formMain->StartFirmwareUpgrade();
}

void startFromLink()
{
    if (formMain) formMain->StartFirmwareUpgrade();
}

}  // namespace

void TformMain::menuFirmwareUpgradeModeClick()
{
    // The handler sets the mark itself (the menu's own toggle is undone
    // where the click is connected).
    const bool wasChecked = menuFirmwareUpgradeMode->isChecked();
    if (refusedWhileBusy(QStringLiteral("Upgrade Mode"))) {
        menuFirmwareUpgradeMode->setChecked(wasChecked);
        return;
    }
    if (wasChecked && BootloaderAnswered() && mainState.DeviceLinked) {
        // Leaving upgrade mode with the bootloader on the link is closing the
        // upgrade window: the firmware is started only when the flash holds a
        // whole one, otherwise the pedal stays in its bootloader.
        if (!formFirmwareUpgrade || !formFirmwareUpgrade->FormClose()) menuFirmwareUpgradeMode->setChecked(true);
        return;
    }
    if (wasChecked) {
        menuFirmwareUpgradeMode->setChecked(false);
        mainState.FirmwareUpgradeMode = false;
        // A link left on the bootloader's settings by a failed greeting
        // would garble every later message to the pedal's firmware.
        if (LinkParameters.Parity != 0) {
            SetLinkParameters(NormalLinkMode);
            if (mainState.DeviceLinked) {
                UsbSetBaudRate();
                UsbSetDataCharacteristics();
                StartPeriodicRead();
            }
        }
        return;
    }
    menuFirmwareUpgradeMode->setChecked(true);
    mainState.FirmwareUpgradeMode = true;
    switch (EnterBootloaderByMessage()) {
        case BootloaderEntry::Declined:
            menuFirmwareUpgradeMode->setChecked(false);
            return;
        case BootloaderEntry::Greeted:
            enterBootloaderLinked(true);
            return;
        case BootloaderEntry::Legacy:
        case BootloaderEntry::Refused:
        case BootloaderEntry::NoAnswer:
            return;
    }
}

void TformMain::StartFirmwareUpgrade()
{
    StopPeriodicRead();
    ShowDriverErrors = false;
    if (!formFirmwareUpgrade) return;
    const QRect frame = frameGeometry();
    formFirmwareUpgrade->move(frame.left(), frame.top() + frame.height());
    if (formFirmwareUpgrade->isVisible())
        formFirmwareUpgrade->FormShow();
    else
        formFirmwareUpgrade->show();
}

void TformMain::menuStartFirmwareUpgradeClick()
{
    StartFirmwareUpgrade();
}

void TformMain::menuEraseSettingsClick()
{
    if (refusedWhileBusy(QStringLiteral("Erase Settings"))) return;
    EraseSettings();
}

bool ProbeBootloaderAfterSilence()
{
    if (!formMain || !FindBootloaderAfterSilence()) return false;
    formMain->menuFirmwareUpgradeMode->setChecked(true);
    formMain->menuStartFirmwareUpgrade->setEnabled(true);
    if (!platform::AskYesNo(BootloaderRecoveryQuestion)) {
        ConsolePrint("The pedal stays in its bootloader: Start Firmware Upgrade upgrades it, Unlink leaves it");
        return true;
    }
    enterBootloaderLinked(false);
    return true;
}

namespace {
// With the pedal gone the window has nothing to upgrade; it goes without
// sending Go (hiding is not closing), and the next link that meets the
// bootloader brings it back.
void closeUpgradeWindowAtUnlink()
{
    if (formFirmwareUpgrade && !formFirmwareUpgrade->upgradeRunning()) formFirmwareUpgrade->hide();
}
}  // namespace

namespace {

// While the link is set for the bootloader every command that would send a
// pedal message is off, in every window.  Leaving the bootloader's settings
// on the same link puts the main and effect windows' commands back as they
// were (a report asked for afterwards applies its gates anew); after an
// unlink everything stays off until the next link.
struct SavedCommandStates {
    QList<QPair<QPointer<QWidget>, bool>> widgets;
    QList<QPair<QPointer<QAction>, bool>> actions;
    bool held = false;
};
SavedCommandStates savedCommands;

void saveCommandStates()
{
    savedCommands = {};
    savedCommands.held = true;
    TformMain& f = *formMain;
    for (QWidget* w : std::initializer_list<QWidget*>{f.btnUpload, f.btnSaveParameters, f.btnAssign,
                                                      f.btnSetFootswitchMode, f.btnSetTuning, f.btnRequest,
                                                      f.lstEffects, f.menuInstrumentRange, f.menuBypassStatus,
                                                      f.menuMIDI, f.menuRangeLimit})
        savedCommands.widgets.append({w, w->isEnabled()});
    for (QAction* a : {f.menuLoadPreset, f.menuSavePreset, f.menuLoadAlgorithmFromFile, f.menuUploadTuningsData,
                       f.menuEraseSettings})
        savedCommands.actions.append({a, a->isEnabled()});
    if (formFXsettings)
        for (QWidget* w : formFXsettings->findChildren<QWidget*>()) savedCommands.widgets.append({w, w->isEnabled()});
}

void restoreCommandStates()
{
    for (const auto& [w, on] : savedCommands.widgets)
        if (w) w->setEnabled(on);
    for (const auto& [a, on] : savedCommands.actions)
        if (a) a->setEnabled(on);
    savedCommands = {};
}

void followLinkMode()
{
    const bool bootloader = LinkSetForBootloader();
    if (formMain && bootloader) {
        if (!savedCommands.held) saveCommandStates();
        formMain->EnableUSBobjects(false);
        formMain->menuEraseSettings->setEnabled(false);
    } else if (formMain) {
        if (mainState.DeviceLinked && savedCommands.held) restoreCommandStates();
        savedCommands = {};
    }
    if (formNoteTrackingFilter) formNoteTrackingFilter->SetPedalControlsEnabled(!bootloader);
    if (formPrint) formPrint->SetPedalControlsEnabled(!bootloader);
}

}  // namespace

void InstallFirmwareUpgrade(TformMain* main)
{
    QObject::connect(main->menuFirmwareUpgradeMode, &QAction::triggered, main, [main](bool) {
        QAction* item = main->menuFirmwareUpgradeMode;
        item->setChecked(!item->isChecked());
        main->menuFirmwareUpgradeModeClick();
    });
    QObject::connect(main->menuStartFirmwareUpgrade, &QAction::triggered, main,
                     &TformMain::menuStartFirmwareUpgradeClick);
    QObject::connect(main->menuEraseSettings, &QAction::triggered, main, &TformMain::menuEraseSettingsClick);
    // A hook put in place before the windows (a test's) stays.
    if (!StartFirmwareUpgradeHook) StartFirmwareUpgradeHook = &startFromLink;
    if (!SilentPedalAtLinkHook) SilentPedalAtLinkHook = &ProbeBootloaderAfterSilence;
    if (!UnlinkedHook) UnlinkedHook = &closeUpgradeWindowAtUnlink;
    savedCommands = {};
    if (!LinkModeChangedHook) LinkModeChangedHook = &followLinkMode;
}
