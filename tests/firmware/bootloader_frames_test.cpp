// Frames and image handling of the bootloader protocol, without a link.
#include <gtest/gtest.h>

#include "console/PrintConsole.h"
#include "firmware/BootloaderProtocol.h"
#include "pedal/PedalModel.h"

namespace {

// Each frame is the address, most significant byte first, followed by the XOR of its four bytes.
// For 0x0801FC00 that is 08^01^FC^00 = F5.
TEST(BootloaderFrames, AddressFrameIsTheAddressMsbFirstAndItsXor)
{
    const struct {
        quint32 address;
        const char* frame;
    } rows[] = {
        {0x08000000, "0800000008"},
        {0x0801FC00, "0801FC00F5"},
        {0x08000100, "0800010009"},
        {0x0800D200, "0800D200DA"},
        {0x12345678, "1234567808"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AddressFrame(row.address).toHex().toUpper(), QByteArray(row.frame)) << std::hex << row.address;
}

TEST(BootloaderFrames, VersionRecordFrameForEveryOfferedFirmware)
{
    // The frame is 07, seven zero bytes, n and a checksum. The XOR of those bytes is 07^n, so n=5
    // gives 02 and n=14 gives 09.
    const int checksums[] = {0x02, 0x01, 0x00, 0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0x09};
    for (int n = 5; n <= 14; ++n) {
        QByteArray expected = QByteArray::fromHex("0700000000000000");
        expected.append(char(n));
        expected.append(char(checksums[n - 5]));
        EXPECT_EQ(VersionRecordFrame(n).toHex(), expected.toHex()) << "firmware " << n;
    }
}

TEST(BootloaderFrames, DataFrameCarriesCountDataAndXor)
{
    QByteArray data;
    for (int i = 0; i < 256; ++i) data.append(char(i));
    const QByteArray frame = DataFrame(data);
    // 256 data bytes plus a leading count and a trailing checksum make 258. The count is the data
    // length minus one, so 0xFF for 256.
    ASSERT_EQ(frame.size(), 258);
    EXPECT_EQ(quint8(frame[0]), 0xFF);
    EXPECT_EQ(frame.mid(1, 256), data);
    // 0 ^ 1 ^ ... ^ 255 is 0, so the checksum is N alone.
    EXPECT_EQ(quint8(frame[257]), 0xFF);
    // With two data bytes, the count is 01 and the checksum is 01^01^02 = 02.
    EXPECT_EQ(DataFrame(QByteArray::fromHex("0102")).toHex(), QByteArray("01010202"));
}

TEST(BootloaderFrames, ImagesAreCutIntoFramesOf256Bytes)
{
    const struct {
        int size;
        int frames;
        int wholeLogged;
        int restLogged;
        int lastSize;
    } rows[] = {
        {53400, 209, 208, 152, 152},
        {53840, 211, 210, 80, 80},
        {512, 2, 2, 0, 256},
        {1, 1, 0, 1, 1},
    };
    // 53400 bytes are 208 whole frames plus 152 bytes, so 209 frames; 53840 are 210 plus 80. 512
    // has no remainder, so its last frame is a full 256 and the logged remainder is 0.
    for (const auto& row : rows) {
        ResetConsoleLog();
        QByteArray image(row.size, '\0');
        // The added i / 256 changes the pattern from one 256-byte block to the next. Frames joined
        // in the wrong order would then fail the comparison below.
        for (int i = 0; i < row.size; ++i) image[i] = char(i * 7 + i / 256);
        SplitImageIntoChunks(image);
        ASSERT_EQ(ChunkCount, row.frames) << row.size;
        ASSERT_EQ(FirmwareChunks.size(), row.frames);
        EXPECT_EQ(FirmwareChunks.last().size(), row.lastSize) << row.size;
        EXPECT_EQ(FirmwareChunks.join(), image) << "the frames together are the image";
        const QStringList lines = ConsoleLines();
        // The first log line counts whole frames only: 208 for a 209-frame image, and 0 for a
        // 1-byte image.
        EXPECT_EQ(lines.value(0), "num of chunks: " + QString::number(row.wholeLogged));
        EXPECT_EQ(lines.count("num of bytes last chunk: " + QString::number(row.restLogged)), 2) << row.size;
        const int last = row.frames - 1;
        EXPECT_TRUE(lines.contains("chunk " + QString::number(last) + " size: " + QString::number(row.lastSize)));
        // The count byte of the last frame is its size minus one.
        EXPECT_EQ(DataFrame(FirmwareChunks.last()).at(0), char(row.lastSize - 1));
    }
}

TEST(BootloaderFrames, LastFrameOfFirmware14StartsAt0x0800D000WithN97)
{
    SplitImageIntoChunks(QByteArray(53400, '\x11'));
    // The last of 209 frames starts 208 * 256 = 0xD000 bytes after FlashStart. Its 152 bytes give
    // a count of 151, which is 0x97. For 53840 bytes the offset is 210 * 256 = 0xD200.
    EXPECT_EQ(FlashStart + quint32(ChunkBytes * (ChunkCount - 1)), 0x0800D000u);
    EXPECT_EQ(quint8(DataFrame(FirmwareChunks.last())[0]), 0x97);
    SplitImageIntoChunks(QByteArray(53840, '\x11'));
    EXPECT_EQ(FlashStart + quint32(ChunkBytes * (ChunkCount - 1)), 0x0800D200u);
}

// Writes the stack word into bytes 0 to 3 and the reset word into bytes 4 to 7, least significant
// byte first. The image parameter is taken by value, so the caller's array is left unchanged.
QByteArray withWords(QByteArray image, quint32 stack, quint32 reset)
{
    for (int k = 0; k < 4; ++k) {
        image[k] = char((stack >> (8 * k)) & 0xFF);
        image[4 + k] = char((reset >> (8 * k)) & 0xFF);
    }
    return image;
}

TEST(BootloaderFrames, ImagesAreCheckedBeforeAnythingIsErased)
{
    const QByteArray good = pedal::SyntheticFirmwareImage(53400, 14);
    EXPECT_EQ(FirmwareImageProblem(good), QString());
    EXPECT_EQ(FirmwareImageProblem(pedal::BuiltInFirmware(14).value_or(good)), QString());
    // 0x1FC00 bytes is the largest size accepted; the refused row below is one byte longer.
    const QByteArray largest = withWords(QByteArray(0x1FC00, '\x11'), 0x20005000, 0x08000131);
    EXPECT_EQ(FirmwareImageProblem(largest), QString()) << "an image may fill the flash up to the record";

    const struct {
        const char* what;
        QByteArray image;
        const char* says;
    } refused[] = {
        {"empty", QByteArray(), "empty"},
        {"one byte past the version record", withWords(QByteArray(0x1FC01, '\x11'), 0x20005000, 0x08000131),
         "below the version record"},
        {"stack pointer in flash", withWords(good, 0x08005000, 0x08000131), "stack pointer"},
        {"stack pointer past RAM", withWords(good, 0x20006000, 0x08000131), "stack pointer"},
        {"erased vector table", withWords(good, 0xFFFFFFFF, 0xFFFFFFFF), "stack pointer"},
        {"ARM reset address", withWords(good, 0x20005000, 0x08000130), "reset address"},
        {"reset address past the image", withWords(good, 0x20005000, 0x0800F001), "reset address"},
        {"reset address in RAM", withWords(good, 0x20005000, 0x20000101), "reset address"},
        {"too short for a table", QByteArray(6, '\x11'), "too short"},
    };
    // Each refusal is matched on one word of the returned text, not on its full wording.
    for (const auto& row : refused)
        EXPECT_TRUE(FirmwareImageProblem(row.image).contains(row.says)) << row.what << ": "
                                                                        << FirmwareImageProblem(row.image).toStdString();
}

}  // namespace
