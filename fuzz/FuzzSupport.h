#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "platform/Dialogs.h"
#include "platform/FrontEnd.h"
#include "platform/Timing.h"
#include "FakeFtDevice.h"

// What every fuzz target shares: a clock that costs no real time, quiet
// dialogs, a front end that records what it was told, and a device on the
// FT layer whose replies the target chooses from its input.  Nothing here
// knows a window.

namespace fuzz {

// A broken property: prints it and aborts, so that libFuzzer (or the replay
// driver) reports the input.
[[noreturn]] void Violation(const char* what, const QString& detail = {});
inline void Check(bool holds, const char* what, const QString& detail = {})
{
    if (!holds) Violation(what, detail);
}

// Reads the fuzz input piece by piece; past its end every read gives zeros
// or nothing.
class Input {
public:
    Input(const uint8_t* data, size_t size) : p(data), left(size) {}
    bool empty() const { return left == 0; }
    size_t remaining() const { return left; }
    uint8_t byte();
    uint16_t word();
    // At most `n` bytes.
    QByteArray bytes(size_t n);
    // A piece whose length is the next byte (0..255).
    QByteArray piece() { return bytes(byte()); }
    QByteArray rest() { return bytes(left); }
    // Text up to the next '\n' (which is consumed), at most `n` bytes.
    QByteArray line(size_t n = 4096);

private:
    const uint8_t* p;
    size_t left;
};

// The virtual clock: every pause advances it at once.
class Clock : public platform::Timing {
public:
    void sleep(int ms) override { now += qint64(ms > 0 ? ms : 0) * 1000; }
    void sleepUs(int us) override { now += us > 0 ? us : 0; }
    void processEvents() override { now += 1000; }
    qint64 nowUs() override { return now; }
    void pauseAlive(int ms) override { sleep(ms); }
    qint64 now = 1'000'000;
};

// Message boxes are recorded; questions are answered No, file dialogs
// cancelled.
class QuietDialogs : public platform::Dialogs {
public:
    void message(const QString& text) override { messages << text; }
    bool question(const QString& text, platform::DefaultAnswer) override
    {
        questions << text;
        return false;
    }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QStringList messages;
    QStringList questions;
};

// Records, by name, every call that shows something of the pedal's state
// (labels, the effect's values, the settings marks).
class RecordingFrontEnd : public FrontEnd {
public:
    void showFirmwareVersion(const QString& t) override { shown("firmware label " + t); }
    void showAlgorithmVersion(const QString& t) override { shown("algorithm label " + t); }
    void selectEffectRow(int row) override { shown("effect row " + QString::number(row)); }
    void showEffectView() override { shown("effect view"); }
    void effectViewFollows() override { shown("effect view follows"); }
    void reportedValuesApplied() override { shown("values"); }
    void footswitchModeReported(const FootswitchPresses&) override { shown("footswitch"); }
    void tuningReported(int, int) override { shown("tuning"); }
    void assignmentsReported(const ReportedAssignments&) override { shown("assignments"); }
    void bypassReported(bool) override { shown("bypass"); }
    void bypassSet(bool) override { shown("bypass set"); }
    void bypassStoringReported(bool) override { shown("bypass storing"); }
    void instrumentRangeReported(bool) override { shown("instrument range"); }
    void midiChannelReported(int) override { shown("midi channel"); }
    void pedalCommandsEnabled(bool on) override { commandsEnabled << on; }
    QStringList labels;        // every change shown, in order
    QList<bool> commandsEnabled;  // every call of pedalCommandsEnabled

private:
    void shown(const QString& what) { labels << what; }
};

// The device the session opens is the tests' scripted FT device
// (tests/support/FakeFtDevice.h): every write is recorded, and `reply`
// below makes the bytes a target picks arrive after each write.
struct Piece {
    qint64 afterUs = 0;  // after the write, or after the previous piece
    QByteArray bytes;
};
void ReplyWith(FakeFtDevice::Device& device, std::function<QList<Piece>(const QByteArray& written)> reply);
// Everything the editor wrote, joined.
QByteArray Written(const FakeFtDevice::Device& device);

// Everything a target runs against, reset to start values at construction
// and taken down at destruction: clock, dialogs, front end, the core's
// module state, and (with `open`) the scripted device opened on the link.
class Session {
public:
    explicit Session(bool open = true);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Clock clock;
    QuietDialogs dialogs;
    RecordingFrontEnd front;
    std::shared_ptr<FakeFtDevice> fake;
    FakeFtDevice::Device* device = nullptr;
};

// Called once before the first input: a core application, the built-in
// resources.
void Init();

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
