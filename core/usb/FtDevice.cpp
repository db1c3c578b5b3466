/*
 * Implements the FT_* calls on top of the installed backends, with all state held in one `Layer`.
 * Taking the list asks each backend in order and merges entries that share a serial number into
 * one device. The first backend to list a device is the one tried first, and the others act as
 * fallbacks. Counting and both open calls retake the list; listing by index reuses the last list
 * taken. Opening stores the backend's port under a fresh handle, and every other call finds its
 * port by that handle.
 */
#include "usb/FtDevice.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "usb/FtBackend.h"

namespace ft {
namespace {

// One entry of the merged device list.
struct ListedDevice {
    std::shared_ptr<FtBackend> backend;
    FtDeviceEntry entry;
    // The same adapter as another backend lists it (the vendor library and
    // the kernel's serial driver both see it); tried when `backend` cannot
    // open it.
    QList<std::pair<std::shared_ptr<FtBackend>, FtDeviceEntry>> others;
};

struct OpenDevice {
    std::shared_ptr<FtBackend> backend;  // keeps the backend alive while its port is open
    std::unique_ptr<FtPort> port;
};

struct Layer {
    QList<std::shared_ptr<FtBackend>> backends;
    QList<ListedDevice> listed;
    // Tells the by-index listing whether a list exists yet, so it can be used before any count.
    bool listTaken = false;
    // Maps each handle's number to its port and backend.
    std::map<quintptr, OpenDevice> open;
    // Handles are never reused, so a stale handle stays invalid.
    quintptr nextHandle = 0x00B10000;
};

// Created on first use and shared by every call in this file.
Layer& layer()
{
    static Layer instance;
    return instance;
}

void takeList()
{
    Layer& l = layer();
    l.listed.clear();
    for (const auto& backend : std::as_const(l.backends))
        for (const FtDeviceEntry& entry : backend->listDevices()) {
            // One adapter, one entry: the serial number names it, whichever
            // backend reaches it.
            auto same = std::find_if(l.listed.begin(), l.listed.end(), [&](const ListedDevice& d) {
                // Entries with an empty serial number are never merged. The same backend listing
                // one serial number twice keeps both entries.
                return d.backend != backend && !entry.serialNumber.isEmpty() &&
                       d.entry.serialNumber == entry.serialNumber;
            });
            if (same != l.listed.end())
                same->others.append({backend, entry});
            else
                l.listed.append({backend, entry, {}});
        }
    l.listTaken = true;
}

FtPort* portOf(FT_HANDLE handle)
{
    auto& open = layer().open;
    // Unknown handles give nullptr, which every caller turns into FT_INVALID_HANDLE.
    auto it = open.find(reinterpret_cast<quintptr>(handle));
    return it == open.end() ? nullptr : it->second.port.get();
}

void copyText(const QString& text, void* buffer)
{
    // Keeps at most 63 bytes so the terminator fits the 64-byte buffer; a 70-byte serial number
    // ends with '\0' at index 63.
    const QByteArray bytes = text.toLocal8Bit().left(FT_LIST_TEXT_SIZE - 1);
    auto* out = static_cast<char*>(buffer);
    std::memcpy(out, bytes.constData(), size_t(bytes.size()));
    out[bytes.size()] = '\0';
}

FT_STATUS openThrough(const std::shared_ptr<FtBackend>& backend, const FtDeviceEntry& entry, FT_HANDLE* pHandle)
{
    std::unique_ptr<FtPort> port;
    const FT_STATUS status = backend->open(entry, port);
    if (status != FT_OK) return status;
    // A backend that reports success without a port counts as a failed open.
    if (!port) return FT_DEVICE_NOT_OPENED;
    Layer& l = layer();
    const quintptr handle = l.nextHandle;
    // Handles step by 0x10: the first is 0x00B10000, the second 0x00B10010.
    l.nextHandle += 0x10;
    l.open[handle] = OpenDevice{backend, std::move(port)};
    *pHandle = reinterpret_cast<FT_HANDLE>(handle);
    return FT_OK;
}

// Through the backend that listed the device first, else through one that
// lists it too (the kernel's driver may hold an adapter the vendor library
// sees but cannot open, or the other way round).
FT_STATUS openListed(const ListedDevice& device, FT_HANDLE* pHandle)
{
    // When every backend fails, the status returned is the first backend's.
    const FT_STATUS status = openThrough(device.backend, device.entry, pHandle);
    if (status == FT_OK) return status;
    for (const auto& [backend, entry] : device.others)
        if (openThrough(backend, entry, pHandle) == FT_OK) return FT_OK;
    return status;
}

}  // namespace

void AddBackend(std::shared_ptr<FtBackend> backend)
{
    // A null backend is ignored.
    if (backend) layer().backends.append(std::move(backend));
}

void RemoveBackend(const FtBackend* backend)
{
    Layer& l = layer();
    l.backends.removeIf([backend](const std::shared_ptr<FtBackend>& b) { return b.get() == backend; });
    // Devices first listed by the removed backend leave the list too. Open ports keep their
    // backend alive through their own reference.
    l.listed.removeIf([backend](const ListedDevice& d) { return d.backend.get() == backend; });
    for (ListedDevice& d : l.listed) d.others.removeIf([backend](const auto& o) { return o.first.get() == backend; });
}

QList<std::shared_ptr<FtBackend>> Backends()
{
    return layer().backends;
}

void ResetDeviceLayer()
{
    Layer& l = layer();
    // Each port is closed before the map is cleared, and its status is ignored; clearing destroys
    // the ports.
    for (auto& [handle, device] : l.open) device.port->close();
    l.open.clear();
    l.listed.clear();
    l.listTaken = false;
    l.backends.clear();
}

int OpenHandleCount()
{
    return int(layer().open.size());
}

FT_STATUS FT_ListDevices(void* pvArg1, void* pvArg2, DWORD dwFlags)
{
    // A count request wins when the by-index flag is set too.
    if (dwFlags & FT_LIST_NUMBER_ONLY) {
        if (!pvArg1) return FT_INVALID_PARAMETER;
        takeList();
        *static_cast<DWORD*>(pvArg1) = DWORD(layer().listed.size());
        return FT_OK;
    }
    if (dwFlags & FT_LIST_BY_INDEX) {
        if (!pvArg2) return FT_INVALID_PARAMETER;
        // Indices refer to the last list taken, so an index from an older count may name another
        // device.
        if (!layer().listTaken) takeList();
        const auto index = reinterpret_cast<quintptr>(pvArg1);
        const auto& listed = layer().listed;
        // An index past the end gives FT_DEVICE_NOT_FOUND.
        if (index >= quintptr(listed.size())) return FT_DEVICE_NOT_FOUND;
        const FtDeviceEntry& entry = listed[qsizetype(index)].entry;
        // The serial number wins when both text flags are set.
        if (dwFlags & FT_OPEN_BY_SERIAL_NUMBER)
            copyText(entry.serialNumber, pvArg2);
        else if (dwFlags & FT_OPEN_BY_DESCRIPTION)
            copyText(entry.description, pvArg2);
        else
            return FT_INVALID_PARAMETER;
        return FT_OK;
    }
    return FT_INVALID_PARAMETER;
}

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle)
{
    if (!pHandle) return FT_INVALID_PARAMETER;
    // The list is retaken, so `deviceNumber` counts in the current list.
    takeList();
    const auto& listed = layer().listed;
    if (deviceNumber < 0 || deviceNumber >= listed.size()) return FT_DEVICE_NOT_FOUND;
    return openListed(listed[deviceNumber], pHandle);
}

