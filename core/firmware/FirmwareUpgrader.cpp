#include "firmware/FirmwareUpgrader.h"

#include "platform/ConsoleLog.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"

void FirmwareUpgrader::report(const QString& step, int value)
{
    if (onProgress) onProgress({step, value, maximum});
}

BootResult FirmwareUpgrader::upgrade(const QByteArray& image, int firmwareNumber)
{
    verifySkipped = false;
    // Nothing is erased for an image that cannot run or does not fit.
    if (const QString problem = FirmwareImageProblem(image); !problem.isEmpty())
        return BootResult::failure(QStringLiteral("image check"), FlashStart, problem);
    if (firmwareNumber < 0 || firmwareNumber > 255)
        return BootResult::failure(QStringLiteral("image check"), VersionRecordAddress,
                                   QStringLiteral("firmware number %1 does not fit the version record")
                                       .arg(firmwareNumber));
    SplitImageIntoChunks(image);
    // One step per frame: the erase, every frame written, every frame read
    // back, the version record.
    maximum = 1 + 2 * ChunkCount + 1;
    report(QStringLiteral("Erasing"), 0);
    // A bootloader left out of step (a stray byte, a frame cut off by an
    // earlier failure) would refuse the erase.
    if (BootResult r = BringBootloaderIntoStep(); !r.ok) return r;
    if (BootResult r = EraseFlash(); !r.ok) return r;
    report(QStringLiteral("Writing 0 / %1").arg(ChunkCount), 1);
    const BootResult written = WriteImageChunks([this](int i) {
        report(QStringLiteral("Writing %1 / %2").arg(i + 1).arg(ChunkCount), 2 + i);
    });
    if (!written.ok) return written;
    report(QStringLiteral("Verifying"), 1 + ChunkCount);
    const BootResult verified = VerifyImageChunks(
        [this](int i) { report(QStringLiteral("Verifying"), 2 + ChunkCount + i); }, &verifySkipped);
    if (!verified.ok) return verified;
    report(QStringLiteral("Writing version record"), 1 + 2 * ChunkCount);
    if (BootResult r = WriteVersionRecord(firmwareNumber); !r.ok) return r;
    if (!verifySkipped) {
        QByteArray record;
        if (BootResult r = TryFrame(VersionRecordAddress, [&] { return ReadMemory(VersionRecordAddress, 8, record); });
            !r.ok) {
            r.step = "version record's " + r.step;
            return r;
        }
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
