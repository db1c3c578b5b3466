// A player drags a dial back and forth through its whole travel as fast as
// mouse events come.  The pedal must get at most one parameter write per
// 100 ms window, and the value where the dial stops must always be sent.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <cmath>

#include "editor/EditorSend.h"
#include "editor/FXsettings.h"

namespace {
// Where the pointer is when the drag that started at the dial's centre has
// turned it `travel` degrees clockwise (dragging up turns it clockwise).
QPoint pointerAt(const RotaryDial& dial, int travel)
{
    const QPoint centre = dial.rect().center();
    return centre - QPoint(0, qRound(travel * double(RotaryDial::DragPixelsForTravel) / 270));
}

void mouse(QWidget* w, QEvent::Type type, QPoint at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}
}  // namespace

static void DialDragThrottle(benchmark::State& state)
{
    TformFXsettings window;
    window.SetEffectControlsEnabled(true);
    window.show();
    RotaryDial* dial = window.dialDry;
    QElapsedTimer clock;
    std::vector<std::pair<qint64, QString>> writes;
    SetMessageSink([&](const QString& hex, bool) { writes.emplace_back(clock.nsecsElapsed(), hex); });

    const qint64 dragNs = state.range(0) * 1'000'000;
    double minGapMs = 1e9;
    qint64 events = 0;
    qint64 totalWrites = 0;
    bool lastSent = true;
    for (auto _ : state) {
        writes.clear();
        window.Timer1->stop();
        dial->setAngle(-135);
        window.Timer1Timer();
        writes.clear();
        clock.start();
        mouse(dial, QEvent::MouseButtonPress, pointerAt(*dial, 0));
        // Sweep the travel (clockwise from -135 over the top to -45 and back)
        // until the drag time is up, one move per event round.
        int travel = 0;
        int step = 3;
        while (clock.nsecsElapsed() < dragNs) {
            travel += step;
            if (travel >= 270 || travel <= 0) step = -step;
            travel = qBound(0, travel, 270);
            mouse(dial, QEvent::MouseMove, pointerAt(*dial, travel));
            QCoreApplication::processEvents();
            ++events;
        }
        mouse(dial, QEvent::MouseButtonRelease, pointerAt(*dial, RotaryDial::travelOf(dial->angle())));
        const QString finalWrite =
            ParameterWriteMessage(window.parameters.address(parDry), DialAngleToValue(dial->angle()));
        // Let the last window close.
        while (window.Timer1->isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
        for (size_t i = 1; i < writes.size(); ++i)
            minGapMs = std::min(minGapMs, (writes[i].first - writes[i - 1].first) / 1e6);
        lastSent = lastSent && !writes.empty() && writes.back().second == finalWrite;
        totalWrites += qint64(writes.size());
    }
    SetMessageSink(nullptr);
    state.counters["moves"] = benchmark::Counter(double(events), benchmark::Counter::kAvgIterations);
    state.counters["writes"] = benchmark::Counter(double(totalWrites), benchmark::Counter::kAvgIterations);
    state.counters["min_gap_ms"] = minGapMs;
    state.counters["last_value_sent"] = lastSent ? 1 : 0;
    if (minGapMs < 100.0 || !lastSent)
        state.SkipWithError("throttle broken: a gap under 100 ms or the final value not sent");
}
BENCHMARK(DialDragThrottle)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);
