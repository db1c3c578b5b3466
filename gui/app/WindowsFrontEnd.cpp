/*
 * Carries out the FrontEnd calls on the windows. Each call writes what the core reports into the
 * main window's labels, effect list, menus and buttons, or into the effect settings window. Every
 * call reaches the windows through the globals formMain and formFXsettings. When a window is
 * absent, the call does nothing, falls back to the FrontEnd base, or returns an empty value or
 * zero, so the core can call in before the windows exist or after they are gone. The edit history
 * is cleared on link, on unlink and when reported values are applied.
 */
#include "app/WindowsFrontEnd.h"

#include <QApplication>
#include <QSignalBlocker>

#include "protocol/MainState.h"
#include "app/main.h"
#include "editor/EditHistory.h"
#include "editor/FXsettings.h"
#include "protocol/PedalSettings.h"
#include "settings/FunctionsUnit.h"
#include "usb/Link.h"

// With no main window, the base class's answer is returned, so a caller still gets a name.
QString WindowsFrontEnd::deviceName()
{
    return formMain ? formMain->lblDeviceName->text() : FrontEnd::deviceName();
}

void WindowsFrontEnd::showDeviceName(const QString& text)
{
    if (formMain) formMain->lblDeviceName->setText(text);
}

void WindowsFrontEnd::serialNumberListed(const QString& serial)
{
    // Appends to the item's current text rather than replacing it. The item is built as "Device
    // Serial: ", so one call gives that prefix followed by the serial, and a second call appends
    // another serial after the first.
    if (formMain) formMain->menuSerialNumber->setText(formMain->menuSerialNumber->text() + serial);
}

void WindowsFrontEnd::linkedCommands()
{
    if (!formMain) return;
    // Cleared only when the main window exists here, whereas unlinkedCommands clears before its
    // null check.
    ClearEditHistory();  // a new link: the edits were another state's
    TformMain& f = *formMain;
    f.ClearStatus();
    f.menuFirmwareUpgradeMode->setEnabled(true);
    f.chkFirmwareUpgradeMode->setEnabled(false);
    f.menuScan->setEnabled(false);
    f.menuConnect->setEnabled(false);
    f.menuDisconnect->setEnabled(true);
    // EnableUSBobjects keeps the pedal commands off while the link is set
    // for the bootloader.
    f.menuEraseSettings->setEnabled(!LinkSetForBootloader());
    f.EnableUSBobjects(true);
}

void WindowsFrontEnd::unlinkedCommands()
{
    // Runs before the null check, so the history goes even when the main window is gone.
    ClearEditHistory();
    if (!formMain) return;
    TformMain& f = *formMain;
    f.menuScan->setEnabled(true);
    f.menuConnect->setEnabled(true);
    f.menuDisconnect->setEnabled(false);
    // Only these six buttons and the menus below are disabled. lstEffects stays enabled, so an
    // entry can still be clicked while unlinked, and effetto_cliccato then opens the effect window
    // without a pedal.
    for (QWidget* w : {static_cast<QWidget*>(f.btnUpload), static_cast<QWidget*>(f.btnRequest),
                       static_cast<QWidget*>(f.btnAssign), static_cast<QWidget*>(f.btnSaveParameters),
                       static_cast<QWidget*>(f.btnSetFootswitchMode), static_cast<QWidget*>(f.btnSetTuning)})
        w->setEnabled(false);
    f.menuMIDI->setEnabled(false);
    f.menuUploadTuningsData->setEnabled(false);
    if (formFXsettings) formFXsettings->SetEffectControlsEnabled(false);
    f.menuEraseSettings->setEnabled(false);
    f.menuLoadPreset->setEnabled(false);
    f.menuSavePreset->setEnabled(false);
    f.menuLoadAlgorithmFromFile->setEnabled(false);
    f.menuInstrumentRange->setEnabled(false);
    f.menuRangeLimit->setEnabled(false);
    // The mode item mirrors the core's flag. With upgrade mode still on, the start item keeps
    // whatever state it had.
    f.menuFirmwareUpgradeMode->setChecked(mainState.FirmwareUpgradeMode);
    if (!mainState.FirmwareUpgradeMode) f.menuStartFirmwareUpgrade->setEnabled(false);
}

void WindowsFrontEnd::pedalCommandsEnabled(bool on)
{
    if (formMain) formMain->EnableUSBobjects(on);
}

void WindowsFrontEnd::deviceButtonsEnabled(bool on)
{
    // Goes through EnableDeviceButtons, which checks formMain itself and leaves "Upload Selected"
    // untouched.
    EnableDeviceButtons(on);
}

void WindowsFrontEnd::bootloaderGreeted()
{
    if (!formMain) return;
    // In the bootloader, the start item is switched on while Request and Upload are switched off.
    formMain->menuStartFirmwareUpgrade->setEnabled(true);
    formMain->btnRequest->setEnabled(false);
    formMain->btnUpload->setEnabled(false);
}

