// The `d2xx` backend without the vendor's library: it lists nothing and the
// device layer works on through the other backends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>

#include "EditorFixture.h"
#include "FakeFtDevice.h"
#include "protocol/MainState.h"
#include "app/main.h"
#include "usb/D2XXUnit.h"
#include "usb/D2xxBackend.h"
#include "usb/FtBackend.h"
#include "usb/Link.h"

namespace {

TEST(D2xxBackend, WithoutTheLibraryItListsNothingAndTheOthersStillWork)
{
    ft::ResetDeviceLayer();
    auto d2xx = std::make_shared<ft::D2xxBackend>();
    // Built without an Api table, the backend decides for itself whether the library loaded. Where
    // it did load, this test has nothing to check, so it skips instead of failing.
    if (d2xx->loaded()) GTEST_SKIP() << "the vendor's library is installed here";
    EXPECT_TRUE(d2xx->listDevices().isEmpty());
    std::unique_ptr<ft::FtPort> port;
    // With no library, an open by any key must answer FT_DEVICE_NOT_FOUND and leave the
    // out-pointer empty, not half set.
    EXPECT_EQ(d2xx->open({"X", "Y", "X"}, port), ft::FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(port, nullptr);

    // The empty backend is registered next to the device that FakeFtDevice::install provides, and
    // it must not hide that device. The number-only listing still counts exactly one.
    ft::AddBackend(d2xx);
    auto fake = FakeFtDevice::install();
    ft::DWORD count = 0;
    ASSERT_EQ(ft::FT_ListDevices(&count, nullptr, ft::FT_LIST_NUMBER_ONLY), ft::FT_OK);
    EXPECT_EQ(count, 1u);
    // Undoes these registrations so that later tests in the binary do not inherit the two
    // backends.
    ft::ResetDeviceLayer();
}

}  // namespace

// The `d2xx` backend against stand-ins for the library's entry points that
// behave as the vendor documents them: FT_Read returns only when the asked
// count has arrived, FT_ListDevices writes a zero-terminated text.
namespace {

// One adapter as the library calls below see it. queue holds the bytes waiting to be read, written
// collects every byte the backend sent, and the line fields keep the last values passed in.
struct FakeLibraryDevice {
    QByteArray serial, description;
    bool open = false;
    QByteArray queue, written;
    ft::ULONG baud = 0;
    // -1 shows that fakeSetDataCharacteristics has not been called since the device was made.
    int wordLength = -1, stopBits = -1, parity = -1;
    int closes = 0;
    bool pulled = false;  // the adapter is gone: the library answers every call with an I/O error
    // The timer value the adapter starts with; after a low-latency hold ends, the backend must put
    // this value back.
    int latency = 16;
    int lowestLatency = 2;  // an older chip: 1 ms is refused
    // Every value asked of fakeSetLatencyTimer, in order and refused ones included, so a test can
    // check what the backend tried.
    QList<int> latencySets;
};

// The devices the library reports, in index order. A handle is a device's position plus one.
struct FakeLibrary {
    QList<FakeLibraryDevice> devices;
    // Flags of every open call, failed ones included, so a test can check how the backend asked to
    // open.
    QList<ft::DWORD> openFlags;
    // Counts reads that asked for more than was queued. The library would wait on those without a
    // time-out, so the tests expect zero.
    int readsThatWouldBlock = 0;
};
// A single global, because the entry points are plain function pointers with no context argument.
// Each fixture reassigns it in SetUp.
FakeLibrary library;

// Maps a handle back to its device. Handles are index+1, so a null handle (0) is never valid;
// handle 2, for example, is devices[1]. A closed device yields nullptr, so every call on a stale
// handle answers FT_INVALID_HANDLE.
FakeLibraryDevice* deviceOf(ft::FT_HANDLE handle)
{
    const auto index = reinterpret_cast<quintptr>(handle);
    if (index == 0 || index > quintptr(library.devices.size())) return nullptr;
    FakeLibraryDevice& d = library.devices[qsizetype(index - 1)];
    return d.open ? &d : nullptr;
}

ft::FT_STATUS FT_CALL fakeListDevices(void* arg1, void* arg2, ft::DWORD flags)
{
    // Number-only mode writes the count through arg1 and never touches arg2.
    if (flags == ft::FT_LIST_NUMBER_ONLY) {
        *static_cast<ft::DWORD*>(arg1) = ft::DWORD(library.devices.size());
        return ft::FT_OK;
    }
    // In by-index mode, arg1 carries the index as the pointer value itself, not as a pointer, and
    // arg2 is the caller's text buffer.
    if (!(flags & ft::FT_LIST_BY_INDEX)) return ft::FT_INVALID_PARAMETER;
    const auto index = reinterpret_cast<quintptr>(arg1);
    if (index >= quintptr(library.devices.size())) return ft::FT_DEVICE_NOT_FOUND;
    const FakeLibraryDevice& d = library.devices[qsizetype(index)];
    // Strips the by-index bit to learn which text was asked for. Any other kind leaves text null
    // and is refused.
    const ft::DWORD what = flags & ~ft::FT_LIST_BY_INDEX;
    const QByteArray text = what == ft::FT_OPEN_BY_SERIAL_NUMBER ? d.serial
                            : what == ft::FT_OPEN_BY_DESCRIPTION ? d.description
                                                                 : QByteArray();
    if (text.isNull()) return ft::FT_INVALID_PARAMETER;
    // Copies the terminating zero too (size + 1), so the caller's buffer must hold the text plus
    // one byte.
    std::memcpy(arg2, text.constData(), size_t(text.size()) + 1);
    return ft::FT_OK;
}

ft::FT_STATUS FT_CALL fakeOpenEx(void* arg1, ft::DWORD flags, ft::FT_HANDLE* handle)
{
    library.openFlags.append(flags);
    for (qsizetype i = 0; i < library.devices.size(); ++i) {
        FakeLibraryDevice& d = library.devices[i];
        // Any flag other than by-serial-number matches on the description.
        const QByteArray key = flags == ft::FT_OPEN_BY_SERIAL_NUMBER ? d.serial : d.description;
        if (key != static_cast<const char*>(arg1)) continue;
        // A second open of a device that is already open is refused, as when another program holds
        // it.
        if (d.open) return ft::FT_DEVICE_NOT_OPENED;
        d.open = true;
        *handle = reinterpret_cast<ft::FT_HANDLE>(quintptr(i + 1));
        return ft::FT_OK;
    }
    return ft::FT_DEVICE_NOT_FOUND;
}

ft::FT_STATUS FT_CALL fakeClose(ft::FT_HANDLE handle)
{
    FakeLibraryDevice* d = deviceOf(handle);
    // A close on a stale handle fails here, before closes is counted, so closes counts successful
    // closes only.
    if (!d) return ft::FT_INVALID_HANDLE;
    d->open = false;
    ++d->closes;
    return ft::FT_OK;
}

ft::FT_STATUS FT_CALL fakeRead(ft::FT_HANDLE handle, void* buffer, ft::DWORD count, ft::DWORD* got)
{
    FakeLibraryDevice* d = deviceOf(handle);
    if (!d) return ft::FT_INVALID_HANDLE;
    // A pulled adapter answers reads with an I/O error; the linked-editor test below depends on
    // this.
    if (d->pulled) return ft::FT_IO_ERROR;
    // The library would wait here, without a time-out for good.
    if (count > ft::DWORD(d->queue.size())) ++library.readsThatWouldBlock;
    // Hands over what is queued, at most count bytes, and reports the number through got. A short
    // or empty read still returns FT_OK.
    const qsizetype n = qMin(qsizetype(count), d->queue.size());
    std::memcpy(buffer, d->queue.constData(), size_t(n));
    d->queue.remove(0, n);
    *got = ft::DWORD(n);
    return ft::FT_OK;
}

ft::FT_STATUS FT_CALL fakeWrite(ft::FT_HANDLE handle, void* buffer, ft::DWORD count, ft::DWORD* written)
{
    FakeLibraryDevice* d = deviceOf(handle);
    if (!d) return ft::FT_INVALID_HANDLE;
    if (d->pulled) return ft::FT_IO_ERROR;
    // Takes all count bytes and reports them all written; this function never does a partial
    // write.
    d->written.append(static_cast<const char*>(buffer), qsizetype(count));
    *written = count;
    return ft::FT_OK;
}

// Serves entry points that need nothing but a live handle; resetDevice is routed here.
ft::FT_STATUS FT_CALL fakeHandleOnly(ft::FT_HANDLE handle)
{
    return deviceOf(handle) ? ft::FT_OK : ft::FT_INVALID_HANDLE;
}

ft::FT_STATUS FT_CALL fakeSetBaudRate(ft::FT_HANDLE handle, ft::ULONG baud)
{
    FakeLibraryDevice* d = deviceOf(handle);
    if (!d) return ft::FT_INVALID_HANDLE;
    d->baud = baud;
    return ft::FT_OK;
}

ft::FT_STATUS FT_CALL fakeSetDataCharacteristics(ft::FT_HANDLE handle, ft::UCHAR bits, ft::UCHAR stops,
                                                 ft::UCHAR parity)
{
    FakeLibraryDevice* d = deviceOf(handle);
    if (!d) return ft::FT_INVALID_HANDLE;
    d->wordLength = bits;
    d->stopBits = stops;
    d->parity = parity;
    return ft::FT_OK;
}

ft::FT_STATUS FT_CALL fakePurge(ft::FT_HANDLE handle, ft::ULONG mask)
{
    FakeLibraryDevice* d = deviceOf(handle);
    if (!d) return ft::FT_INVALID_HANDLE;
    // Only the receive flag empties queue. There is no transmit buffer here to drop.
    if (mask & ft::FT_PURGE_RX) d->queue.clear();
    return ft::FT_OK;
}

// Time-outs are accepted and ignored, because fakeRead never waits.
ft::FT_STATUS FT_CALL fakeSetTimeouts(ft::FT_HANDLE handle, ft::ULONG, ft::ULONG)
{
    return deviceOf(handle) ? ft::FT_OK : ft::FT_INVALID_HANDLE;
}

ft::FT_STATUS FT_CALL fakeGetQueueStatus(ft::FT_HANDLE handle, ft::DWORD* waiting)
{
    FakeLibraryDevice* d = deviceOf(handle);
    if (!d) return ft::FT_INVALID_HANDLE;
    // Fails like the read does when the adapter is pulled, so polling the queue also notices the
    // loss.
    if (d->pulled) return ft::FT_IO_ERROR;
    *waiting = ft::DWORD(d->queue.size());
    return ft::FT_OK;
}

ft::FT_STATUS FT_CALL fakeSetLatencyTimer(ft::FT_HANDLE handle, ft::UCHAR ms)
{
    FakeLibraryDevice* d = deviceOf(handle);
    if (!d) return ft::FT_INVALID_HANDLE;
    // The value is recorded before the check, so refused attempts appear in latencySets too.
    d->latencySets << ms;
    // Values below lowestLatency are refused and leave latency unchanged. For example, 1 with
    // lowestLatency 2 fails and latency stays at its old value.
    if (ms < d->lowestLatency) return ft::FT_INVALID_PARAMETER;
    d->latency = ms;
    return ft::FT_OK;
}

ft::FT_STATUS FT_CALL fakeGetLatencyTimer(ft::FT_HANDLE handle, ft::UCHAR* ms)
{
    FakeLibraryDevice* d = deviceOf(handle);
    if (!d) return ft::FT_INVALID_HANDLE;
    *ms = ft::UCHAR(d->latency);
    return ft::FT_OK;
}

// Fills every entry of the table. Given to the D2xxBackend constructor, this table makes the
// backend call the functions above instead of a loaded library.
ft::D2xxBackend::Api fakeApi()
{
    ft::D2xxBackend::Api api;
    api.listDevices = fakeListDevices;
    api.openEx = fakeOpenEx;
    api.close = fakeClose;
    api.read = fakeRead;
    api.write = fakeWrite;
    api.resetDevice = fakeHandleOnly;
    api.setBaudRate = fakeSetBaudRate;
    api.setDataCharacteristics = fakeSetDataCharacteristics;
    api.purge = fakePurge;
    api.setTimeouts = fakeSetTimeouts;
    api.getQueueStatus = fakeGetQueueStatus;
    api.setLatencyTimer = fakeSetLatencyTimer;
    api.getLatencyTimer = fakeGetLatencyTimer;
    return api;
}

class D2xxLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ft::ResetDeviceLayer();
        // Resets the global before adding devices, so each test sees exactly these two, at indices
        // 0 and 1.
        library = FakeLibrary{};
        for (const auto& [serial, description] :
             {std::pair{"FT5XK2L9", "Brontle MK3"}, {"A700fQx1", "USB <-> Serial"}}) {
            FakeLibraryDevice d;
            d.serial = serial;
            d.description = description;
            library.devices.append(d);
        }
        // Registered after ResetDeviceLayer, so the ft:: calls in the tests reach this backend.
        ft::AddBackend(std::make_shared<ft::D2xxBackend>(fakeApi()));
    }
    void TearDown() override { ft::ResetDeviceLayer(); }
};

