/*
 * Builds the main window in code and runs its start-up sequence. The constructor registers the
 * window as the global formMain and lays out the menus and the fixed-size client area. It also
 * creates the read, upload-check and web-check timers and the network manager, and wires the
 * commands whose handlers are defined elsewhere. FormCreate must then run once for the start-up
 * steps: folders and preferences, device listing and link parameters, disabled commands, the
 * effect list, the version check, the look and MIDI menus, and the required versions. Later,
 * EnableUSBobjects, EnableDeviceButtons and OpenEffectWindow switch commands and place the effect
 * window as the link state changes.
 */
#include "app/main.h"

#include "protocol/MainState.h"
#include "console/ConsoleHotkey.h"
#include "console/PrintConsole.h"
#include "editor/FXsettings.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "protocol/DeviceInfo.h"
#include "protocol/PedalSettings.h"
#include "protocol/PeriodicRead.h"
#include "settings/FunctionsUnit.h"
#include "settings/Looks.h"
#include "update/VersionCheck.h"
#include "upload/EffectListView.h"
#include "usb/D2XXUnit.h"
#include "usb/Link.h"

#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor; code here checks it for null before using
// it.
TformMain* formMain = nullptr;

namespace {

// Items can start disabled or hidden; a hidden item stays in its menu and only needs setVisible to
// appear.
QAction* addItem(QMenu* menu, const QString& name, const QString& text, bool enabled = true, bool visible = true)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    action->setEnabled(enabled);
    action->setVisible(visible);
    return action;
}

QMenu* addMenu(QWidget* parent, const QString& name, const QString& text)
{
    // The menu is owned by parent and deleted with it; adding it to the bar or to a submenu is
    // left to the caller.
    auto* menu = new QMenu(text, parent);
    menu->setObjectName(name);
    return menu;
}

}  // namespace

TformMain::TformMain(QWidget* parent) : QMainWindow(parent)
{
    // Registered before anything else is built, so any code reached from the constructor that
    // reads formMain finds this window.
    formMain = this;
    setObjectName("formMain");
    setWindowTitle("Brontle Editor");
    // No maximize hint plus the fixed-size hint gives a window that only minimizes and closes.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    buildMenus();
    buildControls();
    ConnectLiveEditingCommands();

    Timer_USB_Read = new QTimer(this);
    Timer_USB_Read->setObjectName("Timer_USB_Read");
    // At 50 ms the pedal is read about 20 times a second once the timer runs; none of the three
    // timers is started here.
    Timer_USB_Read->setInterval(50);
    SetPeriodicReadTimer(Timer_USB_Read);
    UploadCheckTimer = new QTimer(this);
    UploadCheckTimer->setObjectName("UploadCheckTimer");
    UploadCheckTimer->setInterval(5000);
    TimerCheckWebVersion = new QTimer(this);
    TimerCheckWebVersion->setObjectName("TimerCheckWebVersion");
    // One second, which matches the "about a second" delay of the web version check in FormCreate.
    TimerCheckWebVersion->setInterval(1000);
    NetHTTPClient1 = new QNetworkAccessManager(this);
    NetHTTPClient1->setObjectName("NetHTTPClient1");

    // Scan, link, unlink and the periodic read are wired here; the other commands are wired by the
    // Connect functions below.
    connect(menuScan, &QAction::triggered, this, &TformMain::menuScanClick);
    connect(menuConnect, &QAction::triggered, this, &TformMain::ConnectOnClick);
    connect(menuDisconnect, &QAction::triggered, this, &TformMain::menuDisconnectClick);
    connect(Timer_USB_Read, &QTimer::timeout, this, &TformMain::Timer_USB_ReadTimer);
    ConnectStoreAndUploadCommands();
    ConnectUpdateCommands();

    move(37, 31);
    InstallConsoleHotkey(this);
}

TformMain::~TformMain()
{
    // Cleared only when this window is the registered one, so destroying another TformMain leaves
    // the pointer alone.
    if (formMain == this)
        formMain = nullptr;
}

