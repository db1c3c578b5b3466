/*
 * Loads the vendor's D2XX library at run time, resolves its entry points by name into an `Api`
 * table, and serves the device layer through that table. `listDevices` asks the library for the
 * count and then for each device's serial number and description by index. `open` opens a device
 * by serial number and wraps the returned library handle in a `D2xxPort`. That port forwards every
 * call through the same table, which the backend owns. The backend must therefore outlive every
 * port it opened. When the library or any required entry point is missing, `api` stays null:
 * nothing is listed and nothing opens.
 */
#include "usb/D2xxBackend.h"

#include <array>

namespace ft {
namespace {

// Stores the library's symbol for `name` in `fn`, cast to the entry point's type; false when the
// library does not export it.
template <typename Fn>
bool resolve(QLibrary& library, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(library.resolve(name));
    return fn != nullptr;
}

class D2xxPort final : public FtPort {
public:
    // `api` is a reference into the backend's table, so the backend must stay alive while this
    // port exists.
    D2xxPort(const D2xxBackend::Api& api, FT_HANDLE handle) : api(api), handle(handle) {}
    ~D2xxPort() override
    {
        // `close()` nulls the handle, so a port already closed is not closed a second time here.
        if (handle) api.close(handle);
    }
    FT_STATUS getQueueStatus(DWORD* rxBytes) override { return api.getQueueStatus(handle, rxBytes); }
    FT_STATUS read(char* buffer, DWORD count, DWORD* bytesRead) override
    {
        // The library's FT_Read returns only when `count` bytes have come (no
        // read time-out is set); ask for no more than are waiting.
        DWORD waiting = 0;
        const FT_STATUS status = api.getQueueStatus(handle, &waiting);
        if (status != FT_OK) return status;
        // With 64 bytes asked for and 5 waiting, the library is asked for 5; with none waiting, it
        // is asked for 0.
        return api.read(handle, buffer, qMin(count, waiting), bytesRead);
    }
    FT_STATUS write(const char* buffer, DWORD count, DWORD* bytesWritten) override
    {
        // The library's read/write entry point type takes a non-const buffer.
        return api.write(handle, const_cast<char*>(buffer), count, bytesWritten);
    }
    FT_STATUS purge(ULONG mask) override { return api.purge(handle, mask); }
    FT_STATUS setBaudRate(ULONG baud) override { return api.setBaudRate(handle, baud); }
    FT_STATUS setDataCharacteristics(UCHAR wordLength, UCHAR stopBits, UCHAR parity) override
    {
        return api.setDataCharacteristics(handle, wordLength, stopBits, parity);
    }
    FT_STATUS setTimeouts(ULONG readMs, ULONG writeMs) override { return api.setTimeouts(handle, readMs, writeMs); }
    FT_STATUS resetDevice() override { return api.resetDevice(handle); }
    FT_STATUS setLatencyTimer(UCHAR ms) override
    {
        // The latency entry points are optional and may be null when the library lacks them.
        return api.setLatencyTimer ? api.setLatencyTimer(handle, ms) : FT_NOT_SUPPORTED;
    }
    FT_STATUS getLatencyTimer(UCHAR* ms) override
    {
        return api.getLatencyTimer ? api.getLatencyTimer(handle, ms) : FT_NOT_SUPPORTED;
    }
    FT_STATUS close() override
    {
        const FT_STATUS status = api.close(handle);
        // Nulling the handle keeps the destructor from closing it again.
        handle = nullptr;
        return status;
    }

private:
    const D2xxBackend::Api& api;
    FT_HANDLE handle;
};

}  // namespace

D2xxBackend::D2xxBackend()
{
    // QLibrary adds the platform's prefix and suffix: ftd2xx.dll, libftd2xx.so.
    library.setFileName(QStringLiteral("ftd2xx"));
    // Without the library, `api` stays null and `loaded()` reports false.
    if (!library.load()) return;
    auto candidate = std::make_unique<Api>();
    // `&&` stops at the first name not found; the half-filled candidate is then dropped.
    const bool complete =
        resolve(library, "FT_ListDevices", candidate->listDevices) &&
        resolve(library, "FT_OpenEx", candidate->openEx) && resolve(library, "FT_Close", candidate->close) &&
        resolve(library, "FT_Read", candidate->read) && resolve(library, "FT_Write", candidate->write) &&
        resolve(library, "FT_ResetDevice", candidate->resetDevice) &&
        resolve(library, "FT_SetBaudRate", candidate->setBaudRate) &&
        resolve(library, "FT_SetDataCharacteristics", candidate->setDataCharacteristics) &&
        resolve(library, "FT_Purge", candidate->purge) && resolve(library, "FT_SetTimeouts", candidate->setTimeouts) &&
        resolve(library, "FT_GetQueueStatus", candidate->getQueueStatus);
    if (complete) {
        // Results are ignored: a missing latency entry point stays null and the port answers
        // FT_NOT_SUPPORTED.
        resolve(library, "FT_SetLatencyTimer", candidate->setLatencyTimer);
        resolve(library, "FT_GetLatencyTimer", candidate->getLatencyTimer);
        api = std::move(candidate);
    }
    else
        library.unload();
}

// Copies the given table; no library is loaded, so every call goes to these entry points.
D2xxBackend::D2xxBackend(const Api& entryPoints) : api(std::make_unique<Api>(entryPoints)) {}

D2xxBackend::~D2xxBackend() = default;

QList<FtDeviceEntry> D2xxBackend::listDevices()
{
    QList<FtDeviceEntry> devices;
    if (!api) return devices;
    DWORD count = 0;
    if (api->listDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK) return devices;
    // At most 64 devices are listed, whatever count the library reports.
    for (DWORD i = 0; i < count && i < 64; ++i) {
        // One byte more than the library's text size, zero-filled, so the text stays terminated.
        std::array<char, FT_LIST_TEXT_SIZE + 1> serial{};
        std::array<char, FT_LIST_TEXT_SIZE + 1> description{};
        // The by-index mode takes the index itself in the pointer argument.
        void* index = reinterpret_cast<void*>(quintptr(i));
        // A device whose serial number cannot be read is left out.
        if (api->listDevices(index, serial.data(), FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER) != FT_OK) continue;
        // Status ignored: on failure the zero-filled buffer yields an empty description.
        api->listDevices(index, description.data(), FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
        // The serial number doubles as the location, because `open` finds the device by serial
        // number.
        devices.append({QString::fromLocal8Bit(serial.data()), QString::fromLocal8Bit(description.data()),
                        QString::fromLocal8Bit(serial.data())});
    }
    return devices;
}

FT_STATUS D2xxBackend::open(const FtDeviceEntry& device, std::unique_ptr<FtPort>& port)
{
    if (!api) return FT_DEVICE_NOT_FOUND;
    QByteArray serial = device.location.toLocal8Bit();
    FT_HANDLE handle = nullptr;
    const FT_STATUS status = api->openEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle);
    if (status != FT_OK) return status;
    // The port now owns the handle and closes it when closed or destroyed.
    port = std::make_unique<D2xxPort>(*api, handle);
    return FT_OK;
}

}  // namespace ft
