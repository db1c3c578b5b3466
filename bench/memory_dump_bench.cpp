// A memory dump (0xAB and 16,384 bytes) through the periodic read: judged
// and logged line by line into the debug console, as the editor does it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "console/PrintConsole.h"
#include "platform/Dialogs.h"
#include "protocol/PeriodicRead.h"
#include "usb/D2XXUnit.h"
#include "usb/FtBackend.h"

namespace {

// Builds a dump as it would arrive for erased memory: MemoryDumpBytes bytes of 0xFF, with the
// first byte replaced by MemoryDumpMark.
QByteArray emptyMemoryDump()
{
    QByteArray dump(MemoryDumpBytes, char(0xFF));
    dump[0] = char(MemoryDumpMark);
    return dump;
}

// A device whose receive queue holds one whole dump whenever asked to.
class DumpPort final : public ft::FtPort {
public:
    // Bytes that the next reads hand out; the benchmark refills it before each timed round.
    QByteArray queue;
    // Reports the whole queue as waiting, so a reader sees the full dump at once.
    ft::FT_STATUS getQueueStatus(ft::DWORD* rx) override
    {
        *rx = ft::DWORD(queue.size());
        return ft::FT_OK;
    }
    // Hands out at most count bytes from the front of the queue and drops them; an empty queue
    // gives zero bytes with FT_OK.
    ft::FT_STATUS read(char* buffer, ft::DWORD count, ft::DWORD* got) override
    {
        const qsizetype n = qMin<qsizetype>(count, queue.size());
        std::copy(queue.constBegin(), queue.constBegin() + n, buffer);
        queue.remove(0, n);
        *got = ft::DWORD(n);
        return ft::FT_OK;
    }
    // Every write reports all bytes as written and goes nowhere; only the read side feeds the
    // benchmark.
    ft::FT_STATUS write(const char*, ft::DWORD count, ft::DWORD* written) override
    {
        *written = count;
        return ft::FT_OK;
    }
    ft::FT_STATUS purge(ft::ULONG) override { return ft::FT_OK; }
    ft::FT_STATUS setBaudRate(ft::ULONG) override { return ft::FT_OK; }
    ft::FT_STATUS setDataCharacteristics(ft::UCHAR, ft::UCHAR, ft::UCHAR) override { return ft::FT_OK; }
};

// Set by DumpBackend::open so the benchmark can fill the queue of the port whose ownership went to
// the device layer through the unique_ptr.
DumpPort* port = nullptr;

class DumpBackend final : public ft::FtBackend {
public:
    QString name() const override { return "bench"; }
    QList<ft::FtDeviceEntry> listDevices() override { return {{"BENCH", "Bench", "BENCH"}}; }
    ft::FT_STATUS open(const ft::FtDeviceEntry&, std::unique_ptr<ft::FtPort>& out) override
    {
        auto p = std::make_unique<DumpPort>();
        port = p.get();
        out = std::move(p);
        return ft::FT_OK;
    }
};

class SilentDialogs final : public platform::Dialogs {
public:
    void message(const QString&) override {}
    bool question(const QString&, platform::DefaultAnswer) override { return true; }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }
};

}  // namespace

// Times MemoryIsEmpty alone on the same dump, without the console or the device layer.
static void JudgeMemoryDump(benchmark::State& state)
{
    const QByteArray dump = emptyMemoryDump();
    for (auto _ : state) {
        bool empty = MemoryIsEmpty(dump);
        benchmark::DoNotOptimize(empty);
    }
}
BENCHMARK(JudgeMemoryDump)->Unit(benchmark::kMicrosecond);

static void MemoryDumpThroughThePeriodicRead(benchmark::State& state)
{
    SilentDialogs dialogs;
    platform::setDialogs(&dialogs);
    ft::ResetDeviceLayer();
    ft::AddBackend(std::make_shared<DumpBackend>());
    // Opening through DumpBackend is what sets port; the loop below dereferences it.
    Open_USB_Device_By_Serial_Number("BENCH");
    TformPrint console;
    console.show();
    const QByteArray dump = emptyMemoryDump();
    for (auto _ : state) {
        state.PauseTiming();
        console.btnClearClick();
        QCoreApplication::processEvents();
        // Refilled each round, because the previous PeriodicRead drained the queue.
        port->queue = dump;
        state.ResumeTiming();
        PeriodicRead();
        // The repaint the window does before it answers again.
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * MemoryBytes);
    // Undoes the device-layer and dialog setup made at the start, so later benchmarks do not see
    // the bench backend.
    ft::ResetDeviceLayer();
    platform::setDialogs(nullptr);
}
BENCHMARK(MemoryDumpThroughThePeriodicRead)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