void TformMain::buildMenus()
{
    MenuBar1 = new QMenuBar(this);
    MenuBar1->setObjectName("MenuBar1");
    setMenuBar(MenuBar1);

    menuFile = addMenu(this, "menuFile", "File");
    menuLoadPreset = addItem(menuFile, "menuLoadPreset", "Load Preset", false);
    menuSavePreset = addItem(menuFile, "menuSavePreset", "Save Preset", false);
    menuLoadIR = addItem(menuFile, "menuLoadIR", "Load IR", false, false);
    menuLoadAlgorithmFromFile = addItem(menuFile, "menuLoadAlgorithmFromFile", "Load Effect From File", false);
    MenuBar1->addMenu(menuFile);

    menuConnection = addMenu(this, "menuConnection", "Connection");
    menuScan = addItem(menuConnection, "menuScan", "Scan And Link");
    // Only "Scan And Link" is visible. "Unlink" starts disabled until linkedCommands enables it.
    menuConnect = addItem(menuConnection, "menuConnect", "Link", true, false);
    menuDisconnect = addItem(menuConnection, "menuDisconnect", "Unlink", false);
    MenuBar1->addMenu(menuConnection);

    menuSettings = addMenu(this, "menuSettings", "Settings");
    menuLiveEnable = addItem(menuSettings, "menuLiveEnable", "Alive Parameters!", true, false);
    menuLiveEnable->setCheckable(true);
    menuLook = addMenu(this, "menuLook", "Look");
    menuSettings->addMenu(menuLook);
    menuMIDI = addMenu(this, "menuMIDI", "MIDI");
    menuMIDIchannel = addMenu(this, "menuMIDIchannel", "Channel");
    menuMIDI->addMenu(menuMIDIchannel);
    menuSettings->addMenu(menuMIDI);
    menuEnableAllParameters = addItem(menuSettings, "menuEnableAllParameters", "Enable All Parameters", true, false);
    menuUploadTuningsData = addItem(menuSettings, "menuUploadTuningsData", "Upload Tuning Data");
    menuReportUSBErrors = addItem(menuSettings, "menuReportUSBErrors", "Report USB Errors");
    menuReportUSBErrors->setCheckable(true);
    // Starts checked; preferencesRead later sets it from mainState.ReportUSBErrors.
    menuReportUSBErrors->setChecked(true);
    menuInstrumentRange = addMenu(this, "menuInstrumentRange", "Instrument Range");
    menuStandard = addItem(menuInstrumentRange, "menuStandard", "Standard: Guitar or other instrument with similar range");
    menuLow = addItem(menuInstrumentRange, "menuLow", "Low: Bass Guitar, Baritone, tuned down guitar etc.");
    menuSettings->addMenu(menuInstrumentRange);
    // The pedal setting submenus start disabled, and EnableUSBobjects switches them on a link.
    menuInstrumentRange->setEnabled(false);
    menuBypassStatus = addMenu(this, "menuBypassStatus", "Bypass Status");
    menuStoreBypassStatus = addItem(menuBypassStatus, "menuStoreBypassStatus", "Store Bypass Status");
    menuStoreBypassStatus->setCheckable(true);
    menuDoNotStoreBypassStatus = addItem(menuBypassStatus, "menuDoNotStoreBypassStatus", "Do Not Store Bypass Status");
    menuDoNotStoreBypassStatus->setCheckable(true);
    // "Do Not Store" is the initial mark, the same state bypassStoringReported(false) gives.
    menuDoNotStoreBypassStatus->setChecked(true);
    menuSettings->addMenu(menuBypassStatus);
    menuBypassStatus->setEnabled(false);
    menuRangeLimit = addMenu(this, "menuRangeLimit", "Limit Range");
    menuRangeLimitOFF = addItem(menuRangeLimit, "menuRangeLimitOFF", "Range Limit OFF");
    menuRangeLimitON = addItem(menuRangeLimit, "menuRangeLimitON", "Range Limit ON");
    menuSettings->addMenu(menuRangeLimit);
    menuRangeLimit->setEnabled(false);
    // The range limit submenu is hidden through its menu action, though EnableUSBobjects still
    // toggles its enabled state.
    menuRangeLimit->menuAction()->setVisible(false);
    MenuBar1->addMenu(menuSettings);

    menuFirmwareUpgrade = addMenu(this, "menuFirmwareUpgrade", "Firmware Upgrade");
    menuFirmwareUpgradeMode = addItem(menuFirmwareUpgrade, "menuFirmwareUpgradeMode", "Upgrade Mode");
    menuFirmwareUpgradeMode->setCheckable(true);
    menuStartFirmwareUpgrade =
        addItem(menuFirmwareUpgrade, "menuStartFirmwareUpgrade", "Start Firmware Upgrade", false, false);
    menuEraseSettings = addItem(menuFirmwareUpgrade, "menuEraseSettings", "Erase Settings", false);
    MenuBar1->addMenu(menuFirmwareUpgrade);

    menuInfo = addMenu(this, "menuInfo", "Info");
    menuQuickStart = addItem(menuInfo, "menuQuickStart", "Quick Start", true, false);
    menuSupport = addItem(menuInfo, "menuSupport", "Support");
    // These disabled items serve as text lines. FormCreate appends the editor version to this one,
    // and serialNumberListed appends to the serial item.
    menuAppVersion = addItem(menuInfo, "menuAppVersion", "Editor Version: ", false);
    menuNewAppVersion = addItem(menuInfo, "menuNewAppVersion", "New version available:", false);
    menuUpdateNow = addItem(menuInfo, "menuUpdateNow", "Update Now", false);
    menuShowUpdateMsg = addItem(menuInfo, "menuShowUpdateMsg", "Show Update Message");
    menuShowUpdateMsg->setCheckable(true);
    menuSerialNumber = addItem(menuInfo, "menuSerialNumber", "Device Serial: ", false);
    MenuBar1->addMenu(menuInfo);

    connect(menuReportUSBErrors, &QAction::triggered, this, &TformMain::menuReportUSBErrorsClick);
}