FT_STATUS FT_OpenEx(void* pvArg1, DWORD dwFlags, FT_HANDLE* pHandle)
{
    if (!pvArg1 || !pHandle) return FT_INVALID_PARAMETER;
    const QString wanted = QString::fromLocal8Bit(static_cast<const char*>(pvArg1));
    takeList();
    // Any call without the description flag matches by serial number.
    const bool bySerial = !(dwFlags & FT_OPEN_BY_DESCRIPTION);
    const ListedDevice* cut = nullptr;
    int cutMatches = 0;
    for (const ListedDevice& device : std::as_const(layer().listed)) {
        const QString& key = bySerial ? device.entry.serialNumber : device.entry.description;
        // An exact match opens at once, even after prefix matches.
        if (key == wanted) return openListed(device, pHandle);
        // A port path longer than an open call carries arrives cut short.
        if (bySerial && wanted.size() == FT_OPEN_TEXT_LIMIT && device.backend->longSerialNumbers() &&
            key.size() > wanted.size() && key.startsWith(wanted)) {
            // Given 49 characters, two long paths that share them make `cutMatches` 2, and nothing
            // opens.
            cut = &device;
            ++cutMatches;
        }
    }
    // Two paths that begin alike cannot be told apart: open neither rather
    // than the wrong one.
    if (cutMatches == 1) return openListed(*cut, pHandle);
    return FT_DEVICE_NOT_FOUND;
}

