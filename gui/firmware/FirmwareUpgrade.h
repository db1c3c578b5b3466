#pragma once
#include <QByteArray>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <optional>

#include "firmware/BootloaderSession.h"

// The firmware upgrade window: the image to write, "Upgrade Firmware" and
// the progress.  Shown below the main window once the pedal's bootloader has
// answered; the work itself is FirmwareUpgrader's.
class TformFirmwareUpgrade : public QWidget {
    Q_OBJECT
public:
    explicit TformFirmwareUpgrade(QWidget* parent = nullptr);
    ~TformFirmwareUpgrade() override;

    QComboBox* cmbFirmwareChoose;
    QPushButton* btnUpgradeFirmware;
    QProgressBar* ProgressBar1;
    QLabel* lblUpgradeStep;  // the step being done, or why the window waits
    QLabel* lblUpgradeNote;

    QString SelectedFirmwareName;
    int SelectedFirmwareNumber = 0;
    QString OpenDialog1Folder;  // initial folder of the file variant's dialog

    void FormShow();
    void FirmwareSelect();
    void btnUpgradeFirmwareClick();
    // True when the window may close.
    bool FormClose();
    // True when the key was taken.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void RestartDevice();
    void UpgradeFromFile();

    bool upgradeRunning() const { return running; }
    bool lastUpgradeFailed() const { return failed; }

signals:
    // Every step shown: its text and the progress bar's value and maximum.
    void progressShown(const QString& step, int value, int maximum);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The window sees its keys before the focused control does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runUpgrade(const QByteArray& image);
    // Steps after Go: back to the normal link and a fresh report.
    void returnToNormalWork();
    void leaveInBootloader();
    bool pedalLinked();
    bool running = false;
    bool failed = false;
};

extern TformFirmwareUpgrade* formFirmwareUpgrade;