void TformMain::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName("clientArea");
    // 356 by 228: labels are 234 wide at x 8, and the list starts at x 248 and ends at 348. Button
    // column 1, row 2 lands at (128, 188) and, at 32 high, ends at y 220, level with the list's
    // bottom (8 + 212).
    client->setFixedSize(356, 228);
    setCentralWidget(client);

    auto label = [client](const QString& name, const QString& text, int y) {
        auto* l = new QLabel(text, client);
        l->setObjectName(name);
        l->setGeometry(8, y, 234, 20);
        return l;
    };
    lblDeviceName = label("lblDeviceName", "No device found", 8);
    lblFirmwareVersion = label("lblFirmwareVersion", "Device Firmware:", 32);
    lblFirmwareVersion->setToolTip("Shows which firmware is currently installed on the pedal");
    lblAlgorithmVersion = label("lblAlgorithmVersion", "Device Algorithm:", 56);
    lblStatus = label("lblStatus", "Status: ", 80);
    // y 240 lies past the client area's height of 228, so this label is never seen.
    lblShowNewVersion = label("lblShowNewVersion", QString(), 240);  // below the visible area

    auto button = [client](const QString& name, const QString& text, int column, int row) {
        auto* b = new QPushButton(text, client);
        b->setObjectName(name);
        b->setGeometry(8 + column * 120, 112 + row * 38, 116, 32);
        QFont font = b->font();
        font.setPointSizeF(7.5);
        b->setFont(font);
        return b;
    };
    btnUpload = button("btnUpload", "Upload Selected", 0, 0);
    btnRequest = button("btnRequest", "Request", 1, 0);
    btnSaveParameters = button("btnSaveParameters", "Save Parameters", 0, 1);
    btnAssign = button("btnAssign", "Assign", 1, 1);
    btnSetFootswitchMode = button("btnSetFootswitchMode", "Set Footswitch Mode", 0, 2);
    btnSetTuning = button("btnSetTuning", "Set Tuning", 1, 2);

    lstEffects = new QListWidget(client);
    lstEffects->setObjectName("lstEffects");
    lstEffects->setGeometry(248, 8, 100, 212);
    lstEffects->setTextElideMode(Qt::ElideMiddle);
    QFont listFont = lstEffects->font();
    listFont.setPointSizeF(7.5);
    lstEffects->setFont(listFont);
    lstEffects->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window sees the list's key presses first, in eventFilter, before the list handles them.
    lstEffects->installEventFilter(this);
    // itemClicked is emitted for mouse clicks only, so moving the selection with the arrow keys
    // loads nothing.
    connect(lstEffects, &QListWidget::itemClicked, this, &TformMain::effetto_cliccato);

    chkFirmwareUpgradeMode = new QCheckBox("Firmware Upgrade Mode", client);
    chkFirmwareUpgradeMode->setObjectName("chkFirmwareUpgradeMode");
    chkFirmwareUpgradeMode->setVisible(false);
    btnGetFXInfo = new QPushButton("?", client);
    btnGetFXInfo->setObjectName("btnGetFXInfo");
    btnGetFXInfo->setVisible(false);

    // Fixes the window to its layout's size hint, and activate applies it at once.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
}

