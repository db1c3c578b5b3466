/*
 * Simulates the serial link between the host and the pedal model as two timed byte queues, guarded
 * by one recursive mutex. Each host call first advances the simulation to the current clock. Bytes
 * the host wrote are delivered to the model once their wire time has passed, checked against the
 * model's expected format and baud rate. The model's output is then queued toward the host with
 * its wire time, optional split gaps and the latency turnaround. Each direction holds at most
 * kBufferBytes; the excess is counted and reported to the model as an overrun. Unplugging empties
 * both queues and makes host calls fail until plugIn power-cycles the model.
 */
#include "pedal/VirtualPedal.h"

#include <QIODevice>
#include <cmath>
#include <deque>
#include <mutex>

#include "pedal/PedalModel.h"
#include "platform/Timing.h"

namespace pedal {

struct VirtualPedal::Impl {
    // Each byte keeps the format and baud rate it was sent with, so a settings change made while
    // it is on the wire does not affect it.
    struct ToPedal {
        qint64 arriveUs;
        quint8 byte;
        LinkFormat format;
        quint32 baud;
    };
    struct ToHost {
        qint64 arriveUs;   // on the wire into the bridge
        qint64 visibleUs;  // in the host's receive queue
        quint8 byte;
    };

    PedalModel model;
    std::recursive_mutex lock;
    QString serial = QStringLiteral("BR000015");
    quint32 baud = 9600;  // the bridge's power-up rate
    LinkFormat format;
    qint64 latencyUs = 16000;
    bool formatChecked = true;
    bool plugged = true;
    std::deque<ToPedal> toPedal;
    qint64 toPedalFreeUs = 0;
    std::deque<ToHost> toHost;
    qint64 toHostFreeUs = 0;
    qint64 droppedToPedal = 0;
    qint64 droppedToHost = 0;
    QIODevice* trace = nullptr;
    qint64 originUs = platform::NowUs();
    qint64 lastNowUs = originUs;

    qint64 wireUs(qint64 bytes) const
    {
        // Bytes times bits per byte, over the baud rate, rounded to whole microseconds. Example:
        // with 10 bits per byte at 9600 baud, 3 bytes take 30 * 1e6 / 9600 = 3125 us.
        return std::llround(double(bytes) * format.bitsPerByte() * 1e6 / double(baud));
    }

    void schedule()
    {
        // An output whose format or baud rate does not match the bridge's settings is dropped as a
        // whole. An output baud of 0 counts as the bridge's own rate.
        for (const PedalModel::Output& o : model.takeOutput()) {
            // The bridge sees only framing and parity errors.
            if (formatChecked && (!(o.format == format) || !PedalModel::baudFits(o.baud ? o.baud : baud, baud)))
                continue;
            // The piece count is clamped to 1..output size, and pieceSize rounds up. Example: 10
            // bytes in 3 pieces gives pieceSize 4, so the pieces are bytes 0-3, 4-7 and 8-9, each
            // one gapUs later than the one before.
            const int pieces = std::max(1, std::min<int>(model.faults().splitPieces, int(o.bytes.size())));
            const qint64 gapUs = qint64(model.faults().splitGapMs) * 1000;
            const qint64 pieceSize = (o.bytes.size() + pieces - 1) / pieces;
            // An answer starts no earlier than the last byte already queued, so two answers never
            // overlap on the wire.
            const qint64 start = std::max(o.readyUs, toHostFreeUs);
            // Room counts every queued byte, including ones the host cannot see yet; the tail of
            // an output that does not fit is lost.
            const qint64 room = std::max<qint64>(0, kBufferBytes - qint64(toHost.size()));
            const qint64 taken = std::min<qint64>(room, o.bytes.size());
            if (taken < o.bytes.size()) {
                droppedToHost += o.bytes.size() - taken;
                model.overrun(o.readyUs, o.bytes.size() - taken, QStringLiteral("host's receive buffer"));
            }
            for (qint64 k = 0; k < taken; ++k) {
                // Byte k arrives when its last bit has crossed the wire, plus one gap for each
                // earlier piece. It becomes visible to the host latencyUs after that.
                const qint64 arrive = start + (k / pieceSize) * gapUs + wireUs(k + 1);
                toHost.push_back({arrive, arrive + latencyUs, quint8(o.bytes[int(k)])});
                toHostFreeUs = arrive;
            }
        }
    }

