// The driver wrapper: labels, error texts, the dialog switch and the state
// each operation leaves behind.
#include <gtest/gtest.h>

#include <functional>

#include "Doubles.h"
#include "FakeFtDevice.h"
#include "usb/D2XXUnit.h"
#include "usb/FtBackend.h"

namespace {

// Each test starts from a reset device layer and wrapper state with the fake device installed; the
// scripted dialogs collect messages instead of showing them.
class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ft::ResetDeviceLayer();
        ResetD2XXUnit();
        fake = FakeFtDevice::install();
    }
    void TearDown() override { ft::ResetDeviceLayer(); }
    FakeFtDevice::Device& pedal() { return fake->device(); }
    // Opens the fake's default pedal through the wrapper; a fatal failure here ends only this
    // helper, not the test.
    void open() { ASSERT_EQ(Open_USB_Device_By_Serial_Number("BR000015"), ft::FT_OK); }

    ScriptedDialogs dialogs;
    VirtualTiming timing;
    std::shared_ptr<FakeFtDevice> fake;
};

// Codes 8 and 9 have no dash in their text; codes past 17 fall to an unknown-error text that
// carries the number.
TEST(DriverStatusText, EveryStatusOfTheLibraryHasItsText)
{
    const struct {
        ft::FT_STATUS status;
        const char* text;
    } cases[] = {
        {1, " - Invalid handle..."},
        {2, " - Device not found..."},
        {3, " - Device not opened..."},
        {4, " - General IO error..."},
        {5, " - Insufficient resources..."},
        {6, " - Invalid parameter..."},
        {7, " - Invalid baud rate..."},
        {8, " Device not opened for erase..."},
        {9, " Device not opened for write..."},
        {10, " - Failed to write..."},
        {11, " - EEPROM read failed..."},
        {12, " - EEPROM write failed..."},
        {13, " - EEPROM erase failed..."},
        {14, " - EEPROM not present..."},
        {15, " - EEPROM not programmed..."},
        {16, " - Invalid arguments..."},
        {17, " - Other error ..."},
        {18, " - Unknown error (status 18)..."},
        {4000, " - Unknown error (status 4000)..."},
    };
    for (const auto& c : cases) EXPECT_EQ(DriverStatusText(c.status), c.text) << c.status;
}

