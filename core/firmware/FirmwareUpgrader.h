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
    };
    std::function<void(const Progress&)> onProgress;

    // Everything up to and including the version record; the first step
    // that fails ends it (nothing further is sent).
    BootResult upgrade(const QByteArray& image, int firmwareNumber);
    // Starts the firmware at 0x08000000.
    BootResult go();

    // Set by upgrade() when read-out protection refused the read-back.
    bool verifySkipped = false;

private:
    void report(const QString& step, int value);
    int maximum = 0;
};
