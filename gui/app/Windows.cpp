#include "app/Windows.h"

#include "app/Accessibility.h"
#include "app/WindowsFrontEnd.h"

#include "app/main.h"
#include "console/PrintConsole.h"
#include "editor/FXsettings.h"
#include "editor/NoteTrackingFilter.h"
#include "firmware/FirmwareCommands.h"
#include "firmware/FirmwareUpgrade.h"
#include "protocol/DeviceInfo.h"
#include "update/NewVersionMsg.h"
#include "update/UpdateUpdaterUnit.h"

EditorWindows::EditorWindows() = default;

EditorWindows::~EditorWindows()
{
    // Reverse order of creation; the main window goes last.
    updateUpdater.reset();
    newVersionMsg.reset();
    noteTrackingFilter.reset();
    fxSettings.reset();
    print.reset();
    firmwareUpgrade.reset();
    main.reset();
}

std::unique_ptr<EditorWindows> CreateEditorWindows()
{
    auto windows = std::make_unique<EditorWindows>();
    // The windows show what the pedal's logic reports from their creation on
    // (with no main window left, it shows nothing).
    static WindowsFrontEnd windowsFrontEnd;
    setFrontEnd(&windowsFrontEnd);
    windows->main = std::make_unique<TformMain>();
    windows->main->FormCreate();
    windows->firmwareUpgrade = std::make_unique<TformFirmwareUpgrade>();
    InstallFirmwareUpgrade(windows->main.get());
    windows->print = std::make_unique<TformPrint>();
    windows->fxSettings = std::make_unique<TformFXsettings>();
    windows->noteTrackingFilter = std::make_unique<TformNoteTrackingFilter>();
    windows->newVersionMsg = std::make_unique<TformNewVersionMsg>();
    windows->updateUpdater = std::make_unique<TformUpdateUpdater>();
    // Names for the controls that carry no text of their own; every
    // window's Tab order follows its layout.
    const QHash<QString, QString> names{
        {"lstEffects", "Effect list"},
        {"cmbFirmwareChoose", "Firmware image"},
        {"cmbI2Caddr", "EEPROM address"},
        {"edtAddress", "Parameter address"},
        {"edtData", "Parameter value"},
        {"cmbNotePicker", "Note"},
        {"edtQ", "Filter Q"},
        {"edtBoost", "Filter boost (dB)"},
        {"Memo1", "Console log"},
        {"cmbVariableWavePitch", "1st Harmonic Pitch"},
        {"cmbGuitarTuning", "Instrument tuning"},
        {"cmbSemitonesVariation", "Semitones variation"},
        {"cmbAssignCtrlUNO", "Control I assignment"},
        {"cmbAssignCtrlDUE", "Control II assignment"},
        {"cmbAssignCtrlTRE", "Control III assignment"},
        {"cmbAssignCtrlQUATTRO", "Control IV assignment"},
        {"cmbAssignRemote", "Remote footswitch assignment"},
    };
    InstallAccessibleDials();
    for (QWidget* w : std::initializer_list<QWidget*>{windows->main.get(), windows->firmwareUpgrade.get(),
                                                      windows->print.get(), windows->fxSettings.get(),
                                                      windows->noteTrackingFilter.get(), windows->newVersionMsg.get(),
                                                      windows->updateUpdater.get()})
        MakeAccessible(w, names);
    // Closing the main window ends the run, whatever else is open; the other
    // windows never keep the program alive on their own.
    for (QWidget* w : std::initializer_list<QWidget*>{windows->firmwareUpgrade.get(), windows->print.get(),
                                                      windows->fxSettings.get(), windows->noteTrackingFilter.get(),
                                                      windows->newVersionMsg.get(), windows->updateUpdater.get()})
        w->setAttribute(Qt::WA_QuitOnClose, false);
    return windows;
}

std::unique_ptr<EditorWindows> StartEditorRun()
{
    auto windows = CreateEditorWindows();
    InstallDeviceInfoRequest();  // a link asks the pedal for its report
    windows->main->show();
    return windows;
}
