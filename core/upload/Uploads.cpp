/*
 * Checks what an upload would send and refuses with a message box before anything goes out. A
 * built-in resource's first line is decoded to image bytes and checked as an algorithm image. A
 * file is read up to MaxAlgorithmBytes and then checked for size, emptiness and image form. The
 * tuning upload runs a fixed order: bootloader refusal, exchange lock, table build, question,
 * backup, bypass, then the message.
 */
#include "upload/Uploads.h"

#include <QFileInfo>

#include "platform/FrontEnd.h"
#include "platform/ConsoleLog.h"
#include "editor/EditorSend.h"
#include "editor/EffectEditor.h"
#include "platform/Dialogs.h"
#include "protocol/Communication.h"
#include "settings/FunctionsUnit.h"
#include "upload/AlgorithmImage.h"
#include "upload/AlgorithmUpload.h"
#include "upload/EffectList.h"
#include "upload/Tunings.h"
#include "editor/PresetCommands.h"
#include "usb/Link.h"

namespace {

// The status line while the pedal switches to bypass before an upload.
const QString BypassStep = QStringLiteral("Switching the pedal to bypass…");

}  // namespace

std::optional<QByteArray> BuiltInAlgorithmForUpload(const QString& name, QString* line)
{
    ConsolePrint("resource name: " + name);
    if (!LoadResourceLines(name)) return std::nullopt;
    // A resource with no lines gives empty text rather than failing here.
    const QString text = ResourceLines.value(0);
    ImageBytes image = AlgorithmImageBytes(text);
    // An image that decodes without a problem but holds no bytes gets its own reason, so it is
    // refused too.
    if (image.problem.isEmpty() && image.bytes.isEmpty()) image.problem = QStringLiteral("its image is empty");
    // The image check runs only when decoding found no problem, so the first reason found is the
    // one shown.
    if (image.problem.isEmpty()) image.problem = AlgorithmImageProblem(image.bytes);
    if (!image.problem.isEmpty()) {
        platform::ShowMessage("The algorithm " + name + " cannot be uploaded: " + image.problem + ". Nothing was sent.");
        return std::nullopt;
    }
    // `line` is written only on success.
    if (line) *line = text;
    return image.bytes;
}

std::optional<QByteArray> AlgorithmFileForUpload(const QString& path)
{
    // The whole file is read before anything goes out: one that cannot be
    // sent whole is refused, never cut short.
    QByteArray bytes;
    if (const QString reason = ReadFileUpTo(path, MaxAlgorithmBytes, &bytes); !reason.isEmpty()) {
        platform::ShowMessage("Cannot read " + path + ": " + reason);
        return std::nullopt;
    }
    if (bytes.size() > MaxAlgorithmBytes) {
        platform::ShowMessage(QStringLiteral("%1 holds %2 bytes; an algorithm file holds at most %3. Nothing was sent.")
                                  .arg(path)
                                  .arg(qMax(QFileInfo(path).size(), qint64(bytes.size())))
                                  .arg(MaxAlgorithmBytes));
        return std::nullopt;
    }
    if (bytes.isEmpty()) {
        platform::ShowMessage(path + " is empty. Nothing was sent.");
        return std::nullopt;
    }
    // Only a whole algorithm image goes out: anything else would reach the
    // pedal as a string of its commands.
    if (const QString problem = AlgorithmImageProblem(bytes); !problem.isEmpty()) {
        ConsolePrint("algorithm file refused: " + problem);
        platform::ShowMessage(path + " is not an algorithm image: " + problem + ". Nothing was sent.");
        return std::nullopt;
    }
    return bytes;
}

TuningUploadOutcome UploadTuningData()
{
    if (RefusedOnBootloaderLink(QStringLiteral("Upload Tuning Data"))) return TuningUploadOutcome::Refused;
    // The lock is held until the function returns, covering the question, the pauses and the send.
    ExchangeLock lock("Upload Tuning Data");
    if (!lock.acquired()) return TuningUploadOutcome::Refused;
    BuildTuningData();
    // A "no" returns before the backup, the bypass or any send.
    if (!platform::AskYesNo("Upload Tuning Data?")) return TuningUploadOutcome::Declined;
    BackUpParameters(QStringLiteral("Upload Tuning Data"));
    // The scope stays active until return, so the send runs inside it.
    const LowLatencyScope lowLatency(QStringLiteral("the tuning data"));
    frontEnd().showStatus(QStringLiteral("Status: "));
    SetPedalBypass(true);
    PauseWithWindowAlive(400, BypassStep);
    const QString text = TuningDataMessage();
    // The message is hexadecimal text with two digits per byte, so the count is half its length:
    // 1282 digits give 641.
    ConsolePrint("num_of_bytes: " + QString::number(text.size() / 2));
    const bool sent = SendEditorMessage(text, true);
    PauseWithWindowAlive(100, QStringLiteral("Sending tuning data…"));
    // The closing pause runs whether or not the send succeeded; NotSent means SendEditorMessage
    // returned false.
    return sent ? TuningUploadOutcome::Sent : TuningUploadOutcome::NotSent;
}
