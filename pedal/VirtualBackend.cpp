/*
 * Connects the FT device layer to the in-process virtual pedal. VirtualBackend lists and opens
 * whichever pedal is installed, and each opened VirtualPort passes the FT calls (queue status,
 * read, write, purge, latency timer, baud rate, frame format) on to that pedal's host-side
 * methods. Every port call first checks again that its pedal is still the installed one and still
 * plugged in, so a port kept after an unplug or a swap fails instead of reaching another pedal.
 * UseVirtualPedal only records an installer; the pedal and the backend are created when that
 * installer runs.
 */
#include "pedal/VirtualBackend.h"

#include "usb/DeviceBackends.h"

#include "pedal/VirtualPedal.h"

namespace ft {
namespace {

class VirtualPort final : public FtPort {
public:
    explicit VirtualPort(pedal::VirtualPedal* pedal) : pedal(pedal) {}

    FT_STATUS getQueueStatus(DWORD* rxBytes) override
    {
        // hostAvailable returns -1 only when the pedal is unplugged, and check() has already
        // turned that into FT_IO_ERROR. The clamp keeps the count within 0..0x7fffffff, so a
        // negative value can never wrap into a huge DWORD.
        if (FT_STATUS s = check()) return s;
        *rxBytes = DWORD(qBound(qint64(0), pedal->hostAvailable(), qint64(0x7fffffff)));
        return FT_OK;
    }
    FT_STATUS read(char* buffer, DWORD count, DWORD* bytesRead) override
    {
        if (FT_STATUS s = check()) return s;
        const QByteArray bytes = pedal->hostRead(qint64(count));
        // hostRead already stops at count; taking the minimum again guarantees the copy never
        // writes past the caller's buffer.
        const qsizetype n = qMin<qsizetype>(bytes.size(), qsizetype(count));
        std::copy(bytes.constBegin(), bytes.constBegin() + n, buffer);
        *bytesRead = DWORD(n);
        return FT_OK;
    }
    FT_STATUS write(const char* buffer, DWORD count, DWORD* bytesWritten) override
    {
        if (FT_STATUS s = check()) return s;
        // While the pedal is present, hostWrite reports every byte as accepted, even the ones
        // dropped because the buffer was full, so bytesWritten equals count. Its -1 (unplugged)
        // becomes FT_IO_ERROR.
        const qint64 n = pedal->hostWrite(QByteArray(buffer, qsizetype(count)));
        if (n < 0) return FT_IO_ERROR;
        *bytesWritten = DWORD(n);
        return FT_OK;
    }
    FT_STATUS purge(ULONG mask) override
    {
        if (FT_STATUS s = check()) return s;
        // The FT purge bits are turned into booleans; a mask with both bits set clears both
        // directions.
        pedal->hostPurge(mask & FT_PURGE_RX, mask & FT_PURGE_TX);
        return FT_OK;
    }
    // The adapter's latency timer is the turnaround the pedal's answers take.
    FT_STATUS setLatencyTimer(UCHAR ms) override
    {
        if (FT_STATUS s = check()) return s;
        pedal->setLatencyMs(ms);
        return FT_OK;
    }
    FT_STATUS getLatencyTimer(UCHAR* ms) override
    {
        if (FT_STATUS s = check()) return s;
        *ms = UCHAR(pedal->latencyMs());
        return FT_OK;
    }
    FT_STATUS setBaudRate(ULONG baud) override
    {
        if (FT_STATUS s = check()) return s;
        // The pedal silently ignores a zero rate, so rejecting it here is what lets the caller see
        // the error.
        if (baud == 0) return FT_INVALID_BAUD_RATE;
        pedal->setBaudRate(baud);
        return FT_OK;
    }
    FT_STATUS setDataCharacteristics(UCHAR wordLength, UCHAR stopBits, UCHAR parity) override
    {
        if (FT_STATUS s = check()) return s;
        // Accepts only 7 or 8 data bits, one or two stop bits, and parity codes up to
        // FT_PARITY_SPACE; anything else leaves the pedal's format unchanged.
        if ((wordLength != FT_BITS_7 && wordLength != FT_BITS_8) ||
            (stopBits != FT_STOP_BITS_1 && stopBits != FT_STOP_BITS_2) || parity > FT_PARITY_SPACE)
            return FT_INVALID_PARAMETER;
        pedal->setDataCharacteristics(wordLength, stopBits, parity);
        return FT_OK;
    }

private:
    // The pedal may be unplugged, or replaced by another one (tests).
    FT_STATUS check() const
    {
        // Compares pointers, so a port opened on one pedal gets FT_DEVICE_NOT_FOUND once a test
        // installs another pedal or none. A pedal that is installed but unplugged gives
        // FT_IO_ERROR.
        if (pedal::InstalledVirtualPedal() != pedal) return FT_DEVICE_NOT_FOUND;
        return pedal->present() ? FT_OK : FT_IO_ERROR;
    }

    pedal::VirtualPedal* pedal;
};

}  // namespace

QList<FtDeviceEntry> VirtualBackend::listDevices()
{
    pedal::VirtualPedal* pedal = pedal::InstalledVirtualPedal();
    if (!pedal || !pedal->present()) return {};
    // At most one entry is listed; its third field is the backend name.
    return {{pedal->serialNumber(), pedal->description(), QStringLiteral("virtual")}};
}

FT_STATUS VirtualBackend::open(const FtDeviceEntry& device, std::unique_ptr<FtPort>& port)
{
    // The entry is not needed because at most one pedal is listed. The port keeps a plain pointer
    // and does not own the pedal.
    Q_UNUSED(device);
    pedal::VirtualPedal* pedal = pedal::InstalledVirtualPedal();
    if (!pedal || !pedal->present()) return FT_DEVICE_NOT_FOUND;
    port = std::make_unique<VirtualPort>(pedal);
    return FT_OK;
}

}  // namespace ft

namespace pedal {

namespace {
void installRunPedal()
{
    // A function-local static, so the pedal is built on the first call and lives until the program
    // ends.
    static VirtualPedal runPedal;
    InstallVirtualPedal(&runPedal);
    ft::AddBackend(std::make_shared<ft::VirtualBackend>());
}
}  // namespace

void UseVirtualPedal()
{
    // Only stores the function; no pedal or backend exists until it is called.
    VirtualPedalBackendInstaller = &installRunPedal;
}

}  // namespace pedal
