// brontle-virtual-pedal: the virtual pedal on a pseudo-terminal.  Prints the
// terminal's path as its first line of output and serves it until terminated.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "pedal/PedalModel.h"
#include "pedal/VirtualPedal.h"
#include "platform/Timing.h"

namespace {

// volatile sig_atomic_t, so the write made in the signal handler is seen by the main loop.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int)
{
    stopRequested = 1;
}

// Converts a termios speed code to bits per second. Any code not in the table gives 0, which the
// main loop treats as "leave the rate unchanged".
quint32 baudOf(speed_t speed)
{
    struct Entry {
        speed_t code;
        quint32 baud;
    };
    static const Entry table[] = {
        {B1200, 1200},       {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},
        {B38400, 38400},     {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},
        {B500000, 500000},   {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
        {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000},
        {B4000000, 4000000},
    };
    for (const Entry& e : table)
        if (e.code == speed) return e.baud;
    return 0;
}

[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "brontle-virtual-pedal: %s\n", qPrintable(text));
    // Every command-line or setup error ends the process with exit status 2.
    std::exit(2);
}

int intOption(const QCommandLineParser& p, const QString& name, int fallback)
{
    // An absent option gives the fallback; a value that is not an integer ends the program.
    if (!p.isSet(name)) return fallback;
    bool ok = false;
    const int v = p.value(name).toInt(&ok);
    if (!ok) fail(QStringLiteral("--%1 needs a whole number, not '%2'").arg(name, p.value(name)));
    return v;
}

// "A:B" -> {A, B}, B optional.
std::pair<int, int> pairOption(const QCommandLineParser& p, const QString& name, int secondFallback)
{
    // "7" gives {7, secondFallback}, "7:3" gives {7, 3}, and "7:3:1" or "x" ends the program.
    const QStringList parts = p.value(name).split(':');
    bool ok1 = false, ok2 = true;
    const int first = parts.value(0).toInt(&ok1);
    const int second = parts.size() > 1 ? parts[1].toInt(&ok2) : secondFallback;
    if (!ok1 || !ok2 || parts.size() > 2)
        fail(QStringLiteral("--%1 takes N or N:M, not '%2'").arg(name, p.value(name)));
    return {first, second};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("brontle-virtual-pedal");

    QCommandLineParser p;
    p.setApplicationDescription(
        "The Brontle MK3 virtual pedal on a pseudo-terminal. Prints the terminal's path, then serves it "
        "until terminated. A pseudo-terminal carries no parity, so run serial tools there in 8N1.");
    p.addHelpOption();
    p.addOptions({
        {"firmware", "Firmware number in flash and in its version record (default 14).", "N"},
        {"algorithm", "Built-in algorithm loaded and stored (default 0015).", "NNNN"},
        {"bootloader", "Start in the STM32 bootloader."},
        {"shift-held", "Hold the SHIFT button (the bootloader-entry message is acted on)."},
        {"latency-ms", "Turnaround before each answer (default 16).", "N"},
        {"trace", "Write every message received and sent, as hex with a time stamp, to FILE.", "FILE"},
        {"silent", "Fault: never answer."},
        {"nack-at",
         "Fault: NACK at a bootloader step (sync, command, address, read-count, write-data, erase), "
         "COUNT times (default always), after letting the first SKIP answers at that step through.",
         "STEP[:COUNT[:SKIP]]"},
        {"garble", "Fault: value INDEX of the device information carries a non-digit.", "INDEX"},
        {"short-reply", "Fault: device information of only N values.", "N"},
        {"four-digit", "Fault: value INDEX of the device information is sent as NUMBER (default 1234).",
         "INDEX[:NUMBER]"},
        {"split", "Fault: every answer comes in PIECES pieces with GAP ms between them.", "PIECES[:GAP]"},
        {"unplug-after-ms", "Fault: close the terminal after N ms, as an unplugged pedal.", "N"},
    });
    p.process(app);

    const int firmware = intOption(p, "firmware", 14);
    const int algorithm = intOption(p, "algorithm", 15);
    // Only firmware is range-checked; algorithm and latency are passed on as given.
    if (firmware < 0 || firmware > 255) fail("--firmware must be 0..255");

    // Missing built-ins only produce a warning, and the pedal starts anyway.
    if (!pedal::BuiltInFirmware(firmware))
        std::fprintf(stderr, "brontle-virtual-pedal: no built-in FIRMWARE_%d; a stand-in image is in flash\n",
                     firmware);
    if (!pedal::BuiltInAlgorithm(algorithm))
        std::fprintf(stderr, "brontle-virtual-pedal: no built-in algorithm %04d; the pedal starts without one\n",
                     algorithm);

    pedal::VirtualPedal vp;
    vp.model().factoryReset(firmware, algorithm);
    vp.model().setShiftHeld(p.isSet("shift-held"));
    if (p.isSet("bootloader")) vp.model().enterBootloader();
    vp.setLatencyMs(intOption(p, "latency-ms", 16));
    // A pseudo-terminal carries no frame format, so the pedal checks neither format nor baud rate;
    // the loop below always passes parity 0 for the same reason.
    vp.setFormatChecked(false);

    auto& faults = vp.model().faults();
    faults.silent = p.isSet("silent");
    // Options that are not set pass -1 to these fault fields.
    faults.garbledValue = intOption(p, "garble", -1);
    faults.shortReply = intOption(p, "short-reply", -1);
    if (p.isSet("four-digit"))
        std::tie(faults.fourDigitValue, faults.fourDigitNumber) = pairOption(p, "four-digit", 1234);
    // --split without ":GAP" uses 20 ms between pieces.
    if (p.isSet("split")) std::tie(faults.splitPieces, faults.splitGapMs) = pairOption(p, "split", 20);
    if (p.isSet("nack-at")) {
        // "erase" NACKs every time; "erase:2" NACKs twice; "erase:2:1" lets the first answer
        // through and then NACKs twice. Every parse error, not only an unknown step, gets the same
        // message.
        const QStringList parts = p.value("nack-at").split(':');
        const auto step = pedal::BootStepFromName(parts[0]);
        bool ok = true;
        const int count = parts.size() > 1 ? parts[1].toInt(&ok) : -1;
        bool skipOk = true;
        const int skip = parts.size() > 2 ? parts[2].toInt(&skipOk) : 0;
        if (!step || !ok || !skipOk || parts.size() > 3 || skip < 0)
            fail(QStringLiteral("unknown bootloader step '%1'").arg(p.value("nack-at")));
        vp.model().bootloader().setNackFault(step, count, skip);
    }
    // -1 keeps the pedal plugged in for the whole run.
    const int unplugAfterMs = intOption(p, "unplug-after-ms", -1);

    QFile trace;
    if (p.isSet("trace")) {
        trace.setFileName(p.value("trace"));
        // Unbuffered, so each trace line reaches the file as soon as it is written, even if the
        // process is killed.
        if (!trace.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            fail(QStringLiteral("cannot write the trace %1: %2").arg(trace.fileName(), trace.errorString()));
        vp.setTrace(&trace);
    }

    // O_NOCTTY keeps the new terminal from becoming this process's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("cannot create a pseudo-terminal");
    const char* path = ptsname(master);
    if (!path) fail("pseudo-terminal without a name");
    const QByteArray slavePath(path);
    // Keep a slave side open so the terminal survives clients that come and
    // go, and start it raw so a client that sets nothing sees plain bytes.
    const int slave = open(slavePath.constData(), O_RDWR | O_NOCTTY);
    if (slave < 0) fail("cannot open the pseudo-terminal's slave side");
    // The slave starts raw at 115200 baud; the loop copies whatever a client sets afterwards into
    // the pedal.
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    tcsetattr(slave, TCSANOW, &t);

    // A nonblocking master means reads and writes in the loop never stall the simulation.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    struct sigaction stop {};
    stop.sa_handler = onSignal;  // no SA_RESTART: a waiting call returns at once
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    // With SIGPIPE ignored, a failed write returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::printf("%s\n", slavePath.constData());
    // Flushed at once, so a parent reading the first line of output gets the path without waiting.
    std::fflush(stdout);

    const qint64 startUs = platform::NowUs();
    bool open = true;
    char buffer[4096];
    QByteArray backlog;
    while (!stopRequested) {
        // After the simulated unplug the process just idles until a signal stops it.
        if (!open) {
            usleep(50000);
            continue;
        }
        // The unplug delay is measured from the moment the terminal starts being served.
        if (unplugAfterMs >= 0 && platform::NowUs() - startUs >= qint64(unplugAfterMs) * 1000) {
            vp.unplug();
            close(slave);
            close(master);
            open = false;
            continue;
        }
        // The terminal's settings are the bridge's settings (parity aside).
        if (tcgetattr(master, &t) == 0) {
            // Speed codes not in the table leave the pedal's rate unchanged.
            if (const quint32 baud = baudOf(cfgetospeed(&t))) vp.setBaudRate(baud);
            vp.setDataCharacteristics((t.c_cflag & CSIZE) == CS7 ? 7 : 8, (t.c_cflag & CSTOPB) ? 2 : 0, 0);
        }

        // Waits until the next byte is due at either end (at most 10 ms), to
        // the microsecond: a whole millisecond's rounding on every step would
        // lengthen each turnaround beyond the latency the pedal models.
        qint64 timeoutUs = 10000;
        const qint64 next = vp.nextEventUs();
        // Waits until the next byte is due, clamped to 0..10 ms; an event already due gives 0,
        // which makes ppoll return at once.
        if (next >= 0) timeoutUs = std::clamp<qint64>(next - platform::NowUs(), 0, 10000);
        const timespec timeout{time_t(timeoutUs / 1000000), long((timeoutUs % 1000000) * 1000)};
        // POLLOUT is requested only while the backlog holds bytes, so ppoll also wakes when the
        // client drains the terminal.
        pollfd fd{master, short(POLLIN | (backlog.isEmpty() ? 0 : POLLOUT)), 0};
        if (ppoll(&fd, 1, &timeout, nullptr) > 0 && (fd.revents & POLLIN)) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            // What the client wrote to the terminal reaches the pedal as host writes.
            if (n > 0) vp.hostWrite(QByteArray(buffer, int(n)));
        }
        const qint64 available = vp.hostAvailable();
        if (available > 0) {
            // A client that does not read fills the terminal; keep the rest
            // for later, as far as an adapter's buffer would.
            QByteArray arrived = vp.hostRead(available);
            // The backlog is capped at kBufferBytes; what exceeds it is dropped and counted
            // through hostOverrun. Example: with 68 KiB already waiting, a 100-byte answer is
            // dropped entirely.
            const qint64 room = std::max<qint64>(0, pedal::VirtualPedal::kBufferBytes - backlog.size());
            if (arrived.size() > room) {
                vp.hostOverrun(arrived.size() - room);
                arrived.truncate(qsizetype(room));
            }
            backlog += arrived;
        }
        while (!backlog.isEmpty()) {
            // Nonblocking writes may be partial, so only the bytes written are removed; a failed
            // or blocked write leaves the rest for the next pass.
            const ssize_t n = write(master, backlog.constData(), size_t(backlog.size()));
            if (n <= 0) break;
            backlog.remove(0, int(n));
        }
    }
    // The descriptors are closed here only when the simulated unplug has not already closed them.
    if (open) {
        close(slave);
        close(master);
    }
    return 0;
}
