// Message text: hexadecimal conversions, the checksum and the send step.
#include <gtest/gtest.h>

#include "FakeLinkFixture.h"
#include "console/PrintConsole.h"
#include "platform/Convert.h"
#include "protocol/Communication.h"
#include "usb/D2XXUnit.h"

namespace {

struct HexCase {
    const char* text;
    QByteArray bytes;
};

TEST(HexToBytes, ReadsEachPairAsAHexadecimalNumber)
{
    // Each text goes through both converters below, so the two must agree on every well-formed
    // input, including an odd length and an empty string.
    const HexCase cases[] = {
        {"0200", QByteArray("\x02\x00", 2)},
        {"1101", QByteArray("\x11\x01", 2)},
        {"ff0a", QByteArray("\xFF\x0A", 2)},  // either case
        {"123", QByteArray("\x12", 1)},       // odd length: the last digit is not a byte
        {"", QByteArray()},
        {"0FFF0102030405F1", QByteArray("\x0F\xFF\x01\x02\x03\x04\x05\xF1", 8)},
    };
    // An odd-length text drops its last digit in both: "123" gives the single byte 0x12.
    for (const auto& c : cases) {
        EXPECT_EQ(HexToBytes(c.text), c.bytes) << c.text;
        EXPECT_EQ(HexToByteString(c.text), c.bytes) << c.text;
    }
}

TEST(HexToBytes, APairThatIsNotHexadecimalIsAConversionFailure)
{
    // The failure is caught by hand rather than with EXPECT_THROW, because its message text is
    // checked too.
    try {
        HexToBytes("01G2");
        FAIL() << "no failure raised";
    } catch (const EditorError& e) {
        // The message quotes the failing pair: "01G2" splits into 01 and G2, and only the second
        // is not hexadecimal.
        EXPECT_EQ(e.message(), "'G2' is not a valid hexadecimal value");
    }
}

TEST(HexToByteString, StopsAtThePairThatIsNotHexadecimal)
{
    // complete starts as true, so the expectation below shows that the call itself cleared it.
    bool complete = true;
    // Reading stops at ZZ; 0A and 0B are kept, and the 0C after it is never read.
    EXPECT_EQ(HexToByteString("0A0BZZ0C", &complete), QByteArray("\x0A\x0B", 2));
    EXPECT_FALSE(complete);
    EXPECT_EQ(HexToByteString("0A0B0C", &complete), QByteArray("\x0A\x0B\x0C", 3));
    EXPECT_TRUE(complete);
}

TEST(XorChecksum, XorsTheFirstNBytesOfTheText)
{
    // Worked through: 0F^FF=F0, ^01=F1, ^02=F3, ^03=F0, ^04=F4, ^05=F1.
    EXPECT_EQ(XorChecksum("0FFF0102030405", 7), 0xF1);
    // 0F^BA=B5, ^02=B7, ^03=B4, ^04=B0, ^05=B5, ^06=B3.
    EXPECT_EQ(XorChecksum("0FBA0203040506", 7), 0xB3);
    // With n equal to 0 no byte is read, and the result is 0.
    EXPECT_EQ(XorChecksum("0FFF0102030405", 0), 0x00);
    EXPECT_EQ(XorChecksum("0FFF0102030405", 2), 0x0F ^ 0xFF);
    // "0FXX" with n equal to 2 reaches the pair XX, so the checksum raises the conversion failure
    // rather than skipping it.
    EXPECT_THROW(XorChecksum("0FXX", 2), EditorError);
}

TEST(DspMessageText, AddressInFourDigitsValueInEightTwosComplement)
{
    EXPECT_EQ(DspMessageText("01", 0x0012, 0x00800000), "01001200800000");
    // A negative value is written as 32-bit two's complement, so -1 becomes FFFFFFFF.
    EXPECT_EQ(DspMessageText("01", 0xABCD, -1), "01ABCDFFFFFFFF");
    // -0x00800000 becomes FF800000, and the address 5 is padded to 0005.
    EXPECT_EQ(DspMessageText("01", 5, -0x00800000), "010005FF800000");
}

class SendTest : public FakeLinkFixture {};

TEST_F(SendTest, SendsLengthDivTwoBytesInOneWrite)
{
    const struct {
        const char* text;
        QByteArray sent;
    } cases[] = {
        {"1101", QByteArray("\x11\x01", 2)},
        {"123", QByteArray("\x12", 1)},
        {"0200", QByteArray("\x02\x00", 2)},
    };
    for (const auto& c : cases) {
        // The write list is cleared for each case, so the size check below counts only this case's
        // write.
        fake->device().writes.clear();
        EXPECT_TRUE(SendHexMessage(c.text)) << c.text;
        ASSERT_EQ(fake->device().writes.size(), 1) << c.text;
        EXPECT_EQ(fake->device().writes[0], c.sent) << c.text;
    }
}

TEST_F(SendTest, TextThatIsNotHexadecimalIsNotSentAtAll)
{
    SendHexMessage("0102030405060708");  // leaves bytes in TxBuffer that a half conversion would send
    fake->device().writes.clear();
    // The whole text is checked before anything goes out, so nothing reaches the device, not even
    // the 0A 0B that come before ZZ.
    EXPECT_FALSE(SendHexMessage("0A0BZZ0C"));
    EXPECT_TRUE(fake->device().writes.isEmpty());
    EXPECT_TRUE(ConsoleLines().contains("message not sent: 0A0BZZ0C is not hexadecimal text"));
}

TEST_F(SendTest, AMessageLongerThanTheTransmitBufferIsNotSent)
{
    // A full buffer still goes in one write.
    EXPECT_TRUE(SendHexMessage(QString(2 * UsbBufferSize, 'A')));
    // 2 * UsbBufferSize 'A' digits make UsbBufferSize bytes of 0xAA, all sent in one write.
    ASSERT_EQ(fake->device().writes.size(), 1);
    EXPECT_EQ(fake->device().writes[0], QByteArray(UsbBufferSize, '\xAA'));

    fake->device().writes.clear();
    // RxBuffer is filled with a marker byte, so the checks below show that a refused message
    // leaves it untouched.
    RxBuffer.fill(0x5A);
    // 2 * (UsbBufferSize + 16) digits make UsbBufferSize + 16 bytes; the console line below names
    // these as 65552 of 65536.
    EXPECT_FALSE(SendHexMessage(QString(2 * (UsbBufferSize + 16), 'B')));
    EXPECT_TRUE(fake->device().writes.isEmpty());
    EXPECT_TRUE(ConsoleLines().contains("message not sent: 65552 bytes do not fit the transmit buffer of 65536"));
    EXPECT_EQ(RxBuffer.front(), 0x5A);
    EXPECT_EQ(RxBuffer.back(), 0x5A);
}

TEST_F(SendTest, WriteDspMessageLogsAndSendsSevenBytes)
{
    EXPECT_TRUE(WriteDspMessage("01", 0x0012, 0x00800000));
    EXPECT_TRUE(ConsoleLines().contains("write to DSP msg: 01001200800000"));
    ASSERT_EQ(fake->device().writes.size(), 1);
    // The text 01 0012 00800000 becomes seven bytes: the command, two address bytes and four value
    // bytes.
    EXPECT_EQ(fake->device().writes[0], QByteArray("\x01\x00\x12\x00\x80\x00\x00", 7));
}

TEST_F(SendTest, AFailedWriteIsReportedAndReturnsFalse)
{
    dialogs.expectMessages();
    // FT_Write fails with FT_IO_ERROR, and the dialog joins the call's name with that status's
    // text.
    fake->device().failures["FT_Write"] = ft::FT_IO_ERROR;
    EXPECT_FALSE(SendHexMessage("0200"));
    EXPECT_EQ(dialogs.messages, QStringList{"FT_Write - General IO error..."});
}

TEST_F(SendTest, AWriteCutShortIsNotTakenForASentMessage)
{
    // The fake device takes only 1 byte per write, so the 2-byte message is cut short.
    fake->device().writeLimit = 1;
    EXPECT_FALSE(SendHexMessage("0200"));
    EXPECT_TRUE(ConsoleLines().contains("message not sent whole: 1 of 2 bytes written"));
    // Its tail is dropped, not left to reach the pedal later.
    EXPECT_EQ(fake->device().txPurges, 1);
}

}  // namespace
