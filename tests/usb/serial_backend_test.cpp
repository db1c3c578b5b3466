// The `serial` backend over a pseudo-terminal that the test itself serves,
// through the FT calls, as `--port PATH` lists it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "Doubles.h"
#include "usb/D2XXUnit.h"
#include "usb/FtBackend.h"
#include "usb/SerialBackend.h"

using namespace ft;

namespace {

// The serial backend gives a write this long to leave (SerialBackend.cpp).
constexpr int WriteDrainBoundMs = 2000;

// Each test gets its own pseudo-terminal pair: the backend is handed the slave path as its one
// port, and the test keeps the master side and plays the device by reading and writing it
// directly.
class SerialBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device layer is reset before this test's backend is added, so the listing and open
        // calls below start from this backend alone.
        ResetDeviceLayer();
        // O_NOCTTY keeps the master from becoming the test process's controlling terminal; grantpt
        // and unlockpt must both succeed before the slave path can be opened by the backend.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        // The slave path is both what the backend is given and what the tests expect back as the
        // serial number.
        path = QString::fromLocal8Bit(ptsname(master));
        // With the master non-blocking, an empty read returns at once instead of hanging, which
        // the polling helpers rely on, and a write into a full terminal returns short or fails
        // instead of stalling the flood test.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        // The backend takes a list of paths, here just the one slave path, as `--port PATH` would
        // give it.
        AddBackend(std::make_shared<SerialBackend>(QStringList{path}));
    }
    void TearDown() override
    {
        // The device layer is reset while the master is still open; `master` is already -1 when a
        // test closed it itself, so it is not closed twice.
        ResetDeviceLayer();
        if (master >= 0) ::close(master);
    }

    // Polls the queue until `count` bytes wait or a generous bound passes.
    DWORD waitForBytes(FT_HANDLE handle, DWORD count)
    {
        QElapsedTimer clock;
        clock.start();
        DWORD waiting = 0;
        while (clock.elapsed() < 5000) {
            if (FT_GetQueueStatus(handle, &waiting) != FT_OK || waiting >= count) break;
            QThread::msleep(2);
        }
        return waiting;
    }
    // Reads until at least `count` bytes came or 5000 ms passed; one read may bring more than
    // `count`, and callers compare exactly, so extra bytes show up as a failure.
    QByteArray readMaster(int count)
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        char buffer[256];
        while (got.size() < count && clock.elapsed() < 5000) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
            else
                QThread::msleep(2);
        }
        return got;
    }

    // Everything the terminal holds for the master side right now.
    QByteArray drainMaster(int quietMs = 200)
    {
        QByteArray got;
        QElapsedTimer quiet;
        quiet.start();
        char buffer[4096];
        while (quiet.elapsed() < quietMs) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, n);
                quiet.restart();
            } else {
                QThread::msleep(2);
            }
        }
        return got;
    }
    // A symbolic link to the terminal whose whole path is `length` characters.
    QString linkOfLength(const QTemporaryDir& dir, int length, QChar fill)
    {
        const QString prefix = dir.path() + '/';
        // The fill makes up the rest of the length: for a prefix "/tmp/abc/" of 9 characters and
        // `length` 80, 71 fill characters follow; the prefix must be shorter than `length`.
        const QString link = prefix + QString(length - int(prefix.size()), fill);
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a helper that
        // returns a value.
        EXPECT_TRUE(QFile::link(path, link));
        return link;
    }

    // -1 marks a master that is closed or was never opened; TearDown checks it.
    int master = -1;
    QString path;
};

// The listing names a serial port by its path as serial number and by "Serial port " plus the path
// as description.
TEST_F(SerialBackendTest, APortGivenOnTheCommandLineIsListedUnderItsPath)
{
    DWORD count = 0;
    ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    ASSERT_GE(count, 1u);
    char serial[FT_LIST_TEXT_SIZE] = {};
    char description[FT_LIST_TEXT_SIZE] = {};
    // With FT_LIST_BY_INDEX the index travels in the pointer argument itself; the last index,
    // count - 1, is the one queried.
    const auto last = reinterpret_cast<void*>(quintptr(count - 1));
    ASSERT_EQ(FT_ListDevices(last, serial, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER), FT_OK);
    ASSERT_EQ(FT_ListDevices(last, description, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION), FT_OK);
    EXPECT_EQ(QString::fromLocal8Bit(serial), path);
    EXPECT_EQ(QString::fromLocal8Bit(description), "Serial port " + path);
}

