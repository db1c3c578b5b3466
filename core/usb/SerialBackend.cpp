#include "usb/SerialBackend.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSerialPortInfo>

#if defined(Q_OS_LINUX)
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace ft {
namespace {

constexpr int WriteDrainMs = 2000;

// Errors after which the port is no use any more: the adapter was pulled, the
// pseudo-terminal's program ended (its reads then give end of file or EIO).
bool meansGone(QSerialPort::SerialPortError error)
{
    switch (error) {
        case QSerialPort::ResourceError:
        case QSerialPort::DeviceNotFoundError:
        case QSerialPort::PermissionError:
        case QSerialPort::ReadError:
            return true;
        default:
            return false;
    }
}

class SerialPort final : public FtPort {
public:
    explicit SerialPort(const QString& location)
    {
        port.setPortName(location);
        // A hung-up port keeps its notifiers firing (reads of 0 bytes, failed
        // writes retried): close it at the first such error, whoever is
        // using the link right now.
        QObject::connect(&port, &QSerialPort::errorOccurred, &port, [this](QSerialPort::SerialPortError error) {
            if (!port.isOpen() || !meansGone(error)) return;
            noteGone(error);
            // Not from inside the port's own notification: closing deletes
            // the notifier that is calling.
            QMetaObject::invokeMethod(&port, [this] { closeIfGone(); }, Qt::QueuedConnection);
        });
    }

    bool openPort()
    {
        if (!port.open(QIODevice::ReadWrite)) return false;
        // A flood faster than the editor reads must not grow memory without
        // limit; beyond this the operating system's own buffer holds the rest.
        port.setReadBufferSize(SerialBackend::ReadBufferBytes);
        // The bridge's defaults: 9600 8N1, no flow control.
        port.setBaudRate(9600);
        port.setDataBits(QSerialPort::Data8);
        port.setStopBits(QSerialPort::OneStop);
        port.setParity(QSerialPort::NoParity);
        port.setFlowControl(QSerialPort::NoFlowControl);
        return true;
    }

    FT_STATUS getQueueStatus(DWORD* rxBytes) override
    {
        if (!poll()) return failure();
        *rxBytes = DWORD(qMin<qint64>(port.bytesAvailable(), 0x7fffffff));
        return FT_OK;
    }

    FT_STATUS read(char* buffer, DWORD count, DWORD* bytesRead) override
    {
        if (!poll()) return failure();
        const qint64 n = port.read(buffer, qint64(count));
        if (n < 0) return failure();
        *bytesRead = DWORD(n);
        return FT_OK;
    }

    FT_STATUS write(const char* buffer, DWORD count, DWORD* bytesWritten) override
    {
        if (!usable()) return failure();
        const qint64 n = port.write(buffer, qint64(count));
        if (n < 0) return failedWrite();
        // Hand the bytes to the driver now, within a bound.
        QElapsedTimer clock;
        clock.start();
        while (!gone && port.bytesToWrite() > 0 && clock.elapsed() < WriteDrainMs)
            if (!port.waitForBytesWritten(int(WriteDrainMs - clock.elapsed()))) break;
        if (gone || (port.error() != QSerialPort::NoError && port.error() != QSerialPort::TimeoutError))
            return failedWrite();
        const qint64 left = qMin(n, port.bytesToWrite());
        *bytesWritten = DWORD(n - left);
        if (left > 0) {
            // The rest must not reach the pedal later, unannounced, after
            // the caller has been told that the write was cut short.
            port.clear(QSerialPort::Output);
            port.clearError();
        }
        return FT_OK;
    }

    FT_STATUS purge(ULONG mask) override
    {
        // The transmit side holds nothing to drop: write() hands every byte
        // to the driver before it returns, or takes back what did not go.
        // Flushing the driver's queue would take back bytes a write already
        // reported sent (a parameter write followed at once by a report
        // request lost the write while the other side had yet to read it).
        if (!usable()) return failure();
        if (!(mask & FT_PURGE_RX)) return FT_OK;
        poll();  // take what the driver holds, so that it is dropped too
        if (!usable() || !port.clear(QSerialPort::Input)) return failure();
        return FT_OK;
    }

    FT_STATUS setBaudRate(ULONG baud) override
    {
        if (!usable()) return failure();
        if (baud == 0) return FT_INVALID_BAUD_RATE;
        return port.setBaudRate(qint32(baud)) ? FT_OK : FT_INVALID_BAUD_RATE;
    }

    FT_STATUS setDataCharacteristics(UCHAR wordLength, UCHAR stopBits, UCHAR parity) override
    {
        if (!usable()) return failure();
        QSerialPort::DataBits bits;
        switch (wordLength) {
            case FT_BITS_7:
                bits = QSerialPort::Data7;
                break;
            case FT_BITS_8:
                bits = QSerialPort::Data8;
                break;
            default:
                return FT_INVALID_PARAMETER;
        }
        QSerialPort::StopBits stops;
        switch (stopBits) {
            case FT_STOP_BITS_1:
                stops = QSerialPort::OneStop;
                break;
            case FT_STOP_BITS_2:
                stops = QSerialPort::TwoStop;
                break;
            default:
                return FT_INVALID_PARAMETER;
        }
        QSerialPort::Parity par;
        switch (parity) {
            case FT_PARITY_NONE:
                par = QSerialPort::NoParity;
                break;
            case FT_PARITY_ODD:
                par = QSerialPort::OddParity;
                break;
            case FT_PARITY_EVEN:
                par = QSerialPort::EvenParity;
                break;
            case FT_PARITY_MARK:
                par = QSerialPort::MarkParity;
                break;
            case FT_PARITY_SPACE:
                par = QSerialPort::SpaceParity;
                break;
            default:
                return FT_INVALID_PARAMETER;
        }
        // A pseudo-terminal cannot carry parity; it keeps 8N1 and the
        // setting is taken as applied.
        const bool ok = port.setDataBits(bits) & port.setStopBits(stops) & port.setParity(par);
        if (!ok && port.error() == QSerialPort::ResourceError) return failure();
        port.clearError();
        return FT_OK;
    }

    FT_STATUS close() override
    {
        port.close();
        return FT_OK;
    }

    // Linux's FTDI driver runs the adapter's latency timer at 1 ms while the
    // port's low-latency flag is set, at its default 16 ms otherwise.  Other
    // drivers and pseudo-terminals have no such flag: not supported.
    FT_STATUS setLatencyTimer(UCHAR ms) override
    {
#if defined(Q_OS_LINUX)
        if (!usable()) return failure();
        serial_struct settings{};
        if (::ioctl(int(port.handle()), TIOCGSERIAL, &settings) != 0) return FT_NOT_SUPPORTED;
        if (ms <= 1)
            settings.flags |= ASYNC_LOW_LATENCY;
        else
            settings.flags &= ~ASYNC_LOW_LATENCY;
        if (::ioctl(int(port.handle()), TIOCSSERIAL, &settings) != 0) return FT_NOT_SUPPORTED;
        return FT_OK;
#else
        Q_UNUSED(ms);
        return FT_NOT_SUPPORTED;
#endif
    }
    FT_STATUS getLatencyTimer(UCHAR* ms) override
    {
#if defined(Q_OS_LINUX)
        if (!usable()) return failure();
        serial_struct settings{};
        if (::ioctl(int(port.handle()), TIOCGSERIAL, &settings) != 0) return FT_NOT_SUPPORTED;
        *ms = (settings.flags & ASYNC_LOW_LATENCY) ? 1 : 16;
        return FT_OK;
#else
        Q_UNUSED(ms);
        return FT_NOT_SUPPORTED;
#endif
    }

private:
    // Moves what the operating system holds into the port's buffer without
    // waiting; false when the device is gone.
    bool poll()
    {
        if (!usable()) return false;
        port.waitForReadyRead(0);
        if (meansGone(port.error())) noteGone(port.error());
        return usable();
    }

    // False once the device is gone (the port is then closed) or the port
    // was never open.
    bool usable()
    {
        closeIfGone();
        return port.isOpen();
    }

    void noteGone(QSerialPort::SerialPortError error)
    {
        if (gone) return;
        gone = true;
        goneStatus = error == QSerialPort::DeviceNotFoundError ? FT_DEVICE_NOT_FOUND : FT_IO_ERROR;
    }

    // Closing stops the port's notifiers and drops what waits to be sent.
    void closeIfGone()
    {
        if (gone && port.isOpen()) port.close();
    }

    // A write that failed leaves nothing queued to be retried behind the
    // caller's back.
    FT_STATUS failedWrite()
    {
        if (meansGone(port.error())) noteGone(port.error());
        if (usable()) port.clear(QSerialPort::Output);
        return failure();
    }

    FT_STATUS failure()
    {
        if (gone) return goneStatus;
        if (!port.isOpen()) return FT_DEVICE_NOT_OPENED;
        switch (port.error()) {
            case QSerialPort::WriteError:
                return FT_FAILED_TO_WRITE_DEVICE;
            default:
                return FT_IO_ERROR;
        }
    }

    QSerialPort port;
    bool gone = false;
    // What every call returns once the device is gone.
    FT_STATUS goneStatus = FT_IO_ERROR;
};

}  // namespace

SerialBackend::SerialBackend(QStringList extraPorts) : extraPorts(std::move(extraPorts)) {}

QList<FtDeviceEntry> SerialBackend::listDevices()
{
    QList<FtDeviceEntry> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (!info.hasVendorIdentifier() || info.vendorIdentifier() != FtdiVendorId) continue;
        if (extraPorts.contains(info.systemLocation())) continue;
        const QString serial = info.serialNumber().isEmpty() ? info.systemLocation() : info.serialNumber();
        devices.append({serial, info.description(), info.systemLocation()});
    }
    for (const QString& path : extraPorts) devices.append({path, QStringLiteral("Serial port ") + path, path});
    return devices;
}

FT_STATUS SerialBackend::open(const FtDeviceEntry& device, std::unique_ptr<FtPort>& port)
{
    auto serial = std::make_unique<SerialPort>(device.location);
    if (!serial->openPort()) return FT_DEVICE_NOT_OPENED;
    port = std::move(serial);
    return FT_OK;
}

}  // namespace ft
