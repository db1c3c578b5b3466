/*
 * Backs the Timing seam with thread sleeps, a bounded event pump and a monotonic microsecond
 * clock. The free functions go through timing(), which returns the replacement from setTiming or,
 * when none is set, the lazily built real instance.
 */
#include "platform/Timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace platform {
namespace {

class RealTiming final : public Timing {
public:
    RealTiming() { clock.start(); }
    void sleep(int ms) override
    {
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    }
    void sleepUs(int us) override
    {
        if (us > 0)
            QThread::usleep(static_cast<unsigned long>(us));
    }
    void processEvents() override
    {
        // Before a QCoreApplication exists nothing is pumped; the 5 ms bound keeps one call short.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    qint64 nowUs() override { return clock.nsecsElapsed() / 1000; }

private:
    QElapsedTimer clock;
};

RealTiming& realTiming()
{
    // Built on first use, so the clock's zero is that first call.
    static RealTiming instance;
    return instance;
}
Timing* current = nullptr;

}  // namespace

Timing& timing() { return current ? *current : realTiming(); }
void setTiming(Timing* replacement) { current = replacement; }

void Sleep(int ms) { timing().sleep(ms); }
void SleepUs(int us) { timing().sleepUs(us); }
void ProcessMessages() { timing().processEvents(); }
qint64 NowUs() { return timing().nowUs(); }

}  // namespace platform
