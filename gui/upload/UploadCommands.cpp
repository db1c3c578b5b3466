// The main window's upload commands: "Upload Selected", "Load Effect From
// File" and "Upload Tuning Data", and the wiring of the storing and preset
// commands.
#include <QDir>
#include <QFileInfo>
#include <memory>

#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "editor/EditorSend.h"
#include "editor/PresetCommands.h"
#include "editor/FXsettings.h"
#include "platform/Dialogs.h"
#include "settings/FunctionsUnit.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "protocol/DeviceInfo.h"
#include "protocol/PeriodicRead.h"
#include "upload/AlgorithmImage.h"
#include "upload/AlgorithmUpload.h"
#include "upload/EffectList.h"
#include "upload/Tunings.h"
#include "upload/Uploads.h"
#include "usb/D2XXUnit.h"
#include "usb/Link.h"

namespace {

// The status line while the pedal switches to bypass before an upload.
const QString BypassStep = QStringLiteral("Switching the pedal to bypass…");

// The upload in progress; WaitForUploadReply continues it.
std::unique_ptr<AlgorithmUpload> activeUpload;

void resumePeriodicRead()
{
    if (mainState.DeviceLinked && !mainState.FirmwareUpgradeMode) StartPeriodicRead();
}

AlgorithmUpload& beginUpload(TformMain& f, bool logReads)
{
    AlgorithmUpload::Callbacks cb;
    cb.progress = [&f](int percent) { f.lblStatus->setText(QStringLiteral("Uploading... %1 %").arg(percent)); };
    cb.stillNoAnswer = [&f] { f.UploadCheckTimerTimer(); };
    // From here on the answer is on the label; the watchdog must not cover it.
    cb.answerStarts = [&f] { f.UploadCheckTimer->stop(); };
    if (logReads)
        cb.readCount = [](int n) { ConsolePrint("num of bytes received from device: " + QString::number(n)); };
    cb.answer = [&f](const QByteArray& bytes) {
        const QString text = QString::fromLatin1(bytes);
        ConsolePrint("received: " + text);
        f.lblStatus->setText(text);
    };
    activeUpload = std::make_unique<AlgorithmUpload>(std::move(cb));
    return *activeUpload;
}

QString outcomeText(AlgorithmUpload::Outcome outcome)
{
    switch (outcome) {
        case AlgorithmUpload::Outcome::WriteFailed:
            return QStringLiteral("upload failed: the image did not go out whole");
        case AlgorithmUpload::Outcome::LinkLost:
            return QStringLiteral("upload failed: the link to the pedal is gone");
        case AlgorithmUpload::Outcome::NoAnswer:
            return QStringLiteral("upload failed: no answer from the pedal");
        case AlgorithmUpload::Outcome::Done:
            break;
    }
    return {};
}

// An upload that ends without the pedal's answer: the watchdog stops, the
// status says so and the periodic read drains the link again.
void endFailedUpload(TformMain& f, AlgorithmUpload::Outcome outcome)
{
    f.UploadCheckTimer->stop();
    f.lblStatus->setText("Upload Failed");
    ConsolePrint(outcomeText(outcome));
    activeUpload.reset();
    resumePeriodicRead();
}

// Starts the watchdog and the bypass the way both upload commands do.
void startSending(TformMain& f, AlgorithmUpload& upload)
{
    ShowDriverErrors = true;
    StopPeriodicRead();
    f.UploadCheckTimer->start();
    upload.startWatch();
}

}  // namespace

void TformMain::ConnectStoreAndUploadCommands()
{
    connect(btnSaveParameters, &QPushButton::clicked, this, &TformMain::btnSaveParametersClick);
    menuEnableAllParameters->setCheckable(true);
    connect(menuEnableAllParameters, &QAction::triggered, this, &TformMain::OnClickEnableAllParameters);
    connect(menuSavePreset, &QAction::triggered, this, &TformMain::menuSavePresetClick);
    connect(menuLoadPreset, &QAction::triggered, this, &TformMain::menuLoadPresetClick);
    connect(btnUpload, &QPushButton::clicked, this, &TformMain::btnUploadClick);
    connect(menuLoadAlgorithmFromFile, &QAction::triggered, this, &TformMain::menuLoadAlgorithmFromFileClick);
    connect(UploadCheckTimer, &QTimer::timeout, this, &TformMain::UploadCheckTimerTimer);
    connect(menuUploadTuningsData, &QAction::triggered, this, &TformMain::menuUploadTuningsDataClick);
}

