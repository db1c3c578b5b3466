#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

#include "firmware/BootloaderProtocol.h"

// The whole firmware upgrade over a synchronised bootloader, without any
// window: check the image, erase, write every frame, read the image back,
// write the version record and read it back.  Go is a separate step
// (go()), run once the caller has told the user.  The upgrade window, the
// benchmark and tests drive this class.
class FirmwareUpgrader {
public:
    struct Progress {
        QString step;  // "Erasing", "Writing 57 / 209", "Verifying", ...
        int value = 0;
        int maximum = 0;
        // Bytes written and read back so far, of all there are to move, and
        // the rate since the first frame; secondsLeft -1 until it is known.
        qint64 bytesDone = 0;
        qint64 bytesTotal = 0;
        double bytesPerSecond = 0;
        int secondsLeft = -1;
        // "5.4 kB/s, 12 s left" (empty until the first frame is through).
        QString speedText() const;
    };
    std::function<void(const Progress&)> onProgress;

    // Everything up to and including the version record; the first step
    // that fails ends it (nothing further is sent).
    BootResult upgrade(const QByteArray& image, int firmwareNumber);
    // Starts the firmware at 0x08000000.
    BootResult go();

    // Set by upgrade() when read-out protection refused the read-back.
    bool verifySkipped = false;

    // The console's closing line of a whole upgrade: bytes, time and rate.
    QString summary() const;

private:
    void report(const QString& step, int value, qint64 bytesDone = 0);
    int maximum = 0;
    qint64 bytesTotal = 0;
    qint64 lastBytesDone = 0;
    qint64 startMs = 0;   // the upgrade's start
    qint64 framesMs = 0;  // the first frame's start (after the erase)
};