TEST_F(SerialBackendTest, BytesTravelBothWaysAndPurgeDropsWhatWaits)
{
    // The serial number to open by is the terminal's path itself.
    QByteArray serial = path.toLocal8Bit();
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    EXPECT_EQ(FT_SetBaudRate(handle, 115200), FT_OK);
    EXPECT_EQ(FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);

    char request[] = {0x02, 0x00};
    DWORD written = 0;
    ASSERT_EQ(FT_Write(handle, request, 2, &written), FT_OK);
    EXPECT_EQ(written, 2u);
    // What the handle writes must reach the master unchanged.
    EXPECT_EQ(readMaster(2), QByteArray(request, 2));

    // Eleven bytes written at the master; the handle's queue must report all eleven before the
    // single 64-byte read takes them.
    const QByteArray reply("14\r\n0\r\n21\r\n");
    ASSERT_EQ(::write(master, reply.constData(), size_t(reply.size())), reply.size());
    ASSERT_EQ(waitForBytes(handle, DWORD(reply.size())), DWORD(reply.size()));
    char buffer[64] = {};
    DWORD got = 0;
    ASSERT_EQ(FT_Read(handle, buffer, 64, &got), FT_OK);
    EXPECT_EQ(QByteArray(buffer, int(got)), reply);

    // Three bytes wait in the queue, then an RX purge must leave nothing; `waiting` starts at 99
    // so a call that leaves it untouched would fail.
    ASSERT_EQ(::write(master, "xyz", 3), 3);
    ASSERT_EQ(waitForBytes(handle, 3), 3u);
    EXPECT_EQ(FT_Purge(handle, FT_PURGE_RX), FT_OK);
    DWORD waiting = 99;
    EXPECT_EQ(FT_GetQueueStatus(handle, &waiting), FT_OK);
    EXPECT_EQ(waiting, 0u);

    EXPECT_EQ(FT_Close(handle), FT_OK);
    // After FT_Close the handle is stale, and a write on it is refused rather than reaching the
    // terminal.
    EXPECT_EQ(FT_Write(handle, request, 2, &written), FT_INVALID_HANDLE);
}

