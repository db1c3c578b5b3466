#include "platform/Timing.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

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
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    qint64 nowUs() override { return clock.nsecsElapsed() / 1000; }
    void pauseAlive(int ms) override
    {
        if (ms <= 0) return;
        const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
        if (QCoreApplication::instance()) {
            // The loop sleeps until an event or the deadline comes: no busy
            // polling.  A quit of the application ends it early; the rest of
            // the pause is then slept below, so the pause keeps its length.
            QEventLoop loop;
            QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
        }
        while (!deadline.hasExpired()) QThread::msleep(static_cast<unsigned long>(qMax<qint64>(1, deadline.remainingTime())));
    }

private:
    QElapsedTimer clock;
};

RealTiming& realTiming()
{
    static RealTiming instance;
    return instance;
}
Timing* current = nullptr;

}  // namespace

Timing& timing() { return current ? *current : realTiming(); }
void setTiming(Timing* replacement) { current = replacement; }

void Sleep(int ms) { timing().sleep(ms); }
void SleepUs(int us) { timing().sleepUs(us); }
void PauseAlive(int ms) { timing().pauseAlive(ms); }
void ProcessMessages() { timing().processEvents(); }
qint64 NowUs() { return timing().nowUs(); }

}  // namespace platform
