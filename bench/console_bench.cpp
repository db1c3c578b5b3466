// A memory dump logs 16,384 lines in one go; the console must take them
// without freezing the window.
#include "console/PrintConsole.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

static void ConsolePrintMemoryDump(benchmark::State& state)
{
    TformPrint console;
    console.show();
    QStringList lines;
    for (int i = 0; i < 16384; ++i)
        lines << QStringLiteral("%1: %2").arg(i, 4, 16, QChar('0')).arg(0xFF, 2, 16, QChar('0')).toUpper();
    for (auto _ : state) {
        state.PauseTiming();
        console.btnClearClick();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        for (const QString& line : std::as_const(lines))
            ConsolePrint(line);
        // Include the repaint the window does before it answers again.
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(ConsolePrintMemoryDump)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