void TformMain::FormCreate()
{
    // 1-2: folders and preferences.  A documents folder that cannot be
    // written gives one box, naming the folder and the reason: the settings
    // folder and the files below it fail for the same reason.
    const bool folders =
        CreateMakerFolder(MakerFolderName) && CreateSettingsFolder(MakerFolderName, ProductFolderName);
    // The && stops at a failed maker folder, so no settings folder is attempted. ReadPreferences
    // is told whether both folders were made.
    ReadPreferences(folders);
    // 3-5: driver error switch, device listing, link parameters
    ShowDriverErrors = mainState.ReportUSBErrors;
    // Comes after the driver error switch takes the value just read from the preferences.
    ListDevices();
    SetLinkParameters(NormalLinkMode);
    // 6
    mainState.FirmwareUpgradeMode = false;
    // 7
    for (QWidget* w : {static_cast<QWidget*>(btnRequest), static_cast<QWidget*>(btnAssign),
                       static_cast<QWidget*>(btnSaveParameters), static_cast<QWidget*>(btnUpload),
                       static_cast<QWidget*>(btnSetFootswitchMode), static_cast<QWidget*>(btnSetTuning)})
        w->setEnabled(false);
    // Unlike EnableDeviceButtons, the start-up step disables "Upload Selected" as well.
    menuMIDI->setEnabled(false);
    menuUploadTuningsData->setEnabled(false);
    // 8: effect list
    lstEffects->clear();
    // The list is filled only when the "octave" lines load; otherwise it stays empty for step 13
    // to read.
    if (LoadResourceLines("octave"))
        FillEffectList();
    // 9: web version check, about a second from now
    PrepareWebVersionCheck();
    // 10: the item's own text ends in a blank, so two blanks precede the version
    currentAppVersion = GetAppVersion();
    menuAppVersion->setText(menuAppVersion->text() + " " + currentAppVersion);
    // 11
    BuildLookMenu();
    // The Look menu must exist before the stored look is applied.
    ApplyStoredLook();
    // 12: MIDI channel menu
    BuildMidiChannelMenu();
    // 13: required algorithm number from the effect list
    mainState.RequiredAlgorithmNumber = RequiredAlgorithmNumberOf(lstEffects);
    // 14
    mainState.RequiredFirmwareVersion = 14;
}

void TformMain::EnableUSBobjects(bool status)
{
    // While the link is set for the bootloader no pedal command may go out.
    if (LinkSetForBootloader()) status = false;
    // A link set for the bootloader overrides the argument, so a call with true still disables
    // everything below.
    btnUpload->setEnabled(status);
    btnSaveParameters->setEnabled(status);
    btnAssign->setEnabled(status);
    btnSetFootswitchMode->setEnabled(status);
    btnSetTuning->setEnabled(status);
    menuInstrumentRange->setEnabled(status);
    menuBypassStatus->setEnabled(status);
    btnRequest->setEnabled(status);
    menuLoadPreset->setEnabled(status);
    menuSavePreset->setEnabled(status);
    menuLoadAlgorithmFromFile->setEnabled(status);
    lstEffects->setEnabled(status);
    menuUploadTuningsData->setEnabled(status);
    menuMIDI->setEnabled(status);
    menuRangeLimit->setEnabled(status);
    // The effect window's controls follow only when that window exists.
    if (formFXsettings)
        formFXsettings->SetEffectControlsEnabled(status);
}

void TformMain::ClearStatus()
{
    lblStatus->setText("Status: ");
}

void EnableDeviceButtons(bool status)
{
    // Returns quietly when the main window is gone.
    if (!formMain)
        return;
    formMain->btnRequest->setEnabled(status);
    formMain->btnSaveParameters->setEnabled(status);
    formMain->btnAssign->setEnabled(status);
    formMain->btnSetFootswitchMode->setEnabled(status);
    formMain->btnSetTuning->setEnabled(status);
}

