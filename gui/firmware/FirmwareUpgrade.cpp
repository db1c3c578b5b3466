/*
 * A tool window that writes a firmware image to a pedal waiting in its bootloader. The image comes
 * either from the choice box's named firmware or, through Ctrl+Shift+O, from a file. Both paths
 * check the link first and then meet in runUpgrade, which takes the exchange lock, checks the
 * image, backs up parameters and drives a FirmwareUpgrader, mirroring each step in the step label,
 * the bar and progressShown. The running flag blocks a second start and any close. The failed flag
 * decides whether closing leaves the pedal in its bootloader or starts the written firmware.
 */
#include "firmware/FirmwareUpgrade.h"

#include "editor/EditHistory.h"
#include "editor/PresetCommands.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>

#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "firmware/FirmwareCommands.h"
#include "firmware/BootloaderSession.h"
#include "firmware/FirmwareUpgrader.h"
#include "platform/Dialogs.h"
#include "platform/Resources.h"
#include "protocol/Communication.h"
#include "protocol/PeriodicRead.h"
#include "settings/FunctionsUnit.h"
#include "usb/D2XXUnit.h"
#include "usb/Link.h"

// The constructor sets this and the destructor clears it, so it is null while no window exists.
TformFirmwareUpgrade* formFirmwareUpgrade = nullptr;

namespace {

// Shown both when an upgrade starts and again when a close is refused during one.
const QString RunningNote = QStringLiteral("Upgrade running: do not unplug the pedal or close this window.");

// The step as the window's one line has room for it beside the speed.
QString compactStep(const QString& step)
{
    // For example, a step "Writing 3 / 40" becomes "Writing 3/40"; a step without " / " comes back
    // unchanged.
    QString text = step;
    return text.replace(QStringLiteral(" / "), QStringLiteral("/"));
}

}  // namespace