TEST_F(SerialBackendTest, BaudRateAndStopBitsReachTheTerminalAndUnknownCodesAreRefused)
{
    QByteArray serial = path.toLocal8Bit();
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    // The terminal's settings as another user of the device sees them.  A
    // pseudo-terminal keeps speed and stop bits; it always reads back 8 data
    // bits without parity, so those two cannot be seen here.
    const int observer = ::open(serial.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(observer, 0);
    // Each case pairs a requested baud rate with its termios speed constant, and a stop-bit code
    // with whether CSTOPB must be set.
    const struct {
        ULONG baud;
        speed_t speed;
        UCHAR stopBits;
        bool twoStops;
    } cases[] = {
        {9600, B9600, FT_STOP_BITS_2, true},
        {115200, B115200, FT_STOP_BITS_1, false},
        {57600, B57600, FT_STOP_BITS_2, true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(FT_SetBaudRate(handle, c.baud), FT_OK) << c.baud;
        ASSERT_EQ(FT_SetDataCharacteristics(handle, FT_BITS_8, c.stopBits, FT_PARITY_NONE), FT_OK) << c.baud;
        termios tio{};
        ASSERT_EQ(tcgetattr(observer, &tio), 0);
        // Input and output speed are both checked, so setting only one of them fails the case.
        EXPECT_EQ(cfgetospeed(&tio), c.speed) << c.baud;
        EXPECT_EQ(cfgetispeed(&tio), c.speed) << c.baud;
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStops) << c.baud;
    }
    // Six data bits, stop-bit code 1 and parity code 5 are each refused with FT_INVALID_PARAMETER.
    EXPECT_EQ(FT_SetDataCharacteristics(handle, 6, FT_STOP_BITS_1, FT_PARITY_NONE), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetDataCharacteristics(handle, FT_BITS_8, 1, FT_PARITY_NONE), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, 5), FT_INVALID_PARAMETER);
    ::close(observer);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

TEST_F(SerialBackendTest, AWriteTheDeviceDoesNotTakeEndsInTimeAndCountsOnlyItsOwnBytes)
{
    QByteArray serial = path.toLocal8Bit();
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    // Nobody reads the other side: the terminal takes a few KiB, then nothing.
    QByteArray block(65536, 'x');
    // The write still returns FT_OK but reports fewer bytes than asked, since the terminal stops
    // accepting once full.
    DWORD written = 0;
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(FT_Write(handle, block.data(), DWORD(block.size()), &written), FT_OK);
    EXPECT_LT(written, DWORD(block.size()));
    char two[] = {0x02, 0x00};
    // The device is still full, so this write may take at most its two bytes, and the count must
    // not include leftovers from the first write.
    ASSERT_EQ(FT_Write(handle, two, 2, &written), FT_OK);
    EXPECT_LE(written, 2u);
    // Two writes each bounded by WriteDrainBoundMs would take up to 4000 ms; the 8000 ms limit
    // leaves room without letting a write block indefinitely.
    EXPECT_LT(clock.elapsed(), 4 * WriteDrainBoundMs);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

// Real adapters are named /dev/serial/by-id/usb-FTDI_...-if00-port0; the open
// call carries 49 characters of such a path.
TEST_F(SerialBackendTest, APathLongerThanTheOpenCallCarriesStillOpens)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An 80-character link to the terminal, longer than FT_OPEN_TEXT_LIMIT as the next line
    // asserts.
    const QString longPath = linkOfLength(dir, 80, 'p');
    ASSERT_GT(longPath.size(), FT_OPEN_TEXT_LIMIT);
    ScriptedDialogs dialogs;  // a failed open's box fails the test instead of waiting for a click
    // Both the device layer and the wrapper state are reset, and the fixture's backend is replaced
    // by one that knows only the long path.
    ResetDeviceLayer();
    ResetD2XXUnit();
    AddBackend(std::make_shared<SerialBackend>(QStringList{longPath}));
    // The wrapper's open must still find the device although the open call carries only the first
    // FT_OPEN_TEXT_LIMIT characters.
    ASSERT_EQ(Open_USB_Device_By_Serial_Number(longPath), FT_OK);
    char request[] = {0x02, 0x00};
    DWORD written = 0;
    // DeviceHandle is the handle the wrapper's open left behind.
    ASSERT_EQ(FT_Write(DeviceHandle, request, 2, &written), FT_OK);
    EXPECT_EQ(readMaster(2), QByteArray(request, 2));
    EXPECT_EQ(FT_Close(DeviceHandle), FT_OK);
}

TEST_F(SerialBackendTest, TwoLongPathsThatBeginAlikeOpenNeitherByTheirCutText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = linkOfLength(dir, 80, 'q');
    // The two links share their first 79 characters and differ only in the 80th, so cut to
    // FT_OPEN_TEXT_LIMIT they read the same.
    const QString second = first.left(79) + 'r';
    ASSERT_TRUE(QFile::link(path, second));
    ResetDeviceLayer();
    AddBackend(std::make_shared<SerialBackend>(QStringList{first, second}));
    QByteArray cut = first.left(FT_OPEN_TEXT_LIMIT).toLocal8Bit();
    FT_HANDLE handle = nullptr;
    // The cut text matches neither full path exactly, and the backend does not pick one of the two
    // by prefix.
    EXPECT_EQ(FT_OpenEx(cut.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_DEVICE_NOT_FOUND);
    QByteArray whole = second.toLocal8Bit();
    EXPECT_EQ(FT_OpenEx(whole.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

TEST_F(SerialBackendTest, AFloodFasterThanTheReadsKeepsTheHeldBytesBounded)
{
    QByteArray serial = path.toLocal8Bit();
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    const QByteArray block(65536, '7');
    qint64 sent = 0;
    DWORD most = 0;
    // Blocks of 64 KiB go in until eight times ReadBufferBytes were sent or 20000 attempts passed,
    // and the queue size is sampled after each one.
    for (int i = 0; i < 20000 && sent < 8 * SerialBackend::ReadBufferBytes; ++i) {
        const ssize_t n = ::write(master, block.constData(), size_t(block.size()));
        // A write to the full, non-blocking master may return -1 or a short count; only positive
        // counts are added to `sent`.
        if (n > 0) sent += n;
        DWORD waiting = 0;
        ASSERT_EQ(FT_GetQueueStatus(handle, &waiting), FT_OK);
        most = qMax(most, waiting);
    }
    EXPECT_GT(most, 0u);
    // However much was sent, the bytes held for the handle never exceed ReadBufferBytes.
    EXPECT_LE(qint64(most), SerialBackend::ReadBufferBytes);
    // What is held still reads.
    char buffer[256];
    DWORD got = 0;
    ASSERT_EQ(FT_Read(handle, buffer, sizeof buffer, &got), FT_OK);
    // A full 256-byte read succeeds and returns only the flood's '7' bytes.
    EXPECT_EQ(got, DWORD(sizeof buffer));
    EXPECT_EQ(QByteArray(buffer, int(got)), QByteArray(int(got), '7'));
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

TEST_F(SerialBackendTest, TheTailOfAWriteCutShortNeverReachesTheDevice)
{
    QByteArray serial = path.toLocal8Bit();
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    QByteArray block(65536, 'x');
    DWORD written = 0;
    ASSERT_EQ(FT_Write(handle, block.data(), DWORD(block.size()), &written), FT_OK);
    ASSERT_LT(written, DWORD(block.size()));
    const QByteArray first = drainMaster();
    // The master may see no more than the write counted, and only 'x' bytes.
    EXPECT_LE(first.size(), qsizetype(written));
    EXPECT_EQ(first, QByteArray(first.size(), 'x'));
    char two[] = {0x02, 0x00};
    ASSERT_EQ(FT_Write(handle, two, 2, &written), FT_OK);
    EXPECT_EQ(written, 2u);
    // Exact equality proves that no uncounted 'x' from the first write's tail arrived ahead of or
    // after the two new bytes.
    EXPECT_EQ(drainMaster(), QByteArray(two, 2));
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

// A write that returned whole belongs to the pedal: a purge of the transmit
// side right after it (a report request purges before it asks) must not take
// it back while the other side has yet to read it.
TEST_F(SerialBackendTest, APurgeAfterAWholeWriteDropsNothingOfIt)
{
    QByteArray serial = path.toLocal8Bit();
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    char parameterWrite[] = {0x01, 0x00, 0x10, 0x00, 0x65, 0x40, 0x00};
    DWORD written = 0;
    ASSERT_EQ(FT_Write(handle, parameterWrite, 7, &written), FT_OK);
    ASSERT_EQ(written, 7u);
    // A TX purge right after a write that returned whole must not discard it.
    EXPECT_EQ(FT_Purge(handle, FT_PURGE_TX | FT_PURGE_RX), FT_OK);
    char request[] = {0x02, 0x00};
    ASSERT_EQ(FT_Write(handle, request, 2, &written), FT_OK);
    // All nine bytes arrive in order: the seven-byte write, then the two-byte request.
    EXPECT_EQ(drainMaster(), QByteArray(parameterWrite, 7) + QByteArray(request, 2));
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

// The other side hangs up (the pedal program ended): every call reports the
// device gone at once, and nothing is retried behind the caller's back.
TEST_F(SerialBackendTest, AHungUpTerminalIsReportedGoneByEveryCall)
{
    QByteArray serial = path.toLocal8Bit();
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    ::close(master);
    // Set to -1 so TearDown does not close the master again.
    master = -1;
    DWORD waiting = 0;
    const FT_STATUS query = FT_GetQueueStatus(handle, &waiting);
    // Either status is accepted; whichever it is, every later call must report the same one.
    EXPECT_TRUE(query == FT_IO_ERROR || query == FT_DEVICE_NOT_FOUND) << query;
    char buffer[16];
    DWORD count = 0;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(FT_Read(handle, buffer, sizeof buffer, &count), query);
    EXPECT_EQ(FT_Write(handle, buffer, sizeof buffer, &count), query);
    // A write to the hung-up device counts no bytes.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX), query);
    EXPECT_EQ(FT_GetQueueStatus(handle, &waiting), query);
    // The whole run of calls must finish within one write-drain bound, so no call waits on the
    // gone device.
    EXPECT_LT(clock.elapsed(), WriteDrainBoundMs) << "a write to a gone device must not wait for it";
    // Closing a handle whose device is gone still succeeds.
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

TEST_F(SerialBackendTest, AnUnknownSerialNumberIsNotFound)
{
    FT_HANDLE handle = nullptr;
    char serial[] = "/dev/does-not-exist";
    // A path that no backend lists is not found, without any attempt to open it as a file.
    EXPECT_EQ(FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_DEVICE_NOT_FOUND);
}

}  // namespace
