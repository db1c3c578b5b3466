// The real pause that keeps the window alive: it lasts as long as asked, and
// meanwhile the window repaints and timers run.
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/Timing.h"

namespace {

class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

}  // namespace

TEST(PauseAliveTest, TheWindowRepaintsAndTimersRunWhileThePauseLastsItsLength)
{
    CountingWindow window;
    window.resize(100, 100);
    window.show();
    QCoreApplication::processEvents();
    const int paintsBefore = window.paints;
    int ticks = 0;
    QElapsedTimer longestGap;
    qint64 gapMs = 0;
    QTimer repaint;
    repaint.setInterval(20);
    QObject::connect(&repaint, &QTimer::timeout, [&] {
        if (ticks > 0) gapMs = qMax(gapMs, longestGap.elapsed());
        longestGap.start();
        ++ticks;
        window.update();
    });
    repaint.start();
    QElapsedTimer clock;
    clock.start();
    platform::PauseAlive(400);
    const qint64 elapsed = clock.elapsed();
    repaint.stop();

    EXPECT_GE(elapsed, 400);
    EXPECT_LT(elapsed, 1400) << "the pause ends soon after its length";
    // 20 timer rounds fit into 400 ms; a loaded machine still gives several.
    EXPECT_GE(ticks, 5);
    EXPECT_GT(window.paints - paintsBefore, 2) << "the window repainted during the pause";
    EXPECT_LT(gapMs, 300) << "no round of the event loop waited for the whole pause";
}