void WindowsFrontEnd::showFirmwareVersion(const QString& labelText)
{
    if (formMain) formMain->lblFirmwareVersion->setText(labelText);
}

void WindowsFrontEnd::showAlgorithmVersion(const QString& labelText)
{
    if (formMain) formMain->lblAlgorithmVersion->setText(labelText);
}

void WindowsFrontEnd::effectListFilled(const QStringList& lines)
{
    if (formMain)
        for (const QString& line : lines) formMain->lstEffects->addItem(line);
}

int WindowsFrontEnd::effectCount()
{
    return formMain ? formMain->lstEffects->count() : 0;
}

QString WindowsFrontEnd::effectEntry(int row)
{
    // A row outside the list gives a null item, so an empty string is returned instead of
    // dereferencing it.
    if (!formMain || !formMain->lstEffects->item(row)) return {};
    return formMain->lstEffects->item(row)->text();
}

void WindowsFrontEnd::selectEffectRow(int row)
{
    if (formMain) formMain->lstEffects->setCurrentRow(row);
}

void WindowsFrontEnd::showEffectView()
{
    // Showing the window loads the effect's parameter addresses.
    if (formMain && formFXsettings) formMain->OpenEffectWindow();
}

void WindowsFrontEnd::effectViewFollows()
{
    // Only the title changes; whether the window is shown stays as it was.
    if (formFXsettings) formFXsettings->setWindowTitle(formFXsettings->effectName());
}

void WindowsFrontEnd::closeEffectView()
{
    if (formFXsettings && formFXsettings->isVisible()) formFXsettings->close();
}

bool WindowsFrontEnd::effectViewShown()
{
    return formFXsettings && formFXsettings->isVisible();
}

void WindowsFrontEnd::reportedValuesApplied()
{
    ClearEditHistory();  // the pedal's own values now
    // The history is emptied before the controls are refreshed to the reported values.
    if (formFXsettings) formFXsettings->RefreshEffectControls(false);
}

void WindowsFrontEnd::footswitchModeReported(const FootswitchPresses& presses)
{
    if (formFXsettings) formFXsettings->ShowFootswitchMode(presses);
}

void WindowsFrontEnd::tuningReported(int tuningItem, int semitoneItem)
{
    if (formFXsettings) formFXsettings->ShowTuning(tuningItem, semitoneItem);
}

void WindowsFrontEnd::assignmentsReported(const ReportedAssignments& reported)
{
    if (formFXsettings) formFXsettings->ShowAssignments(reported);
}

void WindowsFrontEnd::bypassReported(bool on)
{
    // Here the switch emits its toggled signals as usual. bypassSet below blocks them, so handlers
    // connected to swtBypass do not run for a value the core set itself.
    if (formFXsettings) formFXsettings->swtBypass->setChecked(on);
}

void WindowsFrontEnd::bypassSet(bool on)
{
    if (!formFXsettings) return;
    const QSignalBlocker quiet(formFXsettings->swtBypass);
    formFXsettings->swtBypass->setChecked(on);
}

void WindowsFrontEnd::bypassStoringReported(bool store)
{
    if (!formMain) return;
    // The two items receive opposite values, so exactly one of them carries the check mark.
    formMain->menuDoNotStoreBypassStatus->setChecked(!store);
    formMain->menuStoreBypassStatus->setChecked(store);
}

void WindowsFrontEnd::instrumentRangeReported(bool standard)
{
    // Passed as opposites, so exactly one of the two range marks is set.
    if (formMain) formMain->showInstrumentMarks(standard, !standard);
}

void WindowsFrontEnd::midiChannelReported(int item)
{
    if (!formMain) return;
    // All items are unchecked first. An item outside 0 to size-1 (for example -1, or 17 with the
    // 17 items) then leaves none checked.
    for (QAction* channel : formMain->MidiChannelItems) channel->setChecked(false);
    if (item >= 0 && item < formMain->MidiChannelItems.size()) formMain->MidiChannelItems[item]->setChecked(true);
}

void WindowsFrontEnd::preferencesRead()
{
    if (!formMain) return;
    // Both check marks follow the values ReadPreferences has just loaded.
    formMain->menuShowUpdateMsg->setChecked(ShowMessageVersionAtStartup);
    formMain->menuReportUSBErrors->setChecked(mainState.ReportUSBErrors);
}

QString WindowsFrontEnd::status()
{
    return formMain ? formMain->lblStatus->text() : FrontEnd::status();
}

void WindowsFrontEnd::showStatus(const QString& text)
{
    if (formMain) formMain->lblStatus->setText(text);
}

void WindowsFrontEnd::busy(bool on)
{
    // The override cursor needs a QApplication; with only a QCoreApplication, or none, the call
    // changes nothing. Calls must come in on/off pairs, because Qt stacks override cursors and
    // each restore pops one.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (on)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}
