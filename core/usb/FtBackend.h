#pragma once
#include <QList>
#include <QString>
#include <memory>

#include "usb/FtDevice.h"

// The backends behind the FT device layer.  Each one lists the devices it can
// reach and opens one of them as a port; the layer (usb/FtDevice.cpp) turns
// ports into handles and routes the FT_* calls to them.
namespace ft {

class FtPort {
public:
    virtual ~FtPort() = default;
    // Bytes that have arrived and wait to be read.
    virtual FT_STATUS getQueueStatus(DWORD* rxBytes) = 0;
    // Takes at most `count` of the waiting bytes; never waits for more.
    virtual FT_STATUS read(char* buffer, DWORD count, DWORD* bytesRead) = 0;
    virtual FT_STATUS write(const char* buffer, DWORD count, DWORD* bytesWritten) = 0;
    virtual FT_STATUS purge(ULONG mask) = 0;
    virtual FT_STATUS setBaudRate(ULONG baud) = 0;
    virtual FT_STATUS setDataCharacteristics(UCHAR wordLength, UCHAR stopBits, UCHAR parity) = 0;
    virtual FT_STATUS setTimeouts(ULONG readMs, ULONG writeMs)
    {
        Q_UNUSED(readMs);
        Q_UNUSED(writeMs);
        return FT_OK;
    }
    virtual FT_STATUS resetDevice() { return FT_OK; }
    // The adapter's latency timer in milliseconds (how long it holds received
    // bytes before handing them over); FT_NOT_SUPPORTED where the port has none.
    virtual FT_STATUS setLatencyTimer(UCHAR) { return FT_NOT_SUPPORTED; }
    virtual FT_STATUS getLatencyTimer(UCHAR*) { return FT_NOT_SUPPORTED; }
    // Releases the device; the port is destroyed right after.
    virtual FT_STATUS close() { return FT_OK; }
};

struct FtDeviceEntry {
    QString serialNumber;
    QString description;
    QString location;  // backend's own key (port path, library index, ...)
};

class FtBackend {
public:
    virtual ~FtBackend() = default;
    virtual QString name() const = 0;
    virtual QList<FtDeviceEntry> listDevices() = 0;
    // On FT_OK `port` holds the opened device.
    virtual FT_STATUS open(const FtDeviceEntry& device, std::unique_ptr<FtPort>& port) = 0;
    // True when this backend's serial numbers can be longer than an open
    // call carries (port paths): FT_OpenEx then also takes the one device
    // whose serial number begins with the FT_OPEN_TEXT_LIMIT characters given.
    virtual bool longSerialNumbers() const { return false; }
};

// The installed backends, asked in the order they were added.
void AddBackend(std::shared_ptr<FtBackend> backend);
void RemoveBackend(const FtBackend* backend);
QList<std::shared_ptr<FtBackend>> Backends();
// Closes every open handle and removes every backend (tests, shutdown).
void ResetDeviceLayer();
// Number of handles open right now.
int OpenHandleCount();

}  // namespace ft
