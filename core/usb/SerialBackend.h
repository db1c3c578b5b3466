#pragma once
#include <QStringList>

#include "usb/FtBackend.h"

namespace ft {

// `serial` backend: FTDI adapters (USB vendor id 0x0403) through the
// operating system's serial driver, plus the port paths given with
// --port PATH (a pseudo-terminal can stand in for the adapter; its serial
// number is its path).
class SerialBackend final : public FtBackend {
public:
    explicit SerialBackend(QStringList extraPorts = {});
    QString name() const override { return QStringLiteral("serial"); }
    QList<FtDeviceEntry> listDevices() override;
    FT_STATUS open(const FtDeviceEntry& device, std::unique_ptr<FtPort>& port) override;
    // Ports without a serial number, and those given with --port, are listed
    // under their path, which can be of any length.
    bool longSerialNumbers() const override { return true; }

    static constexpr quint16 FtdiVendorId = 0x0403;
    // Bound of the bytes an open port holds unread.
    static constexpr qint64 ReadBufferBytes = 256 * 1024;

private:
    QStringList extraPorts;
};

}  // namespace ft
