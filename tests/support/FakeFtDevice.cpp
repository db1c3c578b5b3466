/*
 * Implements the scripted FT backend. Each FakePort made by open() shares its Device through a
 * shared_ptr, so the Device reference a test holds sees every call the code under test makes.
 * Incoming bytes carry due times on the platform clock: arrive() queues them, and queue() moves
 * due entries into the arrived buffer whenever a status or read call asks, so bytes appear only as
 * the virtual clock passes. Every port call except close first goes through check(), which applies
 * unplugging and scripted failures.
 */
#include "FakeFtDevice.h"

#include "platform/Timing.h"

using namespace ft;

namespace {

class FakePort final : public FtPort {
public:
    explicit FakePort(std::shared_ptr<FakeFtDevice::Device> device) : d(std::move(device)) {}

    FT_STATUS getQueueStatus(DWORD* rxBytes) override
    {
        if (FT_STATUS s = check("FT_GetQueueStatus")) return s;
        *rxBytes = DWORD(d->queue().size());
        return FT_OK;
    }
    FT_STATUS read(char* buffer, DWORD count, DWORD* bytesRead) override
    {
        if (FT_STATUS s = check("FT_Read")) return s;
        QByteArray& q = d->queue();
        // At most count bytes are read and the rest stay queued: 10 queued bytes read with count 4
        // return 4 and leave 6.
        const qsizetype n = qMin<qsizetype>(qsizetype(count), q.size());
        std::copy(q.constBegin(), q.constBegin() + n, buffer);
        q.remove(0, n);
        *bytesRead = DWORD(n);
        return FT_OK;
    }
    FT_STATUS write(const char* buffer, DWORD count, DWORD* bytesWritten) override
    {
        if (FT_STATUS s = check("FT_Write")) return s;
        // A limit of 0 writes nothing and reports 0 bytes. A shortened write still consumes the
        // next scripted reply.
        if (d->writeLimit >= 0) count = qMin(count, DWORD(d->writeLimit));
        const QByteArray bytes(buffer, qsizetype(count));
        d->writes.append(bytes);
        *bytesWritten = count;
        if (!d->replies.empty()) {
            const QList<FakeFtDevice::Piece> pieces = d->replies.front();
            d->replies.pop_front();
            // Gaps accumulate. Pieces with afterMs 0, 50 and 20 arrive 0, 50 and 70 ms after the
            // write.
            int at = 0;
            for (const auto& piece : pieces) {
                at += piece.afterMs;
                d->arrive(piece.bytes, at);
            }
        }
        if (d->onWrite) d->onWrite(*d, bytes);
        return FT_OK;
    }
    FT_STATUS purge(ULONG mask) override
    {
        if (FT_STATUS s = check("FT_Purge")) return s;
        // Only bytes already due are dropped. A pending piece due later than the purge still
        // arrives afterwards.
        if (mask & FT_PURGE_RX) {
            d->queue().clear();
            ++d->rxPurges;
        }
        if (mask & FT_PURGE_TX) ++d->txPurges;
        return FT_OK;
    }
    FT_STATUS setBaudRate(ULONG baud) override
    {
        if (FT_STATUS s = check("FT_SetBaudRate")) return s;
        d->baudRate = baud;
        return FT_OK;
    }
    FT_STATUS setDataCharacteristics(UCHAR wordLength, UCHAR stopBits, UCHAR parity) override
    {
        if (FT_STATUS s = check("FT_SetDataCharacteristics")) return s;
        d->wordLength = wordLength;
        d->stopBits = stopBits;
        d->parity = parity;
        return FT_OK;
    }
    FT_STATUS close() override
    {
        // close bypasses check(), so it succeeds even on an unplugged or failing device and always
        // clears isOpen.
        ++d->closes;
        d->isOpen = false;
        return FT_OK;
    }

private:
    FT_STATUS check(const QString& call)
    {
        // Calls to an unplugged device return unplugStatus and are not counted.
        if (d->unplugged()) return d->unplugStatus;
        const int made = ++d->calls[call];
        // A failuresAfter entry takes precedence over failures. With a value of 2, the first two
        // calls pass and the third returns FT_IO_ERROR.
        if (d->failuresAfter.contains(call) && made > d->failuresAfter.value(call)) return FT_IO_ERROR;
        return d->failures.value(call, FT_OK);
    }

    std::shared_ptr<FakeFtDevice::Device> d;
};

}  // namespace

void FakeFtDevice::Device::arrive(const QByteArray& bytes, int afterMs)
{
    // The due time is absolute, measured from the clock at the moment of queueing.
    pending.push_back({platform::NowUs() + qint64(afterMs) * 1000, bytes});
}

void FakeFtDevice::Device::unplug(int afterMs)
{
    unplugAtUs = platform::NowUs() + qint64(afterMs) * 1000;
}

bool FakeFtDevice::Device::unplugged() const
{
    // -1 means never unplugged. unplug(0) takes effect at once, because now >= now.
    return unplugAtUs >= 0 && platform::NowUs() >= unplugAtUs;
}

QByteArray& FakeFtDevice::Device::queue()
{
    const qint64 now = platform::NowUs();
    // Entries are released in the order they were queued; the loop stops at the first one not yet
    // due.
    while (!pending.empty() && pending.front().atUs <= now) {
        arrived.append(pending.front().bytes);
        pending.pop_front();
    }
    return arrived;
}

QList<FtDeviceEntry> FakeFtDevice::listDevices()
{
    QList<FtDeviceEntry> list;
    for (const auto& d : std::as_const(devices))
        if (!d->unplugged()) list.append({d->serialNumber, d->description, d->serialNumber});
    return list;
}

FT_STATUS FakeFtDevice::open(const FtDeviceEntry& entry, std::unique_ptr<FtPort>& port)
{
    for (const auto& d : std::as_const(devices)) {
        if (d->serialNumber != entry.location) continue;
        // Checks run in order: unplugged, then scripted open status, then already open. A second
        // open without a close fails.
        if (d->unplugged()) return FT_DEVICE_NOT_FOUND;
        if (d->openStatus != FT_OK) return d->openStatus;
        if (d->isOpen) return FT_DEVICE_NOT_OPENED;
        d->isOpen = true;
        ++d->opens;
        // The port holds the same Device, so its state persists across close and reopen.
        port = std::make_unique<FakePort>(d);
        return FT_OK;
    }
    return FT_DEVICE_NOT_FOUND;
}

FakeFtDevice::Device& FakeFtDevice::addDevice(const QString& serialNumber, const QString& description)
{
    auto d = std::make_shared<Device>();
    d->serialNumber = serialNumber;
    d->description = description;
    devices.append(d);
    return *d;
}

std::shared_ptr<FakeFtDevice> FakeFtDevice::install()
{
    auto fake = std::make_shared<FakeFtDevice>();
    fake->addDevice("BR000015", "Brontle MK3");
    ft::AddBackend(fake);
    return fake;
}

QByteArray DecimalReply(const QList<int>& values)
{
    QByteArray bytes;
    // {14, 0} gives "14\r\n0\r\n", and an empty list gives an empty array.
    for (int v : values) bytes += QByteArray::number(v) + "\r\n";
    return bytes;
}