void TformMain::OpenEffectWindow()
{
    if (!formFXsettings)
        return;
    // An open window is closed and shown again, so it moves back beside the main window and gets
    // its title and enables refreshed. For example, a frame at left 37 and width 372 puts it at x
    // 409, level with the main window's top.
    if (formFXsettings->isVisible())
        formFXsettings->close();
    const QRect frame = frameGeometry();
    formFXsettings->move(frame.left() + frame.width(), frame.top());
    formFXsettings->show();
    formFXsettings->setWindowTitle(formFXsettings->effectName());
    // The effect controls are enabled only while a pedal is linked.
    formFXsettings->SetEffectControlsEnabled(mainState.DeviceLinked);
}

void TformMain::effetto_cliccato(QListWidgetItem* item)
{
    Q_UNUSED(item);
    // The handler's body runs inside ReportHandlerErrors.
    ReportHandlerErrors([this] {
        // Selecting the clicked entry's algorithm resource
        GetResourceFile();
        if (!mainState.DeviceLinked) {
            OpenEffectWindow();
            return;
        }
        // The pedal's algorithm text is read as a number. For example, "7" against a required 9
        // gives the message ending "Upload Brontle MK3 009", and the effect window stays shut.
        if (StrToInt(mainState.DeviceAlgorithmVersion) >= mainState.RequiredAlgorithmNumber) {
            OpenEffectWindow();
            return;
        }
        if (formFXsettings && formFXsettings->isVisible())
            formFXsettings->close();
        platform::ShowMessage("Upload the latest version of Brontle MK3 algorithm:\r\nUpload Brontle MK3 00" +
                              QString::number(mainState.RequiredAlgorithmNumber));
        // The five command buttons go off while "Upload Selected" stays on, so the newer algorithm
        // can still be uploaded.
        EnableDeviceButtons(false);
    });
}

bool TformMain::move_up_or_down(int key)
{
    const int index = lstEffects->currentRow();
    // At row 0, Up leaves the row as it is but still returns true, so the key is consumed; Down on
    // the last row behaves the same.
    if (key == Qt::Key_Up) {
        ConsolePrint("arrow up pressed");
        if (index > 0)
            lstEffects->setCurrentRow(index - 1);
        return true;
    }
    if (key == Qt::Key_Down) {
        ConsolePrint("arrow down pressed");
        if (index < lstEffects->count() - 1)
            lstEffects->setCurrentRow(index + 1);
        return true;
    }
    // Any other key returns false, so the list handles it normally.
    return false;
}

bool TformMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstEffects && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The handler moves the selection by one, whatever modifiers are
        // held; the list's own arrow handling would move it a second time,
        // so an arrow key stops here.
        return move_up_or_down(key->key());
    }
    // Other objects and event types go to the base class.
    return QMainWindow::eventFilter(watched, event);
}

void TformMain::menuReportUSBErrorsClick()
{
    // Nothing is written and mainState keeps its value when ReportUSBErrors.txt does not already
    // exist, even though the item's check mark has already toggled.
    const QString path = QDir(SettingsFolder()).filePath("ReportUSBErrors.txt");
    if (!QFileInfo::exists(path))
        return;
    const bool checked = menuReportUSBErrors->isChecked();
    mainState.ReportUSBErrors = checked;
    ReportHandlerErrors([&] { WriteSettingText(path, checked ? "YES" : "NO"); });
}

void TformMain::menuLookClickItem(QAction* sender)
{
    // An action not in LookMenuItems gives -1 and is ignored. The look's number is stored as text
    // in the style file.
    const int n = LookMenuItems.indexOf(sender);
    if (n < 0)
        return;
    ApplyLook(LookResourceName(n));
    ReportHandlerErrors([n] { WriteSettingText(StyleFilePath(), QString::number(n)); });
}

void TformMain::menuScanClick() { ScanAndLink(); }

void TformMain::ConnectOnClick() { Link(); }

// Link and Scan And Link both hand over to the link code; their results reach the windows through
// the front end calls.
void TformMain::Link() { LinkDevice(); }

void TformMain::menuDisconnectClick() { UnlinkDevice(); }

void TformMain::Timer_USB_ReadTimer() { PeriodicRead(); }

void TformMain::btnRequestClick()
{
    // A click while another command waits is refused by RequestDeviceInfo;
    // it must not set the flag, which nothing would clear again.
    if (!LinkBusy()) mainState.LoadingFromPedal = true;
    RequestDeviceInfo();
}
