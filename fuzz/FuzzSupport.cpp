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
    std::abort();
}

uint8_t Input::byte()
{
    if (left == 0) return 0;
    --left;
    return *p++;
}

uint16_t Input::word()
{
    const uint16_t high = byte();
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
        if (c == '\n') break;
        out.append(c);
    }
    return out;
}

void Device::arrive(const QByteArray& bytes, qint64 afterUs)
{
    pending.emplace_back(platform::NowUs() + afterUs, bytes);
}

QByteArray& Device::queue()
{
    const qint64 now = platform::NowUs();
    while (!pending.empty() && pending.front().first <= now) {
        arrived.append(pending.front().second);
        pending.pop_front();
    }
    return arrived;
}

namespace {

using namespace ft;

class Port final : public FtPort {
public:
    explicit Port(std::shared_ptr<Device> device) : d(std::move(device)) {}
    FT_STATUS getQueueStatus(DWORD* rxBytes) override
    {
        if (d->unplugged) return FT_IO_ERROR;
        *rxBytes = DWORD(d->queue().size());
        return FT_OK;
    }
    FT_STATUS read(char* buffer, DWORD count, DWORD* bytesRead) override
    {
        if (d->unplugged) return FT_IO_ERROR;
        QByteArray& q = d->queue();
        const qsizetype n = qMin<qsizetype>(qsizetype(count), q.size());
        std::copy(q.constBegin(), q.constBegin() + n, buffer);
        q.remove(0, n);
        *bytesRead = DWORD(n);
        return FT_OK;
    }
    FT_STATUS write(const char* buffer, DWORD count, DWORD* bytesWritten) override
    {
        if (d->unplugged) return FT_IO_ERROR;
        const QByteArray bytes(buffer, qsizetype(count));
        d->writes.append(bytes);
        *bytesWritten = count;
        if (d->reply) {
            qint64 at = 0;
            for (const Device::Piece& piece : d->reply(bytes)) {
                at += piece.afterUs;
                d->arrive(piece.bytes, at);
            }
        }
        return FT_OK;
    }
    FT_STATUS purge(ULONG mask) override
    {
        if (d->unplugged) return FT_IO_ERROR;
        if (mask & FT_PURGE_RX) {
            d->queue();
            d->arrived.clear();
        }
        return FT_OK;
    }
    FT_STATUS setBaudRate(ULONG) override { return d->unplugged ? FT_IO_ERROR : FT_OK; }
    FT_STATUS setDataCharacteristics(UCHAR, UCHAR, UCHAR) override { return d->unplugged ? FT_IO_ERROR : FT_OK; }

private:
    std::shared_ptr<Device> d;
};

class Backend final : public FtBackend {
public:
    explicit Backend(std::shared_ptr<Device> device) : d(std::move(device)) {}
    QString name() const override { return QStringLiteral("fuzz"); }
    QList<FtDeviceEntry> listDevices() override
    {
        return {{QStringLiteral("FUZZ"), QStringLiteral("Brontle MK3"), QStringLiteral("FUZZ")}};
    }
    FT_STATUS open(const FtDeviceEntry&, std::unique_ptr<FtPort>& port) override
    {
        port = std::make_unique<Port>(d);
        return FT_OK;
    }

private:
    std::shared_ptr<Device> d;
};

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
        device = std::make_shared<Device>();
        ft::AddBackend(std::make_shared<Backend>(device));
        if (Open_USB_Device_By_Serial_Number(QStringLiteral("FUZZ")) != ft::FT_OK)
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
