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
    // A pause of `ms` milliseconds during which the window stays alive: it
    // repaints, can be moved and takes input (the caller refuses commands
    // meanwhile).  It lasts exactly as long as sleep(ms).
    virtual void pauseAlive(int ms) = 0;
};

Timing& timing();
void setTiming(Timing* replacement);  // nullptr restores the real one

// Blocks the whole editor for `ms` milliseconds (window events wait too).
void Sleep(int ms);
// A pause of `us` microseconds (window events wait too).
void SleepUs(int us);
// A pause of `ms` milliseconds with the window alive (see Timing::pauseAlive).
void PauseAlive(int ms);
// Lets the window handle what is pending, then returns.
void ProcessMessages();
// Microseconds on a monotonic clock.
qint64 NowUs();
inline qint64 NowMs() { return NowUs() / 1000; }

}  // namespace platform