TEST_F(D2xxLibraryTest, ListsSerialNumbersAndDescriptionsByIndex)
{
    ft::DWORD count = 0;
    ASSERT_EQ(ft::FT_ListDevices(&count, nullptr, ft::FT_LIST_NUMBER_ONLY), ft::FT_OK);
    ASSERT_EQ(count, 2u);
    // Sized FT_LIST_TEXT_SIZE: the listing copies the text plus its zero into this buffer.
    char text[ft::FT_LIST_TEXT_SIZE] = {};
    // The index travels as the pointer value itself; 1 selects the second device.
    const auto second = reinterpret_cast<void*>(quintptr(1));
    ASSERT_EQ(ft::FT_ListDevices(second, text, ft::FT_LIST_BY_INDEX | ft::FT_OPEN_BY_SERIAL_NUMBER), ft::FT_OK);
    EXPECT_STREQ(text, "A700fQx1");
    ASSERT_EQ(ft::FT_ListDevices(second, text, ft::FT_LIST_BY_INDEX | ft::FT_OPEN_BY_DESCRIPTION), ft::FT_OK);
    EXPECT_STREQ(text, "USB <-> Serial");
}

TEST_F(D2xxLibraryTest, OpensBySerialNumberAndPassesTheCallsOn)
{
    char serial[] = "FT5XK2L9";
    ft::FT_HANDLE handle = nullptr;
    ASSERT_EQ(ft::FT_OpenEx(serial, ft::FT_OPEN_BY_SERIAL_NUMBER, &handle), ft::FT_OK);
    // Exactly one open, with the serial-number flag passed through unchanged.
    EXPECT_EQ(library.openFlags, QList<ft::DWORD>{ft::FT_OPEN_BY_SERIAL_NUMBER});
    FakeLibraryDevice& pedal = library.devices[0];
    EXPECT_TRUE(pedal.open);

    EXPECT_EQ(ft::FT_SetBaudRate(handle, 115200), ft::FT_OK);
    EXPECT_EQ(ft::FT_SetDataCharacteristics(handle, ft::FT_BITS_8, ft::FT_STOP_BITS_1, ft::FT_PARITY_EVEN), ft::FT_OK);
    EXPECT_EQ(pedal.baud, 115200u);
    // The constants reach the device as raw values: 8 data bits, 0 for one stop bit and 2 for even
    // parity.
    EXPECT_EQ(pedal.wordLength, 8);
    EXPECT_EQ(pedal.stopBits, 0);
    EXPECT_EQ(pedal.parity, 2);

    char request[] = {0x02, 0x00};
    ft::DWORD written = 0;
    ASSERT_EQ(ft::FT_Write(handle, request, 2, &written), ft::FT_OK);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(pedal.written, QByteArray(request, 2));

    // A read asked for more than is waiting takes what waits and returns.
    pedal.queue = "14\r\n";
    char buffer[64] = {};
    ft::DWORD got = 0;
    // The caller asks for 64 bytes while 4 wait. readsThatWouldBlock staying 0 shows the backend
    // asked the library for no more than the 4 queued bytes.
    ASSERT_EQ(ft::FT_Read(handle, buffer, sizeof buffer, &got), ft::FT_OK);
    EXPECT_EQ(QByteArray(buffer, int(got)), "14\r\n");
    EXPECT_EQ(library.readsThatWouldBlock, 0);
    // With the queue now empty, the backend must return 0 bytes without a library read that would
    // wait.
    ASSERT_EQ(ft::FT_Read(handle, buffer, sizeof buffer, &got), ft::FT_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(library.readsThatWouldBlock, 0);

    pedal.queue = "xyz";
    EXPECT_EQ(ft::FT_Purge(handle, ft::FT_PURGE_RX), ft::FT_OK);
    EXPECT_TRUE(pedal.queue.isEmpty());

    EXPECT_EQ(ft::FT_Close(handle), ft::FT_OK);
    EXPECT_EQ(pedal.closes, 1);
    EXPECT_FALSE(pedal.open);
    // After the close the handle is stale, so the write fails with FT_INVALID_HANDLE.
    EXPECT_EQ(ft::FT_Write(handle, request, 2, &written), ft::FT_INVALID_HANDLE);
}

// The linked editor over the vendor library: a pulled adapter is noticed by
// the periodic read and unlinks the editor with one message.
class D2xxLinkedEditorTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        library = FakeLibrary{};
        // One adapter only, so the scan has exactly one device to link.
        FakeLibraryDevice d;
        d.serial = "FT5XK2L9";
        d.description = "Brontle MK3";
        library.devices.append(d);
        ft::AddBackend(std::make_shared<ft::D2xxBackend>(fakeApi()));
    }
};

