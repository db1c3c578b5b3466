// "Erase Settings" answered Yes twice against the in-process virtual pedal,
// on the real clock: the erase, its pauses (100 ms and 4000 ms), the memory
// check's read and its 4000 ms pause.  A 1 ms timer in the main window notes
// every round of the event loop; the longest gap between two rounds is the
// longest time the window was frozen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "protocol/MainState.h"
#include "app/Windows.h"
#include "app/main.h"
#include "pedal/VirtualPedal.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "usb/FtBackend.h"
#include "pedal/VirtualBackend.h"

namespace {

// Every question answered Yes, every message taken silently.
class YesDialogs final : public platform::Dialogs {
public:
    void message(const QString&) override {}
    bool question(const QString&, platform::DefaultAnswer) override { return true; }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }
};

// Settings files in a temporary folder, never the user's documents.
class TempDocuments final : public platform::Environment {
public:
    QString documentsFolder() override { return folder.path(); }
    QString tempFolder() override { return folder.path(); }
    bool openUrl(const QString&) override { return false; }
    QString startElevated(const QString&, const QString&) override { return QStringLiteral("not in a benchmark"); }
    bool makersUpdaterRuns() override { return false; }
    QTemporaryDir folder;
};

}  // namespace

static void EraseSettingsLongestStall(benchmark::State& state)
{
    YesDialogs dialogs;
    TempDocuments environment;
    platform::setDialogs(&dialogs);
    platform::setEnvironment(&environment);
    pedal::VirtualPedal pedal;
    pedal::InstallVirtualPedal(&pedal);
    ft::AddBackend(std::make_shared<ft::VirtualBackend>());
    auto windows = StartEditorRun();
    windows->main->TimerCheckWebVersion->stop();  // no web check in a benchmark
    windows->main->menuScan->trigger();
    if (!mainState.DeviceLinked) {
        state.SkipWithError("the virtual pedal did not link");
        return;
    }

    qint64 longestNs = 0;
    qint64 commandNs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 lastRound = 0;
        qint64 gap = 0;
        QTimer rounds;
        rounds.setTimerType(Qt::PreciseTimer);
        rounds.setInterval(1);
        QObject::connect(&rounds, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = qMax(gap, now - lastRound);
            lastRound = now;
        });
        rounds.start();
        clock.start();
        windows->main->menuEraseSettings->trigger();
        const qint64 now = clock.nsecsElapsed();
        gap = qMax(gap, now - lastRound);  // the command's last stretch
        commandNs = now;
        rounds.stop();
        longestNs = qMax(longestNs, gap);
        // The periodic read judges the dump.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    state.counters["longest_stall_ms"] = double(longestNs) / 1e6;
    state.counters["command_ms"] = double(commandNs) / 1e6;

    windows->main->menuDisconnect->trigger();
    windows.reset();
    pedal::InstallVirtualPedal(nullptr);
    platform::setEnvironment(nullptr);
    platform::setDialogs(nullptr);
}
BENCHMARK(EraseSettingsLongestStall)->Iterations(3)->Unit(benchmark::kMillisecond);
