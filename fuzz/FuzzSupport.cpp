/*
 * Shared machinery for the fuzz targets. It provides fatal property reports, a bounded reader over
 * the fuzz input, and scripted replies for the fake FT device. A Session installs the virtual
 * clock, quiet dialogs and recording front end, and resets every core module's state. Because a
 * Session resets on construction and again on destruction, each input starts from the same state.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "editor/EffectEditor.h"
#include "firmware/BootloaderProtocol.h"
#include "platform/ConsoleLog.h"
#include "protocol/Communication.h"
#include "protocol/MainState.h"
#include "protocol/PedalSettings.h"
#include "protocol/PeriodicRead.h"
#include "update/VersionCheck.h"
#include "upload/EffectList.h"
#include "usb/D2XXUnit.h"
#include "usb/Link.h"

namespace fuzz {

void Violation(const char* what, const QString& detail)
{
    std::fprintf(stderr, "PROPERTY VIOLATED: %s%s%s\n", what, detail.isEmpty() ? "" : ": ",
                 detail.toLocal8Bit().constData());
    std::fflush(stderr);
    // Aborting rather than returning makes libFuzzer treat the input as a crash and keep it.
    std::abort();
}

uint8_t Input::byte()
{
    // Past the end, every read yields 0 without advancing.
    if (left == 0) return 0;
    --left;
    return *p++;
}

uint16_t Input::word()
{
    const uint16_t high = byte();
    // The first byte read is the high one, so the bytes 12 34 give 0x1234.
    return uint16_t(high << 8 | byte());
}

QByteArray Input::bytes(size_t n)
{
    if (n > left) n = left;
    QByteArray out(reinterpret_cast<const char*>(p), qsizetype(n));
    p += n;
    left -= n;
    return out;
}

QByteArray Input::line(size_t n)
{
    QByteArray out;
    while (left > 0 && size_t(out.size()) < n) {
        const char c = char(byte());
        // The newline ends the line and is consumed but not kept.
        if (c == '\n') break;
        out.append(c);
    }
    return out;
}

void ReplyWith(FakeFtDevice::Device& device, std::function<QList<Piece>(const QByteArray& written)> reply)
{
    device.onWrite = [reply = std::move(reply)](FakeFtDevice::Device& d, const QByteArray& written) {
        qint64 atUs = 0;
        for (const Piece& piece : reply(written)) {
            // Delays add up, so each piece's afterUs counts from the previous piece.
            atUs += piece.afterUs;
            // Microseconds are rounded up to milliseconds: 1500 becomes 2, 1 becomes 1, and 0
            // stays 0.
            d.arrive(piece.bytes, int((atUs + 999) / 1000));
        }
    };
}

QByteArray Written(const FakeFtDevice::Device& device)
{
    return device.writes.join();
}

namespace {

void resetCore()
{
    ft::ResetDeviceLayer();
    ResetD2XXUnit();
    ResetCommunication();
    ResetConsoleLog();
    ResetMainState();
    ResetPeriodicRead();
    ResetEffectEditorState();
    ResetEffectParameters();
    ResetEffectList();
    ResetLink();
    ResetBootloaderProtocol();
    ResetVersionCheck();
    pedalWideSettings = {};
    reportedPedalState = {};
}

}  // namespace

void Init()
{
    // These are static because QCoreApplication refers to argc and argv for its whole lifetime.
    // The application is created only once, and only when none exists yet.
    static int argc = 1;
    static char name[] = "brontle-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

Session::Session(bool open)
{
    Init();
    platform::setTiming(&clock);
    platform::setDialogs(&dialogs);
    setFrontEnd(&front);
    resetCore();
    if (open) {
        fake = FakeFtDevice::install();
        device = &fake->device();
        // If the scripted device does not open, the run aborts, because every later check depends
        // on it.
        if (Open_USB_Device_By_Serial_Number(device->serialNumber) != ft::FT_OK)
            Violation("the fuzz device did not open");
    }
}

Session::~Session()
{
    resetCore();
    setFrontEnd(nullptr);
    platform::setDialogs(nullptr);
    platform::setTiming(nullptr);
}

}  // namespace fuzz