TformFirmwareUpgrade::TformFirmwareUpgrade(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    // A window built later replaces this pointer, and the destructor takes that into account.
    formFirmwareUpgrade = this;
    setObjectName("formFirmwareUpgrade");
    setWindowTitle("Firmware Upgrade");
    setFixedSize(196, 140);

    cmbFirmwareChoose = new QComboBox(this);
    cmbFirmwareChoose->setObjectName("cmbFirmwareChoose");
    cmbFirmwareChoose->addItem("Firmware_14", QStringLiteral("itmFirmware14"));
    cmbFirmwareChoose->setGeometry(8, 8, 180, 24);
    btnUpgradeFirmware = new QPushButton("Upgrade Firmware", this);
    btnUpgradeFirmware->setObjectName("btnUpgradeFirmware");
    btnUpgradeFirmware->setGeometry(8, 38, 180, 28);
    lblUpgradeStep = new QLabel(this);
    lblUpgradeStep->setObjectName("lblUpgradeStep");
    lblUpgradeStep->setGeometry(8, 70, 180, 16);
    QFont stepFont = lblUpgradeStep->font();
    stepFont.setPointSizeF(stepFont.pointSizeF() * 0.85);  // the step, the rate and the time left on one line
    lblUpgradeStep->setFont(stepFont);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setOrientation(Qt::Horizontal);
    ProgressBar1->setGeometry(8, 88, 180, 16);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    lblUpgradeNote = new QLabel(this);
    lblUpgradeNote->setObjectName("lblUpgradeNote");
    lblUpgradeNote->setGeometry(8, 106, 180, 32);
    lblUpgradeNote->setWordWrap(true);
    QFont small = lblUpgradeNote->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    lblUpgradeNote->setFont(small);

    // activated fires only on a user's choice, not on FormShow's setCurrentIndex, which is why
    // FormShow calls FirmwareSelect itself.
    connect(cmbFirmwareChoose, &QComboBox::activated, this, [this] { FirmwareSelect(); });
    connect(btnUpgradeFirmware, &QPushButton::clicked, this, &TformFirmwareUpgrade::btnUpgradeFirmwareClick);
    // The choice box would take Ctrl+Shift+O for a type-ahead search.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

TformFirmwareUpgrade::~TformFirmwareUpgrade()
{
    // The pointer is cleared only while it still names this window, so a newer window's
    // registration survives.
    if (formFirmwareUpgrade == this) formFirmwareUpgrade = nullptr;
}

void TformFirmwareUpgrade::FormShow()
{
    // Each non-spontaneous show resets the choice to the last entry in the list.
    cmbFirmwareChoose->setCurrentIndex(cmbFirmwareChoose->count() - 1);
    FirmwareSelect();
}

void TformFirmwareUpgrade::FirmwareSelect()
{
    SelectedFirmwareName = cmbFirmwareChoose->currentText();
    // A name with no number keeps the previous number, which is 0 before any choice.
    if (const std::optional<int> n = FirmwareNumberOfName(SelectedFirmwareName)) SelectedFirmwareNumber = *n;
    ConsolePrint("Firmware Version(DEC): " + QString::number(SelectedFirmwareNumber));
    ConsolePrint(SelectedFirmwareName);
}

// An upgrade needs the pedal's bootloader on the link.
bool TformFirmwareUpgrade::pedalLinked()
{
    if (mainState.DeviceLinked) return true;
    lblUpgradeNote->setText(QStringLiteral("The pedal is not linked: link it with Scan And Link first."));
    ConsolePrint("Firmware upgrade refused: the pedal is not linked");
    return false;
}

void TformFirmwareUpgrade::btnUpgradeFirmwareClick()
{
    // A failed load returns with nothing shown from this window.
    if (running || !pedalLinked()) return;
    ShowDriverErrors = false;
    const std::optional<QByteArray> image = LoadFirmwareImage(SelectedFirmwareName);
    if (!image) return;
    runUpgrade(*image);
}

void TformFirmwareUpgrade::UpgradeFromFile()
{
    if (running || !pedalLinked()) return;
    // An empty path, as from a cancelled dialog, ends here before the folder is remembered.
    const QString path = platform::dialogs().openFile(QString(), OpenDialog1Folder, QString());
    if (path.isEmpty()) return;
    // The next file dialog opens in the folder the image came from.
    OpenDialog1Folder = QFileInfo(path).absolutePath();
    ConsolePrint("Opening: " + path);
    // One byte more than fits tells an image that is too large.
    QByteArray image;
    if (const QString reason = ReadFileUpTo(path, MaxFirmwareImageBytes, &image); !reason.isEmpty()) {
        platform::ShowMessage(QStringLiteral("Cannot open %1: %2").arg(path, reason));
        return;
    }
    ConsolePrint("num of bytes read: " + QString::number(image.size()));
    ShowDriverErrors = false;
    runUpgrade(image);
}

void TformFirmwareUpgrade::runUpgrade(const QByteArray& image)
{
    // The lock is held until this method returns, across both the write and Go; if it is not
    // acquired, the method returns without any message from this window.
    ExchangeLock lock(QStringLiteral("Upgrade Firmware"));
    if (!lock.acquired()) return;
    if (const QString problem = FirmwareImageProblem(image); !problem.isEmpty()) {
        // Refused before anything is erased: the pedal keeps what it has.
        ConsolePrint("firmware image refused: " + problem);
        platform::ShowMessage("The firmware image cannot be written: " + problem + ".");
        return;
    }
    // The backup and history reset come only after the image passes its check, just before
    // anything is written.
    BackUpParameters(QStringLiteral("Firmware Upgrade"));
    ClearEditHistory();  // the pedal's state after an upgrade matches no earlier edit
    // Set before the first progress callback so that a click or close during the upgrade is
    // refused; it is cleared before any outcome is shown.
    running = true;
    failed = false;
    if (formMain) formMain->ClearStatus();
    btnUpgradeFirmware->setEnabled(false);
    lblUpgradeStep->setToolTip(QString());
    lblUpgradeNote->setText(RunningNote);
    FirmwareUpgrader upgrader;
    upgrader.onProgress = [this](const FirmwareUpgrader::Progress& p) {
        // While frames move, the line also gives the rate and the time left.
        const bool moving = p.step.startsWith(QStringLiteral("Writing ")) && p.step.contains('/');
        const bool verifying = p.step == QStringLiteral("Verifying");
        // A rate of 0 gives just the step; for example, 12345 bytes per second shows as "12.3
        // kB/s".
        if ((moving || verifying) && p.bytesPerSecond > 0)
            lblUpgradeStep->setText(QStringLiteral("%1 %2 kB/s %3 s left")
                                        .arg(compactStep(p.step))
                                        .arg(p.bytesPerSecond / 1000.0, 0, 'f', 1)
                                        .arg(p.secondsLeft));
        else
            lblUpgradeStep->setText(compactStep(p.step));
        // The maximum is set first because QProgressBar ignores a value outside its current range.
        ProgressBar1->setMaximum(p.maximum);
        ProgressBar1->setValue(p.value);
        emit progressShown(p.step, p.value, p.maximum);
    };
    // Go runs only after a successful write, and its result replaces the write's, so a failure in
    // either ends up in the same branch below.
    BootResult result = upgrader.upgrade(image, SelectedFirmwareNumber);
    if (result.ok) {
        lblUpgradeStep->setText(QStringLiteral("Starting the firmware"));
        result = upgrader.go();
        if (result.ok) ConsolePrint(upgrader.summary());
    }
    running = false;
    btnUpgradeFirmware->setEnabled(true);
    if (!result.ok) {
        failed = true;
        ConsolePrint(BootFailureText(result));
        // When the pedal is gone, no message box is shown and no tooltip is set.
        if (DeviceGone()) {
            // The pedal was pulled: "Upgrade Firmware" again cannot help now.
            // The editor says once that it is gone, and unlinks.
            lblUpgradeStep->setText(QStringLiteral("Failed at 0x%1").arg(Hex8(result.address)));
            lblUpgradeNote->setText(QStringLiteral("The pedal was disconnected during the upgrade."));
            return;
        }
        // The step's name would not fit the window's width; the message box
        // and the console name it.
        lblUpgradeStep->setText(QStringLiteral("Failed at 0x%1").arg(Hex8(result.address)));
        lblUpgradeStep->setToolTip(BootFailureText(result));
        lblUpgradeNote->setText(QStringLiteral("The pedal waits in its bootloader; upgrade again."));
        platform::ShowMessage(BootFailureText(result));
        return;
    }
    // Success goes straight back to the normal link, which also hides this window.
    lblUpgradeNote->clear();
    platform::ShowMessage("Firmware Upgrade Complete, device will now restart");
    returnToNormalWork();
}

void TformFirmwareUpgrade::RestartDevice()
{
    // If the written firmware cannot be started, the pedal is treated like a failed upgrade and
    // stays in its bootloader.
    if (!StartWrittenFirmware()) {
        leaveInBootloader();
        return;
    }
    returnToNormalWork();
}

void TformFirmwareUpgrade::returnToNormalWork()
{
    ReturnToNormalLink();
    btnUpgradeFirmware->setEnabled(true);
    ProgressBar1->setValue(0);
    lblUpgradeStep->clear();
    lblUpgradeStep->setToolTip(QString());
    lblUpgradeNote->clear();
    failed = false;
    hide();
    if (formMain) {
        // The upgrade mode ends, and the Request and Upload buttons come back only on this path.
        formMain->menuFirmwareUpgradeMode->setChecked(false);
        formMain->menuStartFirmwareUpgrade->setEnabled(false);
        formMain->btnRequest->setEnabled(true);
        formMain->btnUpload->setEnabled(true);
    }
}

void TformFirmwareUpgrade::leaveInBootloader()
{
    LeaveInBootloader();
    failed = false;
    ProgressBar1->setValue(0);
    lblUpgradeStep->clear();
    lblUpgradeStep->setToolTip(QString());
    lblUpgradeNote->clear();
    hide();
    if (formMain) {
        formMain->menuFirmwareUpgradeMode->setChecked(false);
        formMain->menuStartFirmwareUpgrade->setEnabled(false);
    }
    // The link is dropped because the pedal stays in its bootloader rather than running firmware.
    if (mainState.DeviceLinked) UnlinkDevice();
}

bool TformFirmwareUpgrade::FormClose()
{
    if (running) {
        // Stopping halfway would leave the pedal without firmware.
        lblUpgradeNote->setText(RunningNote);
        ConsolePrint("The firmware upgrade window stays open while the upgrade runs");
        return false;
    }
    if (LinkBusy()) {
        ConsolePrint("link busy: closing the firmware upgrade window refused while waiting for the pedal");
        return false;
    }
    // A close with no upgrade run at all also goes through RestartDevice, since failed is false.
    if (failed)
        leaveInBootloader();
    else
        RestartDevice();
    return true;
}

bool TformFirmwareUpgrade::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // Only the Control and Shift bits are tested, so Ctrl+Shift+Alt+O also opens the file dialog.
    if (key == Qt::Key_O && (modifiers & Qt::ControlModifier) && (modifiers & Qt::ShiftModifier)) {
        UpgradeFromFile();
        return true;
    }
    return false;
}

void TformFirmwareUpgrade::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show, such as the window system restoring the window, keeps the current choice
    // instead of resetting it.
    if (!event->spontaneous()) FormShow();
}

void TformFirmwareUpgrade::closeEvent(QCloseEvent* event)
{
    // A window being hidden by RestartDevice is not closed by the user.
    if (!isVisible()) {
        event->accept();
        return;
    }
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool TformFirmwareUpgrade::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A taken key stops here and never reaches the child control.
        if (FormKeyDown(key->key(), key->modifiers())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TformFirmwareUpgrade::keyPressEvent(QKeyEvent* event)
{
    if (FormKeyDown(event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}
