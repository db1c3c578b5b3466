#pragma once
#include <QtGlobal>

namespace platform {

// The blocking pause, "handle pending window events" and the monotonic clock,
// as one seam: tests replace it so that long pauses cost no real time and the
// virtual pedal's link timing follows the same clock.
class Timing {
public:
    virtual ~Timing() = default;
    virtual void sleep(int ms) = 0;
    // A pause shorter than a millisecond, for polls that must notice an
    // answer soon after it came; a double without finer time sleeps 1 ms.
    virtual void sleepUs(int us) { sleep(us > 0 ? (us + 999) / 1000 : 0); }
    virtual void processEvents() = 0;
    virtual qint64 nowUs() = 0;
};

Timing& timing();
void setTiming(Timing* replacement);  // nullptr restores the real one

// Blocks the whole editor for `ms` milliseconds (window events wait too).
void Sleep(int ms);
// A pause of `us` microseconds (window events wait too).
void SleepUs(int us);
// Lets the window handle what is pending, then returns.
void ProcessMessages();
// Microseconds on a monotonic clock.
qint64 NowUs();
inline qint64 NowMs() { return NowUs() / 1000; }

}  // namespace platform
