/*
 * Runs a whole upgrade in a fixed order (image check, bringing the bootloader into step, erase,
 * frame writes, frame read-back, version record and its read-back) and returns the first
 * BootResult that fails. report() turns each step into a Progress whose rate is measured from
 * framesMs, which is set only once the erase is done, so the erase time never lowers the frame
 * rate. summary() uses startMs and bytesTotal from the same run for the closing line.
 */
#include "firmware/FirmwareUpgrader.h"

#include <algorithm>

#include "platform/ConsoleLog.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"

QString FirmwareUpgrader::Progress::speedText() const
{
    // The rate stays zero until report() has seen bytes moved after the first frame began, so the
    // text is empty until then.
    if (bytesPerSecond <= 0) return {};
    QString text = QStringLiteral("%1 kB/s").arg(bytesPerSecond / 1000.0, 0, 'f', 1);
    if (secondsLeft >= 0) text += QStringLiteral(", %1 s left").arg(secondsLeft);
    return text;
}

void FirmwareUpgrader::report(const QString& step, int value, qint64 bytesDone)
{
    Progress p{step, value, maximum};
    // Keeps the highest count so far, so a step reported without bytes (the default 0) does not
    // make progress fall back.
    lastBytesDone = std::max(lastBytesDone, bytesDone);
    p.bytesDone = lastBytesDone;
    p.bytesTotal = bytesTotal;
    // Zero until the erase is over, which leaves the rate unset during the erase.
    const qint64 elapsedMs = framesMs > 0 ? platform::NowMs() - framesMs : 0;
    if (p.bytesDone > 0 && elapsedMs > 0) {
        p.bytesPerSecond = double(p.bytesDone) * 1000.0 / double(elapsedMs);
        // For example, 50000 of 200000 bytes in 10000 ms gives 5000 B/s and (150000 / 5000) + 0.5
        // = 30 seconds; the 0.5 rounds to the nearest second.
        p.secondsLeft = int((p.bytesTotal - p.bytesDone) / p.bytesPerSecond + 0.5);
    }
    if (onProgress) onProgress(p);
}

QString FirmwareUpgrader::summary() const
{
    // At least 1 ms, so the rate below never divides by zero.
    const qint64 ms = std::max<qint64>(1, platform::NowMs() - startMs);
    // bytesTotal counts each byte written and read back, so with the read-back it is halved
    // (200000 to 100000). Bytes per millisecond equals kB/s when k means 1000.
    return QStringLiteral("Firmware upgrade: %1 bytes written%2 in %3 s (%4 kB/s)")
        .arg(bytesTotal / (verifySkipped ? 1 : 2))
        .arg(verifySkipped ? QString() : QStringLiteral(" and verified"))
        .arg(double(ms) / 1000.0, 0, 'f', 1)
        .arg(double(bytesTotal / (verifySkipped ? 1 : 2)) / double(ms), 0, 'f', 1);
}

BootResult FirmwareUpgrader::upgrade(const QByteArray& image, int firmwareNumber)
{
    // Cleared first, so a skip from an earlier run does not carry over into this one.
    verifySkipped = false;
    // Nothing is erased for an image that cannot run or does not fit.
    if (const QString problem = FirmwareImageProblem(image); !problem.isEmpty())
        return BootResult::failure(QStringLiteral("image check"), FlashStart, problem);
    // The range 0..255 is checked before the erase, so a bad number never leaves the flash blank.
    if (firmwareNumber < 0 || firmwareNumber > 255)
        return BootResult::failure(QStringLiteral("image check"), VersionRecordAddress,
                                   QStringLiteral("firmware number %1 does not fit the version record")
                                       .arg(firmwareNumber));
    SplitImageIntoChunks(image);
    // One step per frame: the erase, every frame written, every frame read
    // back, the version record.
    maximum = 1 + 2 * ChunkCount + 1;
    bytesTotal = 2 * qint64(image.size());  // written once, read back once
    lastBytesDone = 0;
    startMs = platform::NowMs();
    framesMs = 0;
    report(QStringLiteral("Erasing"), 0);
    // A bootloader left out of step (a stray byte, a frame cut off by an
    // earlier failure) would refuse the erase.
    if (BootResult r = BringBootloaderIntoStep(); !r.ok) return r;
    if (BootResult r = EraseFlash(); !r.ok) return r;
    // Set after the erase, so the rate covers only frame traffic.
    framesMs = platform::NowMs();
    report(QStringLiteral("Writing 0 / %1").arg(ChunkCount), 1);
    qint64 moved = 0;
    // moved carries on from the write into the verify, so bytesDone climbs across both phases
    // toward bytesTotal.
    const BootResult written = WriteImageChunks([this, &moved](int i) {
        moved += FirmwareChunks[i].size();
        report(QStringLiteral("Writing %1 / %2").arg(i + 1).arg(ChunkCount), 2 + i, moved);
    });
    if (!written.ok) return written;
    report(QStringLiteral("Verifying"), 1 + ChunkCount);
    const BootResult verified = VerifyImageChunks(
        [this, &moved](int i) {
            moved += FirmwareChunks[i].size();
            report(QStringLiteral("Verifying"), 2 + ChunkCount + i, moved);
        },
        &verifySkipped);
    if (!verified.ok) return verified;
    report(QStringLiteral("Writing version record"), 1 + 2 * ChunkCount);
    if (BootResult r = WriteVersionRecord(firmwareNumber); !r.ok) return r;
    // When read-out protection refused the image read-back, the record is not read back either.
    if (!verifySkipped) {
        QByteArray record;
        if (BootResult r = TryFrame(VersionRecordAddress, [&] { return ReadMemory(VersionRecordAddress, 8, record); });
            !r.ok) {
            // The prefix tells a failed record read apart from a failed frame read.
            r.step = "version record's " + r.step;
            return r;
        }
        // The comparison leaves out the frame's first byte and takes its next 8 bytes, the same
        // length that was read.
        if (record != VersionRecordFrame(firmwareNumber).mid(1, 8))
            return BootResult::failure(QStringLiteral("version record's verify"), VersionRecordAddress,
                                       QStringLiteral("the flash holds %1").arg(QString::fromLatin1(record.toHex(' ').toUpper())));
    }
    report(QStringLiteral("Written and verified"), maximum);
    platform::Sleep(10);
    return {};
}

BootResult FirmwareUpgrader::go()
{
    return SendGoCommand();
}