    // A test may swap the clock for a virtual one while the pedal lives:
    // when time runs backwards, what is in flight keeps its distance to now.
    void followClock(qint64 now)
    {
        // Only a clock that moved backwards needs a shift; forward jumps just deliver whatever has
        // become due.
        if (now < lastNowUs) {
            const qint64 shift = now - lastNowUs;
            for (auto& b : toPedal) b.arriveUs += shift;
            for (auto& b : toHost) {
                b.arriveUs += shift;
                b.visibleUs += shift;
            }
            toPedalFreeUs += shift;
            toHostFreeUs += shift;
            originUs += shift;
        }
        lastNowUs = now;
    }

    void advance(qint64 now)
    {
        followClock(now);
        // Bytes are delivered in arrival order, and schedule() runs after each one, so an answer
        // is queued as soon as the byte that triggered it has been handled.
        while (!toPedal.empty() && toPedal.front().arriveUs <= now) {
            const ToPedal b = toPedal.front();
            toPedal.pop_front();
            // A format mismatch becomes a line error at the byte's arrival time, and a baud
            // mismatch becomes a framing error; only a matching byte reaches the model as input.
            if (formatChecked && !(b.format == model.expectedFormat()))
                model.lineError(b.byte, b.arriveUs);
            else if (formatChecked && !PedalModel::baudFits(b.baud, model.expectedBaud()))
                model.lineError(b.byte, b.arriveUs, QStringLiteral("framing error (baud rate)"));
            else
                model.receive(b.byte, b.arriveUs, b.baud);
            schedule();
        }
        // Lets the model act on time-driven work even when no byte arrived, then queues whatever
        // it produced.
        model.advance(now);
        schedule();
    }

    void clearWire()
    {
        toPedal.clear();
        toHost.clear();
        // Setting the free times to 0 means the wire is idle: later starts take max with now.
        toPedalFreeUs = toHostFreeUs = 0;
    }

