#pragma once
#include "platform/FrontEnd.h"

// The windows as the front end of the pedal's logic: each call shows what
// the core decided on the main window, the effect settings window and the
// other windows.  Installed while the windows exist (CreateEditorWindows).
class WindowsFrontEnd : public FrontEnd {
public:
    QString deviceName() override;
    void showDeviceName(const QString& text) override;
    void serialNumberListed(const QString& serial) override;
    void linkedCommands() override;
    void unlinkedCommands() override;
    void pedalCommandsEnabled(bool on) override;
    void deviceButtonsEnabled(bool on) override;
    void bootloaderGreeted() override;

    void showFirmwareVersion(const QString& labelText) override;
    void showAlgorithmVersion(const QString& labelText) override;
    void effectListFilled(const QStringList& lines) override;
    int effectCount() override;
    QString effectEntry(int row) override;
    void selectEffectRow(int row) override;
    void showEffectView() override;
    void effectViewFollows() override;
    void closeEffectView() override;
    bool effectViewShown() override;

    void reportedValuesApplied() override;
    void footswitchModeReported(const FootswitchPresses& presses) override;
    void tuningReported(int tuningItem, int semitoneItem) override;
    void assignmentsReported(const ReportedAssignments& reported) override;
    void bypassReported(bool on) override;
    void bypassSet(bool on) override;
    void bypassStoringReported(bool store) override;
    void instrumentRangeReported(bool standard) override;
    void midiChannelReported(int item) override;
    void preferencesRead() override;

    QString status() override;
    void showStatus(const QString& text) override;
    void busy(bool on) override;
};