// A failure scripted on one library call must raise exactly one message, labelled by the wrapper
// operation; both purges fail on FT_Purge but are labelled RX or TX.
TEST_F(WrapperTest, EachOperationReportsAFailureWithItsOwnLabel)
{
    dialogs.expectMessages();
    const struct {
        const char* call;  // the library call that fails
        const char* label;
        std::function<void()> operation;
    } cases[] = {
        {"FT_GetQueueStatus", "FT_GetQueueStatus", [] { UsbGetQueueStatus(); }},
        {"FT_Read", "FT_Read", [] { UsbRead(UsbBufferSize); }},
        {"FT_Write", "FT_Write", [] { UsbWrite(2); }},
        {"FT_Purge", "FT_Purge RX", [] { UsbPurgeRx(); }},
        {"FT_Purge", "FT_Purge TX", [] { UsbPurgeTx(); }},
        {"FT_SetBaudRate", "FT_SetBaudRate", [] { UsbSetBaudRate(); }},
        {"FT_SetDataCharacteristics", "FT_SetDataCharacteristics", [] { UsbSetDataCharacteristics(); }},
    };
    open();
    for (const auto& c : cases) {
        dialogs.messages.clear();
        // Only the current case's call fails, because earlier scripted failures are cleared first.
        pedal().failures.clear();
        pedal().failures[c.call] = ft::FT_IO_ERROR;
        c.operation();
        EXPECT_EQ(dialogs.messages, QStringList{QString(c.label) + " - General IO error..."}) << c.label;
    }
    pedal().failures.clear();

    // Calls that fail without a scripted failure.
    dialogs.messages.clear();
    // These fail without any scripted failure: index 5 and "NOPE" match no device, a second open
    // fails while one is open, and once closed the handle is refused by every call.
    EXPECT_EQ(GetFTDeviceSerialNo(5), ft::FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(GetFTDeviceDescription(5), ft::FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(Open_USB_Device_By_Serial_Number("NOPE"), ft::FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(UsbOpenFirst(), ft::FT_DEVICE_NOT_OPENED);  // already open
    EXPECT_EQ(UsbClose(), ft::FT_OK);
    EXPECT_EQ(UsbClose(), ft::FT_INVALID_HANDLE);  // the handle is stale now
    EXPECT_EQ(UsbResetDevice(), ft::FT_INVALID_HANDLE);
    EXPECT_EQ(UsbSetTimeouts(100, 100), ft::FT_INVALID_HANDLE);
    EXPECT_EQ(dialogs.messages,
              (QStringList{"GetFTDeviceSerialNo - Device not found...", "GetFTDeviceDescription - Device not found...",
                           "Open_USB_Device_By_Serial_Number - Device not found...", "FT_Open - Device not opened...",
                           "FT_Close - Invalid handle...", "FT_ResetDevice - Invalid handle...",
                           "FT_SetTimeouts - Invalid handle..."}));
}

TEST_F(WrapperTest, AWriteToAHandleThatIsNotOpenShowsInvalidHandle)
{
    dialogs.expectMessages();
    // With nothing open the write returns 0 bytes, records FT_INVALID_HANDLE and shows it.
    EXPECT_EQ(UsbWrite(2), 0);
    EXPECT_EQ(LastDriverStatus, ft::FT_INVALID_HANDLE);
    EXPECT_EQ(dialogs.messages, QStringList{"FT_Write - Invalid handle..."});
}

TEST_F(WrapperTest, WithDialogsOffAFailureOnlyReturnsItsStatus)
{
    // With dialogs off, the failing status is still returned and recorded in LastDriverStatus.
    ShowDriverErrors = false;
    EXPECT_EQ(Open_USB_Device_By_Serial_Number("NOPE"), ft::FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(UsbWrite(1), 0);
    EXPECT_EQ(LastDriverStatus, ft::FT_INVALID_HANDLE);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(WrapperTest, StatusZeroNeverShowsADialog)
{
    for (bool show : {true, false}) {
        ShowDriverErrors = show;
        // FT_OK raises no message with dialogs on or off.
        ReportDriverStatus("FT_Write", ft::FT_OK);
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(WrapperTest, ListingFillsDeviceStringAndAFailedListingKeepsIt)
{
    dialogs.expectMessages();
    fake->addDevice("BR000099", "Second Pedal");
    ASSERT_EQ(GetFTDeviceCount(), ft::FT_OK);
    EXPECT_EQ(DeviceCount, 2u);
    ASSERT_EQ(GetFTDeviceSerialNo(1), ft::FT_OK);
    EXPECT_EQ(DeviceString, "BR000099");
    // DeviceString holds the last successful listing, whether it came from a serial or a
    // description.
    ASSERT_EQ(GetFTDeviceDescription(0), ft::FT_OK);
    EXPECT_EQ(DeviceString, "Brontle MK3");
    // Index 7 does not exist; the failed listing leaves DeviceString at the previous value.
    EXPECT_NE(GetFTDeviceSerialNo(7), ft::FT_OK);
    EXPECT_EQ(DeviceString, "Brontle MK3");
}

TEST_F(WrapperTest, OnlyTheFirstFortyNineCharactersOfASerialReachTheOpen)
{
    // A 60-character serial whose first ten characters are digits; the fake device is registered
    // under only its first 49.
    const QString sixty = QString(60, 'S').replace(0, 10, "0123456789");
    fake->addDevice(sixty.left(49), "Long Serial");
    EXPECT_EQ(Open_USB_Device_By_Serial_Number(sixty), ft::FT_OK);
    // The added device, index 1, is opened once, so the wrapper passed on just the first 49
    // characters.
    EXPECT_EQ(fake->device(1).opens, 1);
}

TEST_F(WrapperTest, OneReadTakesAtMost65536BytesAndLeavesTheRestQueued)
{
    open();
    pedal().arrive(QByteArray(70000, '\x11'));
    // 70000 bytes wait: the first read takes 65536, the second the remaining 4464, the third
    // nothing; RxCount follows each read.
    EXPECT_EQ(UsbRead(UsbBufferSize), 65536);
    EXPECT_EQ(RxCount, 65536);
    EXPECT_EQ(UsbRead(UsbBufferSize), 70000 - 65536);
    EXPECT_EQ(RxCount, 70000 - 65536);
    EXPECT_EQ(UsbRead(UsbBufferSize), 0);
}

TEST_F(WrapperTest, OpenAndSettingsReachTheDevice)
{
    open();
    EXPECT_NE(DeviceHandle, nullptr);
    EXPECT_EQ(DeviceHandleText().size(), 8);
    // The four link parameters must arrive unchanged in the fake's baud rate, word length, stop
    // bits and parity.
    LinkParameters = {115200, 8, 0, 2};
    EXPECT_EQ(UsbSetBaudRate(), ft::FT_OK);
    EXPECT_EQ(UsbSetDataCharacteristics(), ft::FT_OK);
    EXPECT_EQ(pedal().baudRate, 115200u);
    EXPECT_EQ(pedal().wordLength, 8);
    EXPECT_EQ(pedal().stopBits, 0);
    EXPECT_EQ(pedal().parity, 2);
    TxBuffer[0] = 0x02;
    TxBuffer[1] = 0x00;
    EXPECT_EQ(UsbWrite(2), 2);
    // The two bytes staged in TxBuffer reach the device as a single write.
    EXPECT_EQ(pedal().writes, QList<QByteArray>{QByteArray("\x02\x00", 2)});
}

}  // namespace
