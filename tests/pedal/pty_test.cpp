// brontle-virtual-pedal on its pseudo-terminal, driven by real serial clients.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "TestImages.h"
#include "pedal/PedalModel.h"
#include "test_paths.h"

namespace {

const QString kProgram = QStringLiteral(BRONTLE_BINARY_DIR "/brontle-virtual-pedal");

// The program running for one test; terminated at the end.
class PedalProcess {
public:
    explicit PedalProcess(const QStringList& arguments)
    {
        process.setProgram(kProgram);
        process.setArguments(arguments);
        process.start();
        if (!process.waitForStarted(5000)) return;
        while (!process.canReadLine() && process.waitForReadyRead(5000)) {
        }
        path = QString::fromUtf8(process.readLine()).trimmed();
    }
    ~PedalProcess()
    {
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished(2000);
    }
    QProcess process;
    QString path;
};

// A client of the terminal: raw, 8N1, at `baud`.
class Terminal {
public:
    Terminal(const QString& path, speed_t baud)
    {
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        if (fd < 0) return;
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        cfsetispeed(&t, baud);
        cfsetospeed(&t, baud);
        tcsetattr(fd, TCSANOW, &t);
    }
    ~Terminal()
    {
        if (fd >= 0) ::close(fd);
    }
    bool write(const QByteArray& bytes) { return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size(); }
    // Reads until `lines` line ends came or `limitMs` passed.
    QByteArray readLines(int lines, int limitMs)
    {
        QByteArray got;
        for (int waited = 0; got.count('\n') < lines && waited < limitMs; waited += 20) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buffer[1024];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) got.append(buffer, int(n));
            }
        }
        return got;
    }
    // Reads until `count` bytes came or `limitMs` passed.
    QByteArray readBytes(int count, int limitMs)
    {
        QByteArray got;
        for (int waited = 0; got.size() < count && waited < limitMs; waited += 20) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buffer[1024];
                const ssize_t n = ::read(fd, buffer, size_t(std::min<qsizetype>(count - got.size(), sizeof buffer)));
                if (n > 0) got.append(buffer, int(n));
            }
        }
        return got;
    }
    // Reads and forgets whatever comes until the line stays quiet for `quietMs`.
    void drain(int quietMs)
    {
        for (int quiet = 0; quiet < quietMs; quiet += 20) {
            pollfd p{fd, POLLIN, 0};
            char buffer[4096];
            if (poll(&p, 1, 20) > 0 && ::read(fd, buffer, sizeof buffer) > 0) quiet = 0;
        }
    }
    int fd = -1;
};

// Resident memory of a process in KiB, or -1.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString runTool(const QStringList& arguments, int* exitCode)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("stm32flash"), arguments);
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished();
        *exitCode = -1;
    } else {
        *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }
    return QString::fromLocal8Bit(tool.readAll());
}

}  // namespace

TEST(PedalProgram, AnswersOverItsTerminalAndTracesTheExchange)
{
    ASSERT_TRUE(QFile::exists(kProgram)) << kProgram.toStdString();
    QTemporaryDir dir;
    const QString trace = dir.filePath("trace.txt");
    PedalProcess pedal({"--latency-ms", "0", "--short-reply", "30", "--trace", trace});
    ASSERT_TRUE(pedal.path.startsWith("/dev/")) << pedal.path.toStdString();

    Terminal terminal(pedal.path, B115200);
    ASSERT_GE(terminal.fd, 0);
    ASSERT_TRUE(terminal.write(QByteArray::fromHex("0200")));
    const QByteArray reply = terminal.readLines(30, 3000);
    const QList<int> values = testimages::DecodeValues(reply);
    ASSERT_EQ(values.size(), 30);
    EXPECT_EQ(values[0], 14);

    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray lines = file.readAll();
    EXPECT_TRUE(lines.contains(" RX 02 00\n")) << lines.toStdString();
    EXPECT_TRUE(lines.contains(" TX 31 34 0D 0A")) << lines.toStdString();
}

