#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <deque>
#include <functional>
#include <memory>

#include "usb/FtBackend.h"

// A scripted FT backend for tests: devices whose receive queues are fed by
// scripted replies on the platform clock (VirtualTiming in the fixtures).
// A reply can come whole, in pieces with gaps, garbled, or not at all, and a
// device can be unplugged at a chosen moment.
class FakeFtDevice : public ft::FtBackend {
public:
    struct Piece {
        int afterMs = 0;  // after the write (or after the previous piece)
        QByteArray bytes;
    };

    struct Device {
        QString serialNumber;
        QString description;
        ft::FT_STATUS openStatus = ft::FT_OK;
        ft::FT_STATUS unplugStatus = ft::FT_IO_ERROR;

        // What the editor did.
        int opens = 0;
        int closes = 0;
        bool isOpen = false;
        QList<QByteArray> writes;
        quint32 baudRate = 0;
        int wordLength = -1, stopBits = -1, parity = -1;
        int rxPurges = 0, txPurges = 0;

        // A write takes at most this many bytes (-1: all), as a stalled
        // device does when the write's time runs out.
        int writeLimit = -1;

        // Calls that fail with a status, by name ("FT_GetQueueStatus",
        // "FT_Read", "FT_Write", "FT_Purge", "FT_SetBaudRate", ...).
        QMap<QString, ft::FT_STATUS> failures;
        // Calls that work this many times and then fail with FT_IO_ERROR (a
        // link lost between two calls of one operation), by name.
        QMap<QString, int> failuresAfter;
        QMap<QString, int> calls;

        // Scripted replies, one per write, in order; a write with none left
        // gets no reply (a silent pedal).
        std::deque<QList<Piece>> replies;
        // Called for every write after the scripted reply is queued.
        std::function<void(Device&, const QByteArray&)> onWrite;

        // Queue the bytes to arrive `afterMs` from now.
        void arrive(const QByteArray& bytes, int afterMs = 0);
        // The device goes away `afterMs` from now: every call then fails.
        void unplug(int afterMs = 0);
        bool unplugged() const;
        // Bytes arrived and not read yet.
        QByteArray& queue();

        struct Pending {
            qint64 atUs;
            QByteArray bytes;
        };
        std::deque<Pending> pending;
        QByteArray arrived;
        qint64 unplugAtUs = -1;
    };

    QString name() const override { return QStringLiteral("fake"); }
    QList<ft::FtDeviceEntry> listDevices() override;
    ft::FT_STATUS open(const ft::FtDeviceEntry& device, std::unique_ptr<ft::FtPort>& port) override;

    Device& addDevice(const QString& serialNumber, const QString& description);
    Device& device(int index = 0) { return *devices[index]; }
    int deviceCount() const { return int(devices.size()); }

    // Installs a fresh fake with one device as the only backend.
    static std::shared_ptr<FakeFtDevice> install();

private:
    QList<std::shared_ptr<Device>> devices;
};

// The pedal firmware's reply form: each value as decimal digits, CR, LF.
QByteArray DecimalReply(const QList<int>& values);
