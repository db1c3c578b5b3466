#include "firmware/FirmwareCommands.h"

#include <QPointer>

#include "protocol/MainState.h"
#include "app/main.h"
#include "firmware/EepromService.h"
#include "console/PrintConsole.h"
#include "editor/FXsettings.h"
#include "editor/NoteTrackingFilter.h"
#include "firmware/BootloaderProtocol.h"
#include "firmware/FirmwareUpgrade.h"
#include "platform/Dialogs.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "protocol/DeviceInfo.h"
#include "protocol/PeriodicRead.h"
#include "usb/D2XXUnit.h"
#include "usb/Link.h"

const char* const EraseSettingsQuestion =
    "Are you sure you want to delete all settings?\r\n"
    "This action will delete the Brontle MK3 algorithm and any other settings like presets and assignments\r\n"
    "Erase settings is suggested in the following cases:\r\n"
    "- the pedal is unresponsive/freezed after updates\r\n"
    "- you want to switch to the Korbex MultiEfx\r\n"
    "If you proceed with erasing you can always restore algorithm by:\r\n"
    "- uploading the Brontle MK3 algorithm once again from \"Upload Selected\" button\r\n"
    "- click Request\r\n"
    "- set tuning and assignments as desired\r\n"
    "- click Save Parameters, Set Tuning, Assign";

namespace {

const QString BootloaderEntryMessage = QStringLiteral("7325397959298323");
const QString RecoveryQuestion = QStringLiteral(
    "The pedal is waiting in its bootloader; an earlier firmware upgrade did not finish. Upgrade its firmware now?");
// A silent pedal answers the probe within this long, or not at all.
constexpr int ProbeReplyLimitMs = 300;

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
    bool known = false;
    const int firmware = mainState.DeviceFirmwareVersion.toInt(&known);
    if (mainState.DeviceFirmwareVersion == "0" || !known || firmware < 9) {
        mainState.LegacyUpgradeMode = true;
        return;
    }
    SetPedalBypass(true);
    if (!platform::AskYesNo("Keep SHIFT button on the pedal pressed and click YES.")) {
        mainState.FirmwareUpgradeMode = false;
        menuFirmwareUpgradeMode->setChecked(false);
        return;
    }
    ExchangeLock lock(QStringLiteral("Upgrade Mode"));
    if (!lock.acquired()) return;
    SendHexMessage(BootloaderEntryMessage);
    platform::Sleep(200);
    mainState.FirmwareUpgradeMode = true;
    StopPeriodicRead();
    ApplyLinkParameters(BootloaderLinkMode);
    const QString reply = GreetBootloader(BootReplyLimitMs);
    ConsolePrint("received Byte from bootloader: " + reply);
    if (IsBootloaderGreeting(reply)) {
        platform::ShowMessage("Release SHIFT button and click OK.");
        enterBootloaderLinked(true);
    } else {
        platform::ShowMessage("Connection to bootloader failed");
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
    if (EepromServiceRefused(QStringLiteral("Erase Settings"))) {
        platform::ShowMessage(
            "The link is set for the pedal's bootloader (firmware upgrade). Erase the settings once the pedal runs its firmware again.");
        return;
    }
    // Held through the questions and pauses: nothing else reaches the pedal
    // until the command is over.
    ExchangeLock lock(QStringLiteral("Erase Settings"));
    if (!lock.acquired()) return;
    // Enter must never wipe a pedal.
    if (!platform::AskYesNo(QString::fromLatin1(EraseSettingsQuestion), platform::DefaultAnswer::No)) return;
    // An erase that did not go out must not be reported as done.
    if (!EraseEEPROM(QStringLiteral("50"))) return;
    PauseWithWindowAlive(4000, QStringLiteral("Erasing settings…"));
    if (!platform::AskYesNo("Memory has been erased, do you want to make a memory check now?")) return;
    ReadEEPROM(QStringLiteral("50"));
    // The next tick of the periodic read judges the dump.
}

bool ProbeBootloaderAfterSilence()
{
    if (!formMain || mainState.FirmwareUpgradeMode) return false;
    ConsolePrint("no report from the pedal: looking for its bootloader");
    mainState.FirmwareUpgradeMode = true;  // replies in the bootloader's form
    ApplyLinkParameters(BootloaderLinkMode);
    const QString reply = GreetBootloader(ProbeReplyLimitMs);
    ConsolePrint("bootloader probe: " + (reply.isEmpty() ? QStringLiteral("no reply") : reply));
    if (!IsBootloaderGreeting(reply)) {
        mainState.FirmwareUpgradeMode = false;
        ApplyLinkParameters(NormalLinkMode);
        return false;
    }
    // A bootloader: it runs no firmware, and whatever an earlier link showed
    // of one is gone.  The link stays set for it (no pedal command goes out)
    // whatever the answer to the question.
    StopPeriodicRead();
    mainState.DeviceFirmwareVersion = "0";
    mainState.DeviceAlgorithmVersion.clear();
    formMain->lblFirmwareVersion->setText("Device Firmware:");
    formMain->lblAlgorithmVersion->setText("Device Algorithm:");
    formMain->menuFirmwareUpgradeMode->setChecked(true);
    formMain->menuStartFirmwareUpgrade->setEnabled(true);
    if (!platform::AskYesNo(RecoveryQuestion)) {
        ConsolePrint("The pedal stays in its bootloader: Start Firmware Upgrade upgrades it, Unlink leaves it");
        return true;
    }
    enterBootloaderLinked(false);
    return true;
}

void ApplyLinkParameters(int mode)
{
    SetLinkParameters(mode);
    UsbSetBaudRate();
    UsbSetDataCharacteristics();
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
