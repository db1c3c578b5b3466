#pragma once
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTimer>
#include <QVector>

// currentAppVersion and newAppVersion belong to the main window's version check.
#include "update/VersionCheck.h"

class QNetworkAccessManager;
struct WebResponse;

// The main window: which pedal is attached and what it carries, the effect
// list, the command buttons and menus, and the timers.  Its run-time state
// shared with the other subsystems is in app/MainState.h.
class TformMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TformMain(QWidget* parent = nullptr);
    ~TformMain() override;

    // Labels and buttons
    QLabel* lblDeviceName;
    QLabel* lblFirmwareVersion;
    QLabel* lblAlgorithmVersion;
    QLabel* lblStatus;
    QLabel* lblShowNewVersion;
    QPushButton* btnUpload;
    QPushButton* btnRequest;
    QPushButton* btnSaveParameters;
    QPushButton* btnAssign;
    QPushButton* btnSetFootswitchMode;
    QPushButton* btnSetTuning;
    QListWidget* lstEffects;
    QCheckBox* chkFirmwareUpgradeMode;  // hidden, never shown
    QPushButton* btnGetFXInfo;          // hidden, never shown

    // Menus
    QMenuBar* MenuBar1;
    QMenu* menuFile;
    QAction* menuLoadPreset;
    QAction* menuSavePreset;
    QAction* menuLoadIR;
    QAction* menuLoadAlgorithmFromFile;
    QMenu* menuConnection;
    QAction* menuScan;
    QAction* menuConnect;
    QAction* menuDisconnect;
    QMenu* menuSettings;
    QAction* menuLiveEnable;
    QMenu* menuLook;
    QMenu* menuMIDI;
    QMenu* menuMIDIchannel;
    QAction* menuEnableAllParameters;
    QAction* menuUploadTuningsData;
    QAction* menuReportUSBErrors;
    QMenu* menuInstrumentRange;
    QAction* menuStandard;
    QAction* menuLow;
    QMenu* menuBypassStatus;
    QAction* menuStoreBypassStatus;
    QAction* menuDoNotStoreBypassStatus;
    QMenu* menuRangeLimit;
    QAction* menuRangeLimitOFF;
    QAction* menuRangeLimitON;
    QMenu* menuFirmwareUpgrade;
    QAction* menuFirmwareUpgradeMode;
    QAction* menuStartFirmwareUpgrade;
    QAction* menuEraseSettings;
    QMenu* menuInfo;
    QAction* menuQuickStart;
    QAction* menuSupport;
    QAction* menuAppVersion;
    QAction* menuNewAppVersion;
    QAction* menuUpdateNow;
    QAction* menuShowUpdateMsg;
    QAction* menuSerialNumber;

    // The Look submenu's items, indexed by look number (0 to 6).
    QVector<QAction*> LookMenuItems;
    // The MIDI channel items: 0 "OMNI", 1..16 the channels.
    QVector<QAction*> MidiChannelItems;

    // Timers
    QTimer* Timer_USB_Read;
    QTimer* UploadCheckTimer;
    QTimer* TimerCheckWebVersion;

    // Web request of the version check.
    QNetworkAccessManager* NetHTTPClient1;
    QNetworkRequest NetHTTPRequest1;

    // Dialog settings of the preset save and algorithm open dialogs.
    struct FileDialogSettings {
        QString title;
        QString filter;
        QString defaultSuffix;
        QString initialDir;
    };
    FileDialogSettings SaveDialog1{"Save Preset File", "Text file (*.txt)", "txt", QString()};
    FileDialogSettings OpenDialog1{QString(), "Dat files (*.dat)", QString(), QString()};

    void FormCreate();
    void EnableUSBobjects(bool status);
    // The status line back to its empty form: what it said belonged to an
    // earlier link, upload or upgrade.
    void ClearStatus();
    void OpenEffectWindow();
    void effetto_cliccato(QListWidgetItem* item);
    // Selects the effect list's current entry and loads its algorithm image
    // (gui/upload/EffectListView.cpp).
    void GetResourceFile();
    // Returns true when the key was handled.
    bool move_up_or_down(int key);
    void menuReportUSBErrorsClick();
    void menuLookClickItem(QAction* sender);

    // Live editing: the pedal's report and the settings sent from here.
    void btnRequestClick();
    void btnAssignClick();
    void btnSetFootswitchModeClick();
    void btnSetTuningClick();
    void menuMIDIchannelsClickItem(QAction* sender);
    void menuStoreBypassStatusClick();
    void menuDoNotStoreBypassStatusClick();
    void ChangeStoreBypassStatus(bool store);
    void menuStandardClick();
    void menuLowClick();
    // Asks, then sets the range code, the marks and "Instrument.txt" and sends
    // the instrument message; No leaves all of them as they were.
    void ChangeInstrument(quint8 code);
    // The message for the range the editor holds now.
    void ChangeInstrument();
    void showInstrumentMarks(bool standard, bool low);
    void menuRangeLimitONClick();
    void menuRangeLimitOFFClick();
    void RangeLimit(bool status);
    // Connects the buttons and menu items above (gui/editor/MainCommands.cpp).
    void ConnectLiveEditingCommands();

    // Storing and presets (gui/editor/SaveParametersCommand.cpp, gui/editor/Presets.cpp)
    void btnSaveParametersClick();
    void OnClickEnableAllParameters();
    void menuSavePresetClick();
    void menuLoadPresetClick();
    // Uploads (gui/upload/UploadCommands.cpp)
    void btnUploadClick();
    void menuLoadAlgorithmFromFileClick();
    void UploadCheckTimerTimer();
    void menuUploadTuningsDataClick();
    // Waits for the pedal's answer to an upload and shows it in lblStatus;
    // with withDeviceInfo the device information is read afterwards.
    void WaitForUploadReply(bool withDeviceInfo);
    // Connects the commands above (gui/upload/UploadCommands.cpp).
    void ConnectStoreAndUploadCommands();

    // Link (core/usb/Link.h) and periodic read (core/protocol/PeriodicRead.h)
    void menuScanClick();
    void ConnectOnClick();
    void Link();
    void menuDisconnectClick();
    void Timer_USB_ReadTimer();

    // Version check and updates (gui/update/VersionCheckMenu.cpp, core/update/VersionCheck.h)
    void PrepareWebVersionCheck();
    void checkmostrecentversiononwebsite();
    void WebRequestCompleted(const WebResponse& response);
    void menuInfoClick();
    void menuSupportClick();
    void menuShowUpdateMsgClick();
    void menuUpdateNowClick();
    void OpenURL(const QString& url);
    void ConnectUpdateCommands();

    // Firmware upgrade and memory erase (gui/firmware/FirmwareCommands.cpp)
    void menuFirmwareUpgradeModeClick();
    void StartFirmwareUpgrade();
    void menuStartFirmwareUpgradeClick();
    void menuEraseSettingsClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildControls();

    // The instrument marks as last set from a reply or a confirmed choice.
    struct {
        bool standard = false;
        bool low = false;
    } instrumentMarks;
};

extern TformMain* formMain;

// Switches the five pedal command buttons; "Upload Selected" is left alone so
// that a too old algorithm can still be replaced.
void EnableDeviceButtons(bool status);

// Builds the 17 channel items of the MIDI channel menu (start-up).
void BuildMidiChannelMenu();