    void writeTrace(const PedalModel::Event& e)
    {
        if (!trace) return;
        // Event kinds: 'R' is received, 'S' is sent, and any other kind is shown as DROP.
        const char* kind = e.kind == 'R' ? "RX" : e.kind == 'S' ? "TX" : "DROP";
        // Seconds since originUs with six decimals; an event 1.5 s after the origin starts
        // "1.500000 RX".
        QByteArray line = QByteArray::number(double(e.us - originUs) / 1e6, 'f', 6) + ' ' + kind;
        if (!e.bytes.isEmpty()) line += ' ' + e.bytes.toHex(' ').toUpper();
        if (!e.note.isEmpty()) line += " (" + e.note.toUtf8() + ')';
        trace->write(line + '\n');
    }
};

VirtualPedal::VirtualPedal() : d(std::make_unique<Impl>())
{
    // The callback reaches the trace through d, which this object owns, so it is valid for as long
    // as the model can call it.
    d->model.onEvent = [this](const PedalModel::Event& e) { d->writeTrace(e); };
}

VirtualPedal::~VirtualPedal()
{
    // Uninstalls only if this pedal is the installed one, so the backend is never left holding a
    // pointer to a destroyed pedal.
    if (InstalledVirtualPedal() == this) InstallVirtualPedal(nullptr);
}

QString VirtualPedal::serialNumber() const
{
    return d->serial;
}
QString VirtualPedal::description() const
{
    return QStringLiteral("Brontle MK3");
}
bool VirtualPedal::present() const
{
    return d->plugged;
}

void VirtualPedal::setBaudRate(quint32 baud)
{
    std::lock_guard guard(d->lock);
    // Advancing first means model output produced up to now is scheduled under the old rate before
    // the new rate applies.
    d->advance(platform::NowUs());
    if (baud > 0) d->baud = baud;
}

void VirtualPedal::setDataCharacteristics(int wordLength, int stopBits, int parity)
{
    std::lock_guard guard(d->lock);
    d->advance(platform::NowUs());
    d->format = LinkFormat{wordLength, stopBits, parity};
}

qint64 VirtualPedal::hostWrite(const QByteArray& bytes)
{
    std::lock_guard guard(d->lock);
    if (!d->plugged) return -1;
    const qint64 now = platform::NowUs();
    d->advance(now);
    // New bytes queue behind the ones still being transmitted.
    const qint64 start = std::max(now, d->toPedalFreeUs);
    // Only what has not reached the pedal by now is still in the buffer.
    const qint64 room = std::max<qint64>(0, kBufferBytes - qint64(d->toPedal.size()));
    const qint64 taken = std::min<qint64>(room, bytes.size());
    for (qint64 i = 0; i < taken; ++i)
        d->toPedal.push_back({start + d->wireUs(i + 1), quint8(bytes[qsizetype(i)]), d->format, d->baud});
    d->toPedalFreeUs = start + d->wireUs(taken);
    if (taken < bytes.size()) {
        d->droppedToPedal += bytes.size() - taken;
        d->model.overrun(now, bytes.size() - taken, QStringLiteral("receive buffer"));
    }
    // Reports every byte as accepted even when some were dropped, as a driver does.
    return bytes.size();
}

qint64 VirtualPedal::hostAvailable()
{
    std::lock_guard guard(d->lock);
    if (!d->plugged) return -1;
    const qint64 now = platform::NowUs();
    d->advance(now);
    qint64 n = 0;
    // Counts only the front run of visible bytes: a byte behind one that is not yet visible waits,
    // even if its own visible time has passed.
    for (const auto& b : d->toHost) {
        if (b.visibleUs > now) break;
        ++n;
    }
    return n;
}

QByteArray VirtualPedal::hostRead(qint64 maxBytes)
{
    std::lock_guard guard(d->lock);
    if (!d->plugged) return {};
    const qint64 now = platform::NowUs();
    d->advance(now);
    QByteArray result;
    while (!d->toHost.empty() && result.size() < maxBytes && d->toHost.front().visibleUs <= now) {
        result.append(char(d->toHost.front().byte));
        d->toHost.pop_front();
    }
    return result;
}

void VirtualPedal::hostPurge(bool rx, bool tx)
{
    std::lock_guard guard(d->lock);
    if (!d->plugged) return;
    const qint64 now = platform::NowUs();
    d->advance(now);
    if (tx) {
        d->toPedal.clear();
        // Emptying the outgoing queue frees the wire at once, so the next write starts at now.
        d->toPedalFreeUs = now;
    }
    if (rx) {
        // What reached the bridge goes; what the pedal is still sending keeps coming.
        while (!d->toHost.empty() && d->toHost.front().arriveUs <= now) d->toHost.pop_front();
    }
}

PedalModel& VirtualPedal::model()
{
    return d->model;
}

void VirtualPedal::unplug()
{
    std::lock_guard guard(d->lock);
    d->plugged = false;
    d->clearWire();
}

void VirtualPedal::plugIn()
{
    std::lock_guard guard(d->lock);
    d->plugged = true;
    d->clearWire();
    // The queues are emptied before the power cycle, so nothing from before the unplug reaches the
    // model that has just started.
    d->model.powerCycle();
}

void VirtualPedal::setSerialNumber(const QString& serial)
{
    d->serial = serial;
}

void VirtualPedal::setLatencyMs(int ms)
{
    std::lock_guard guard(d->lock);
    // A negative value is treated as 0.
    d->latencyUs = qint64(std::max(0, ms)) * 1000;
}

int VirtualPedal::latencyMs() const
{
    // Integer division, so a latency that is not a whole number of milliseconds is rounded down.
    return int(d->latencyUs / 1000);
}

void VirtualPedal::setFormatChecked(bool checked)
{
    d->formatChecked = checked;
}

qint64 VirtualPedal::droppedToPedal() const
{
    return d->droppedToPedal;
}

qint64 VirtualPedal::droppedToHost() const
{
    return d->droppedToHost;
}

void VirtualPedal::hostOverrun(qint64 bytes)
{
    std::lock_guard guard(d->lock);
    if (bytes <= 0) return;
    d->droppedToHost += bytes;
    d->model.overrun(platform::NowUs(), bytes, QStringLiteral("terminal's buffer"));
}

quint32 VirtualPedal::baudRate() const
{
    return d->baud;
}

qint64 VirtualPedal::wireTimeUs(qint64 bytes) const
{
    return d->wireUs(bytes);
}

qint64 VirtualPedal::nextEventUs()
{
    std::lock_guard guard(d->lock);
    qint64 next = -1;
    if (!d->toPedal.empty()) next = d->toPedal.front().arriveUs;
    // Only the front of each queue is looked at. For the host side it uses the visible time, since
    // that is when a read can first return the byte.
    if (!d->toHost.empty() && (next < 0 || d->toHost.front().visibleUs < next)) next = d->toHost.front().visibleUs;
    return next;
}

void VirtualPedal::setTrace(QIODevice* device)
{
    std::lock_guard guard(d->lock);
    d->trace = device;
}

namespace {
// One process-wide pointer with no lock of its own.
VirtualPedal* installed = nullptr;
}

VirtualPedal* InstalledVirtualPedal()
{
    return installed;
}
void InstallVirtualPedal(VirtualPedal* pedal)
{
    installed = pedal;
}

}  // namespace pedal
