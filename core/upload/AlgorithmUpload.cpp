/*
 * Turns image text into bytes, writes them to the pedal in 256-byte pieces and collects the
 * pedal's answer. write() and waitForAnswer() work through the USB layer's shared buffers and link
 * state. waitForAnswer() measures its watchdog marks and give-up time from watchStartMs. That
 * value is set at construction and again by each startWatch() call, so the watch counts from
 * whichever came last.
 */
#include "upload/AlgorithmUpload.h"

#include <algorithm>

#include "protocol/MainState.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "usb/D2XXUnit.h"
#include "usb/Link.h"

ImageBytes AlgorithmImageBytes(const QString& hexText)
{
    ImageBytes result;
    bool complete = false;
    // When conversion stops early, the number of bytes returned is taken as the index of the bad
    // pair. For example, after 3 bytes, characters 6-7 of the text are quoted.
    QByteArray bytes = HexToByteString(hexText, &complete);
    if (!complete) {
        const qsizetype at = bytes.size();
        result.problem = QStringLiteral("the image text holds \"%1\" at byte %2, which is not a hexadecimal byte")
                             .arg(hexText.mid(2 * at, 2))
                             .arg(at);
        return result;
    }
    // The limit applies to the converted bytes, not to the text length.
    if (bytes.size() > MaxAlgorithmBytes) {
        result.problem = QStringLiteral("the image holds %1 bytes; at most %2 fit the pedal's buffer")
                             .arg(bytes.size())
                             .arg(MaxAlgorithmBytes);
        return result;
    }
    result.bytes = std::move(bytes);
    return result;
}

AlgorithmUpload::AlgorithmUpload(Callbacks callbacks, Limits limits) : cb(std::move(callbacks)), limits(limits)
{
    watchStartMs = platform::NowMs();
}

void AlgorithmUpload::startWatch()
{
    watchStartMs = platform::NowMs();
}

bool AlgorithmUpload::linkGone() const
{
    return !mainState.DeviceLinked;
}

AlgorithmUpload::Outcome AlgorithmUpload::write(const QByteArray& bytes, int* written)
{
    *written = 0;
    // The bootloader would take an image for commands.
    if (RefusedOnBootloaderLink(QStringLiteral("Algorithm upload"))) return Outcome::WriteFailed;
    const int total = int(bytes.size());
    int lastPercent = -1;
    // For example, 600 bytes go out as pieces of 256, 256 and 88.
    for (int offset = 0; offset < total; offset += PieceBytes) {
        if (linkGone()) return Outcome::LinkLost;
        const int n = std::min(PieceBytes, total - offset);
        // Each piece is copied to the start of TxBuffer, and UsbWrite is given its length.
        std::copy(bytes.cbegin() + offset, bytes.cbegin() + offset + n, TxBuffer.begin());
        const int count = UsbWrite(n);
        *written += count;
        // A driver error that comes with a dropped link is reported as LinkLost rather than a
        // write failure.
        if (LastDriverStatus != ft::FT_OK) return linkGone() ? Outcome::LinkLost : Outcome::WriteFailed;
        if (count != n) return Outcome::WriteFailed;
        // The percentage of bytes the driver took; progress is called only when it changes. For
        // 600 bytes it reports 42, 85, 100.
        const int percent = int(qint64(*written) * 100 / total);
        if (percent != lastPercent && cb.progress) cb.progress(percent);
        lastPercent = percent;
        // Lets the window repaint and handle input between pieces.
        ProcessEventsWhileWaiting();
    }
    return linkGone() ? Outcome::LinkLost : Outcome::Done;
}

AlgorithmUpload::Outcome AlgorithmUpload::waitForAnswer(QByteArray* answer)
{
    answer->clear();
    // Marks already passed before this wait are counted as reported. For example, with markMs 5000
    // and 7 s since the watch started, marks is 1 and the next stillNoAnswer comes at 10 s.
    int marks = int((platform::NowMs() - watchStartMs) / limits.markMs);
    for (;;) {
        ProcessEventsWhileWaiting();
        if (linkGone() || UsbGetQueueStatus() != ft::FT_OK) return Outcome::LinkLost;
        if (RxQueueCount > 0) break;
        const qint64 waited = platform::NowMs() - watchStartMs;
        if (waited / limits.markMs > marks) {
            marks = int(waited / limits.markMs);
            if (cb.stillNoAnswer) cb.stillNoAnswer();
        }
        // The give-up time counts from the watch start, not from the start of this wait.
        if (waited >= limits.giveUpMs) return Outcome::NoAnswer;
        platform::Sleep(1);
    }
    if (cb.answerStarts) cb.answerStarts();
    const qint64 start = platform::NowMs();
    qint64 lastData = start;
    for (;;) {
        const int n = UsbRead(UsbBufferSize);
        // A driver error after some of the answer has arrived still returns Done with those bytes.
        if (LastDriverStatus != ft::FT_OK) return answer->isEmpty() ? Outcome::LinkLost : Outcome::Done;
        const qint64 now = platform::NowMs();
        if (n > 0) {
            if (cb.readCount) cb.readCount(n);
            answer->append(reinterpret_cast<const char*>(RxBuffer.data()), n);
            if (cb.answer) cb.answer(answer->left(AnswerBytes));
            lastData = now;
        } else if (now - lastData >= limits.quietMs) {
            if (cb.readCount) cb.readCount(0);
            break;
        }
        // A pedal that never stops sending does not hold the editor.
        if (now - start >= limits.answerMs || answer->size() >= MaxAlgorithmBytes) break;
        ProcessEventsWhileWaiting();
        if (linkGone()) break;
        // Sleeps only after an empty read, so a steady answer is read without delay.
        if (n == 0) platform::Sleep(10);
    }
    return answer->isEmpty() ? Outcome::LinkLost : Outcome::Done;
}
