#include "protocol/PeriodicRead.h"

#include <cstring>

#include "protocol/MainState.h"
#include <QPointer>
#include <QTimer>
#include "platform/ConsoleLog.h"
#include "platform/Dialogs.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "usb/D2XXUnit.h"

namespace {

// Lines are handed to the console in batches; the window handles its events
// between them, so a dump's 16,384 lines do not freeze it.
constexpr int DumpLinesPerBatch = 1024;

bool tickRunning = false;
bool collecting = false;
QByteArray dump;
qint64 lastPieceMs = 0;

void logDumpAndJudge(const QByteArray& whole)
{
    const auto* bytes = reinterpret_cast<const quint8*>(whole.constData());
    for (int address = 0; address < MemoryBytes; ++address) {
        const QString line = MemoryDumpLine(address, bytes[address + 1]);
        if (address == MemoryBytes - 1)
            ConsolePrint(line);
        else
            ConsoleAppend(line);
        // A wait like any other: a command clicked now is refused (console
        // line) instead of running inside the tick with driver errors off.
        if ((address + 1) % DumpLinesPerBatch == 0) ProcessEventsWhileWaiting();
    }
    // The verdict box lets the window run commands; their failures are shown.
    ShowDriverErrors = true;
    platform::ShowMessage(MemoryIsEmpty(whole) ? "Memory is empty" : "Memory is not empty");
}

void giveUpIncompleteDump()
{
    const int count = int(dump.size());
    collecting = false;
    dump.clear();
    platform::ShowMessage(
        QStringLiteral("Memory check incomplete: %1 of %2 bytes received").arg(count).arg(MemoryDumpBytes));
}

void takeBytes(const char* data, int n)
{
    // A dump that stopped long ago (the ticks were held off, the pedal was
    // linked again) must not take the bytes of a new answer as its rest.
    if (collecting && platform::NowMs() - lastPieceMs >= MemoryDumpQuietLimitMs) giveUpIncompleteDump();
    if (!collecting) {
        if (quint8(data[0]) != MemoryDumpMark) return;  // stray bytes: counted in the log and dropped
        collecting = true;
        dump.clear();
        dump.reserve(MemoryDumpBytes);
    }
    const int wanted = MemoryDumpBytes - int(dump.size());
    dump.append(data, qMin(n, wanted));
    lastPieceMs = platform::NowMs();
    if (dump.size() < MemoryDumpBytes) return;
    const QByteArray whole = dump;
    collecting = false;
    dump.clear();
    logDumpAndJudge(whole);
}

}  // namespace

void PeriodicRead()
{
    if (tickRunning || PeriodicReadMustWait()) return;
    struct Running {
        Running() { tickRunning = true; }
        ~Running()
        {
            ShowDriverErrors = true;
            tickRunning = false;
        }
    } running;

    ShowDriverErrors = false;
    if (UsbGetQueueStatus() != ft::FT_OK) return;
    const int n = UsbRead(UsbBufferSize);
    if (n == 0) {
        if (collecting && platform::NowMs() - lastPieceMs >= MemoryDumpQuietLimitMs) giveUpIncompleteDump();
        return;
    }
    ConsolePrint("num of bytes read: " + QString::number(n));
    // Copy before anything else can read into RxBuffer.
    const QByteArray bytes(reinterpret_cast<const char*>(RxBuffer.data()), n);
    takeBytes(bytes.constData(), n);
}

namespace {
QPointer<QTimer> readTimer;
}  // namespace

void SetPeriodicReadTimer(QTimer* timer)
{
    readTimer = timer;
}

void StopPeriodicRead()
{
    if (readTimer) readTimer->stop();
}

void StartPeriodicRead()
{
    if (readTimer) readTimer->start();
}

bool PeriodicReadRunning()
{
    return readTimer && readTimer->isActive();
}

PeriodicReadPause::PeriodicReadPause() : wasRunning(PeriodicReadRunning())
{
    StopPeriodicRead();
}

PeriodicReadPause::~PeriodicReadPause()
{
    if (wasRunning && mainState.DeviceLinked) StartPeriodicRead();
}

bool MemoryIsEmpty(const QByteArray& whole)
{
    if (whole.size() < MemoryDumpBytes) return false;
    const auto* bytes = reinterpret_cast<const quint8*>(whole.constData()) + 1;
    for (int i = 0; i < MemoryBytes; ++i)
        if (bytes[i] != 0xFF) return false;
    return true;
}

QString MemoryDumpLine(int address, quint8 value)
{
    static const char digits[] = "0123456789ABCDEF";
    const QChar hex[2] = {QChar(digits[value >> 4]), QChar(digits[value & 15])};
    return QString::number(address) + QStringLiteral(": ") + QString(hex, 2);
}

int MemoryDumpCollected()
{
    return collecting ? int(dump.size()) : 0;
}

void ResetPeriodicRead()
{
    tickRunning = false;
    collecting = false;
    dump.clear();
    lastPieceMs = 0;
}