// stm32flash writes the version record for firmware 14 and the firmware
// image through the bootloader, verifies both and starts the firmware; the
// restarted pedal reports firmware 14.
TEST(PedalProgram, Stm32flashUpgradesTheFirmware)
{
    if (QStandardPaths::findExecutable("stm32flash").isEmpty()) GTEST_SKIP() << "stm32flash is not installed";
    ASSERT_TRUE(QFile::exists(kProgram)) << kProgram.toStdString();

    QTemporaryDir dir;
    QFile record(dir.filePath("record.bin"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(QByteArray(7, '\0') + QByteArray(1, char(14)));
    record.close();
    QFile image(dir.filePath("firmware.bin"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    const QByteArray firmware = pedal::BuiltInFirmware(14).value_or(pedal::SyntheticFirmwareImage(53400, 14));
    image.write(firmware);
    image.close();

    PedalProcess pedal({"--bootloader", "--firmware", "9", "--latency-ms", "0"});
    ASSERT_TRUE(pedal.path.startsWith("/dev/")) << pedal.path.toStdString();

    int exitCode = 0;
    QString output = runTool(
        {"-m", "8n1", "-b", "460800", "-w", record.fileName(), "-v", "-S", "0x0801FC00", pedal.path}, &exitCode);
    ASSERT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("Device ID    : 0x0410")) << output.toStdString();
    EXPECT_TRUE(output.contains("Wrote and verified address 0x0801fc08")) << output.toStdString();

    output =
        runTool({"-m", "8n1", "-b", "460800", "-w", image.fileName(), "-v", "-g", "0x08000000", pedal.path}, &exitCode);
    ASSERT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(
        QStringLiteral("Wrote and verified address 0x%1").arg(0x08000000 + firmware.size(), 8, 16, QChar('0'))))
        << output.toStdString();
    EXPECT_TRUE(output.contains("Starting execution at address 0x08000000... done.")) << output.toStdString();

    Terminal terminal(pedal.path, B115200);
    ASSERT_GE(terminal.fd, 0);
    ASSERT_TRUE(terminal.write(QByteArray::fromHex("0200")));
    const QList<int> values = testimages::DecodeValues(terminal.readLines(pedal::PedalModel::kReplyValues, 5000));
    ASSERT_EQ(values.size(), pedal::PedalModel::kReplyValues);
    EXPECT_EQ(values[0], 14);
}

// A NACK fault set on the command line stops stm32flash, and the flash keeps
// what it held.
TEST(PedalProgram, NackAtEraseStopsStm32flash)
{
    if (QStandardPaths::findExecutable("stm32flash").isEmpty()) GTEST_SKIP() << "stm32flash is not installed";
    QTemporaryDir dir;
    QFile record(dir.filePath("record.bin"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(QByteArray(7, '\0') + QByteArray(1, char(14)));
    record.close();

    PedalProcess pedal({"--bootloader", "--firmware", "9", "--latency-ms", "0", "--nack-at", "erase"});
    ASSERT_TRUE(pedal.path.startsWith("/dev/")) << pedal.path.toStdString();
    int exitCode = 0;
    QString output =
        runTool({"-m", "8n1", "-b", "460800", "-w", record.fileName(), "-S", "0x0801FC00", pedal.path}, &exitCode);
    EXPECT_NE(exitCode, 0) << output.toStdString();

    const QString readBack = dir.filePath("readback.bin");
    output = runTool({"-m", "8n1", "-b", "460800", "-r", readBack, "-S", "0x0801FC00:8", pedal.path}, &exitCode);
    ASSERT_EQ(exitCode, 0) << output.toStdString();
    QFile file(readBack);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray::fromHex("0000000000000009"));
}

// Terminating the program ends it cleanly, also while a client leaves a
// memory dump unread in the terminal.
TEST(PedalProgram, EndsWhenTerminatedWithAnswersUnread)
{
    PedalProcess pedal({"--latency-ms", "0"});
    ASSERT_TRUE(pedal.path.startsWith("/dev/")) << pedal.path.toStdString();
    Terminal terminal(pedal.path, B4000000);
    ASSERT_GE(terminal.fd, 0);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(terminal.write(QByteArray::fromHex("0C5000000000")));
    QThread::msleep(500);  // 131 KiB of dumps that nobody reads
    pedal.process.terminate();
    ASSERT_TRUE(pedal.process.waitForFinished(5000));
    EXPECT_EQ(pedal.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pedal.process.exitCode(), 0);
}

// A client erases the flash, writes only the stack pointer of the vector
// table and sends Go.  The bootloader acknowledges every step, nothing
// starts (the reset vector is erased), and the program keeps serving its
// terminal: a byte sent after is heard and dropped.
TEST(PedalProgram, GoWithAnErasedResetVectorKeepsTheProgramServing)
{
    QTemporaryDir dir;
    const QString trace = dir.filePath("trace.txt");
    PedalProcess pedal({"--bootloader", "--latency-ms", "0", "--trace", trace});
    ASSERT_TRUE(pedal.path.startsWith("/dev/")) << pedal.path.toStdString();
    Terminal terminal(pedal.path, B115200);
    ASSERT_GE(terminal.fd, 0);

    ASSERT_TRUE(terminal.write(QByteArray::fromHex("7F43BCFF0031CE080000000803005000207321DE0800000008")));
    EXPECT_EQ(terminal.readBytes(8, 3000).toHex(), QByteArray(8, char(0x79)).toHex());
    ASSERT_TRUE(terminal.write(QByteArray::fromHex("7F")));
    EXPECT_TRUE(terminal.readBytes(1, 300).isEmpty());
    EXPECT_FALSE(pedal.process.waitForFinished(200)) << "the program ended";
    EXPECT_TRUE(readFile(trace).contains(" DROP 7F (nothing runs)\n")) << readFile(trace).toStdString();
}

// A client writes many MiB far faster than the wire carries them.  What does
// not fit the receive buffer is dropped and recorded in the trace, the
// program's memory stays flat, and the pedal answers once the flood is over.
TEST(PedalProgram, FloodFasterThanTheWireKeepsMemoryFlat)
{
    QTemporaryDir dir;
    const QString trace = dir.filePath("trace.txt");
    PedalProcess pedal({"--latency-ms", "0", "--trace", trace});
    ASSERT_TRUE(pedal.path.startsWith("/dev/")) << pedal.path.toStdString();
    Terminal terminal(pedal.path, B4000000);
    ASSERT_GE(terminal.fd, 0);
    ASSERT_TRUE(terminal.write(QByteArray::fromHex("0200")));
    ASSERT_EQ(testimages::DecodeValues(terminal.readLines(pedal::PedalModel::kReplyValues, 3000)).size(),
              pedal::PedalModel::kReplyValues);
    const qint64 pid = pedal.process.processId();
    const qint64 before = residentKiB(pid);
    ASSERT_GT(before, 0);

    QByteArray chunk;
    while (chunk.size() < 4096) chunk += QByteArray::fromHex("01001011223344");  // parameter writes
    chunk.truncate(4096);
    const qint64 total = 8 * 1024 * 1024;
    for (qint64 written = 0; written < total; written += chunk.size()) ASSERT_TRUE(terminal.write(chunk));
    const qint64 after = residentKiB(pid);
#if defined(__SANITIZE_ADDRESS__)
    // The address checker's quarantine keeps freed memory for a while (up
    // to 256 MiB): only runaway growth, not its size, can be told there.
    constexpr qint64 growthLimitKiB = 512 * 1024;
#else
    constexpr qint64 growthLimitKiB = 32 * 1024;
#endif
    EXPECT_LT(after - before, growthLimitKiB) << before << " KiB before, " << after << " KiB after";

    // The buffer empties over the wire within a quarter second; then the
    // line stays quiet long enough to end any message the flood left open.
    QThread::msleep(250 + 2 * pedal::PedalModel::kMessageGapUs / 1000);
    terminal.drain(300);
    ASSERT_TRUE(terminal.write(QByteArray::fromHex("0200")));
    const QList<int> values = testimages::DecodeValues(terminal.readLines(pedal::PedalModel::kReplyValues, 3000));
    ASSERT_EQ(values.size(), pedal::PedalModel::kReplyValues);
    EXPECT_EQ(values[0], 14);
    EXPECT_TRUE(readFile(trace).contains(" DROP (receive buffer full: "));
}