FT_STATUS FT_Close(FT_HANDLE ftHandle)
{
    auto& open = layer().open;
    auto it = open.find(reinterpret_cast<quintptr>(ftHandle));
    // An unknown handle, or one already closed, gives FT_INVALID_HANDLE.
    if (it == open.end()) return FT_INVALID_HANDLE;
    // The handle is given up whatever the device says: an unplugged adapter
    // must not keep the editor linked for good.
    it->second.port->close();
    // Erasing the entry destroys the port and drops its backend reference.
    open.erase(it);
    return FT_OK;
}

FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead, DWORD* lpBytesReturned)
{
    FtPort* port = portOf(ftHandle);
    // The count is zeroed first, so a failed call still reports 0 bytes.
    if (lpBytesReturned) *lpBytesReturned = 0;
    if (!port) return FT_INVALID_HANDLE;
    if (!lpBuffer || !lpBytesReturned) return FT_INVALID_PARAMETER;
    return port->read(static_cast<char*>(lpBuffer), dwBytesToRead, lpBytesReturned);
}

FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite, DWORD* lpBytesWritten)
{
    FtPort* port = portOf(ftHandle);
    if (lpBytesWritten) *lpBytesWritten = 0;
    if (!port) return FT_INVALID_HANDLE;
    if (!lpBuffer || !lpBytesWritten) return FT_INVALID_PARAMETER;
    return port->write(static_cast<const char*>(lpBuffer), dwBytesToWrite, lpBytesWritten);
}

FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle)
{
    FtPort* port = portOf(ftHandle);
    return port ? port->resetDevice() : FT_INVALID_HANDLE;
}

FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, ULONG baudRate)
{
    FtPort* port = portOf(ftHandle);
    return port ? port->setBaudRate(baudRate) : FT_INVALID_HANDLE;
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR wordLength, UCHAR stopBits, UCHAR parity)
{
    FtPort* port = portOf(ftHandle);
    return port ? port->setDataCharacteristics(wordLength, stopBits, parity) : FT_INVALID_HANDLE;
}

FT_STATUS FT_Purge(FT_HANDLE ftHandle, ULONG mask)
{
    FtPort* port = portOf(ftHandle);
    return port ? port->purge(mask) : FT_INVALID_HANDLE;
}

FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, ULONG readTimeout, ULONG writeTimeout)
{
    FtPort* port = portOf(ftHandle);
    return port ? port->setTimeouts(readTimeout, writeTimeout) : FT_INVALID_HANDLE;
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR timer)
{
    FtPort* port = portOf(ftHandle);
    return port ? port->setLatencyTimer(timer) : FT_INVALID_HANDLE;
}

FT_STATUS FT_GetLatencyTimer(FT_HANDLE ftHandle, UCHAR* timer)
{
    FtPort* port = portOf(ftHandle);
    if (!port) return FT_INVALID_HANDLE;
    // The handle is checked before the buffer pointer.
    if (!timer) return FT_INVALID_PARAMETER;
    return port->getLatencyTimer(timer);
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* rxBytes)
{
    FtPort* port = portOf(ftHandle);
    if (!port) return FT_INVALID_HANDLE;
    if (!rxBytes) return FT_INVALID_PARAMETER;
    return port->getQueueStatus(rxBytes);
}

}  // namespace ft