TEST_F(D2xxLinkedEditorTest, APulledAdapterUnlinksWithOneMessageAndLinksAgainWhenBack)
{
    startEditor();
    click("menuScan");
    ASSERT_TRUE(mainState.DeviceLinked);
    dialogs.expectMessages();
    library.devices[0].pulled = true;
    // Three timer ticks all meet the pulled adapter. The check below still demands a single
    // message, so only the first failure may unlink and report.
    for (int i = 0; i < 3; ++i) windows->main->Timer_USB_ReadTimer();
    // Lets queued events, such as the message box, run before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.messages, QStringList{PedalDisconnectedText});
    EXPECT_FALSE(mainState.DeviceLinked);
    // One close, even though every call after the pull fails.
    EXPECT_EQ(library.devices[0].closes, 1);
    EXPECT_FALSE(library.devices[0].open);

    library.devices[0].pulled = false;
    click("menuScan");
    EXPECT_TRUE(mainState.DeviceLinked);
    // The relink adds no message; the list still holds only the disconnect message.
    EXPECT_EQ(dialogs.messages.size(), 1);
}

}  // namespace

namespace {

// The lowest latency while it is held: 1 ms, or 2 where the chip refuses 1;
// the saved value comes back with the last holder and at unlink.
TEST_F(D2xxLibraryTest, LowLatencyTakesTheLowestTheChipAcceptsAndPutsTheOldValueBack)
{
    // Clears link and unit state left by earlier tests before opening the device by hand.
    ResetLink();
    ResetD2XXUnit();
    mainState.DeviceSerialNumber = "FT5XK2L9";
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("FT5XK2L9"), ft::FT_OK);
    FakeLibraryDevice& pedal = library.devices[0];
    {
        const LowLatencyScope upload(QStringLiteral("an upload"));
        // The first holder tried 1 ms, was refused, then set the chip's lowest value, 2.
        EXPECT_EQ(pedal.latency, 2);
        EXPECT_EQ(pedal.latencySets, (QList<int>{1, 2})) << "1 ms first, then the chip's lowest";
        {
            const LowLatencyScope nested(QStringLiteral("a second holder"));
            EXPECT_EQ(pedal.latencySets.size(), 2) << "the first holder set it";
        }
        EXPECT_EQ(pedal.latency, 2) << "held until the last holder goes";
    }
    // With the last holder gone, the saved 16 is back.
    EXPECT_EQ(pedal.latency, 16);

    pedal.lowestLatency = 1;
    pedal.latency = 8;  // whatever the player's adapter had
    pedal.latencySets.clear();
    // Now the chip accepts 1 ms, so the bootloader mode sets it directly. The normal mode restores
    // the 8 saved before, so latencySets reads 1, then 8.
    SetLinkParameters(BootloaderLinkMode);
    EXPECT_EQ(pedal.latency, 1);
    SetLinkParameters(NormalLinkMode);
    EXPECT_EQ(pedal.latency, 8);
    EXPECT_EQ(pedal.latencySets, (QList<int>{1, 8}));
    // Closes the device opened above and clears the link state for the next test.
    UsbClose();
    ResetLink();
}

}  // namespace