void TformMain::UploadCheckTimerTimer()
{
    lblStatus->setText("Upload Failed");
}

void TformMain::btnUploadClick()
{
    if (RefusedOnBootloaderLink(QStringLiteral("Upload Selected"))) return;
    ExchangeLock lock("Upload Selected");
    if (!lock.acquired()) return;
    StopPeriodicRead();
    if (!platform::AskYesNo("Upload the selected algorithm?")) {
        resumePeriodicRead();
        return;
    }
    BackUpParameters(QStringLiteral("Upload Selected"));
    // The image is read before anything goes out: a missing or damaged one
    // ends the command with its message and leaves the pedal as it was.
    QString line;
    const std::optional<QByteArray> image = BuiltInAlgorithmForUpload(ResourceNameOf(SelectedEffectName), &line);
    if (!image) {
        resumePeriodicRead();
        return;
    }

    ClearStatus();
    SetPedalBypass(true);
    platform::Sleep(40);
    AlgorithmUpload& upload = beginUpload(*this, false);
    startSending(*this, upload);
    ConsolePrint("size: " + QString::number(line.size() / 2));
    ConsolePrint("filecontent (first 128 bytes): " + line.left(256));
    ConsolePrint("num of bytes: " + QString::number(image->size()));
    int written = 0;
    const AlgorithmUpload::Outcome outcome = upload.write(*image, &written);
    if (outcome != AlgorithmUpload::Outcome::Done) {
        endFailedUpload(*this, outcome);
        return;
    }
    ConsolePrint("write to device");
    lblStatus->setText("Uploading...");
    WaitForUploadReply(true);
}

void TformMain::menuLoadAlgorithmFromFileClick()
{
    if (RefusedOnBootloaderLink(QStringLiteral("Load Effect From File"))) return;
    ExchangeLock lock("Load Effect From File");
    if (!lock.acquired()) return;
    const QString chosen = platform::dialogs().openFile(OpenDialog1.title, OpenDialog1.initialDir, OpenDialog1.filter);
    if (chosen.isEmpty()) return;
    // The full name: a bare one belongs to the folder the dialog showed.
    const QString path = QDir(OpenDialog1.initialDir).absoluteFilePath(chosen);
    const std::optional<QByteArray> bytes = AlgorithmFileForUpload(path);
    if (!bytes) return;
    if (!platform::AskYesNo("Upload the selected algorithm?")) return;
    BackUpParameters(QStringLiteral("Load Effect From File"));

    ClearStatus();
    SetPedalBypass(true);
    PauseWithWindowAlive(400, BypassStep);
    AlgorithmUpload& upload = beginUpload(*this, true);
    startSending(*this, upload);
    OpenDialog1.initialDir = QFileInfo(path).absolutePath();
    ConsolePrint("Opening - " + path);
    int written = 0;
    const AlgorithmUpload::Outcome outcome = upload.write(*bytes, &written);
    ConsolePrint(QString::number(written) + " Bytes Sent ...");
    if (outcome != AlgorithmUpload::Outcome::Done) {
        endFailedUpload(*this, outcome);
        return;
    }
    // Like "Upload Selected": the labels and the algorithm gate follow the new image.
    WaitForUploadReply(true);
}

void TformMain::WaitForUploadReply(bool withDeviceInfo)
{
    AlgorithmUpload& upload = activeUpload ? *activeUpload : beginUpload(*this, !withDeviceInfo);
    QByteArray answer;
    const AlgorithmUpload::Outcome outcome = upload.waitForAnswer(&answer);
    if (outcome != AlgorithmUpload::Outcome::Done) {
        endFailedUpload(*this, outcome);
        return;
    }
    UploadCheckTimer->stop();
    activeUpload.reset();
    // The labels and the algorithm gate follow the new image.
    if (withDeviceInfo && mainState.DeviceLinked) RequestDeviceInfo();
    resumePeriodicRead();
}

void TformMain::menuUploadTuningsDataClick()
{
    UploadTuningData();
}
