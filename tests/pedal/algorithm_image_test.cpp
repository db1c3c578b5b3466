/*
 * Exercises ParseAlgorithmImage, which returns a result testable as true or false and fills an
 * error string when it refuses. A good image is read field by field. A parameterised table then
 * applies one damage per case and expects both a refusal and a given phrase in the error. A
 * hand-built misaligned parameter write is refused too, the hex and BCD helpers are checked
 * directly, and the built-in images are compared with known sizes when they are present.
 */
#include <gtest/gtest.h>

#include "TestImages.h"
#include "pedal/AlgorithmImage.h"
#include "platform/Resources.h"

using namespace pedal;
using namespace testimages;

TEST(AlgorithmImage, ReadsHeaderAndParameterMemoryOfAGoodImage)
{
    // The number is BCD, so 0x0012 is decimal 12. In this image each parameter word reads as
    // 0x1000 plus its address, as 0x0021 giving 0x1021 shows.
    const QByteArray bytes = TestImage(0x0012);
    QString error;
    const auto image = ParseAlgorithmImage(bytes, &error);
    ASSERT_TRUE(image) << error.toStdString();
    EXPECT_EQ(image->number, 0x0012);
    EXPECT_EQ(image->pedalNumber, 0x0010);
    EXPECT_EQ(image->addressWords[0], 0x0010);   // Dry
    EXPECT_EQ(image->addressWords[12], 0x0019);  // Input Level
    EXPECT_EQ(image->addressWords[21], 0x0022);  // Attack
    EXPECT_EQ(image->parameterWords.size(), 80u);
    EXPECT_EQ(image->parameterWords.at(0x0021), 0x1021u);
    EXPECT_EQ(image->programInstructions, 16);
    EXPECT_EQ(bytes.size() % 32, 0);
}

// One damage case: a label for failure output, an edit made in place on a fresh image, and a
// phrase the error text must contain.
struct Damage {
    const char* what;
    std::function<void(QByteArray&)> apply;
    const char* reason;  // part of the error text
};

class DamagedImage : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedImage, IsRefusedWithAReason)
{
    // Each case starts from a new default image, so damages never combine.
    QByteArray bytes = TestImage();
    GetParam().apply(bytes);
    QString error;
    EXPECT_FALSE(ParseAlgorithmImage(bytes, &error)) << GetParam().what;
    EXPECT_TRUE(error.contains(GetParam().reason)) << error.toStdString();
}

// Offset of the first write message after the header: core control write.
constexpr int kStream = 128;

// Bytes 0–2 hold the image length big-endian, so bumping byte 2 or cutting 40 bytes both disagree
// with it. Bytes 123–124 hold the number in BCD: 0x1A has a nibble above 9, and 0x0000 is refused
// with the same phrase.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedImage,
    ::testing::Values(
        Damage{"length field one too large", [](QByteArray& b) { b[2] = char(quint8(b[2]) + 1); }, "length field"},
        Damage{"image cut short", [](QByteArray& b) { b.chop(40); }, "length field"},
        Damage{"header marker", [](QByteArray& b) { b[127] = 0x13; }, "byte 127"},
        Damage{"algorithm number not decimal", [](QByteArray& b) { b[124] = 0x1A; }, "not a decimal"},
        Damage{"algorithm number zero", [](QByteArray& b) { b[123] = b[124] = 0; }, "not a decimal"},
        Damage{"unknown message code", [](QByteArray& b) { b[kStream] = 0x05; }, "unknown self-boot message"},
        Damage{"write not for device 0", [](QByteArray& b) { b[kStream + 3] = 0x68; }, "device address"},
        Damage{"write count past the image",
               [](QByteArray& b) {
                   // A count of 0x7FFF asks for far more bytes than the image holds.
                   b[kStream + 1] = char(0x7F);
                   b[kStream + 2] = char(0xFF);
               },
               "runs past"},
        Damage{"core control write becomes a DSP address outside",
               [](QByteArray& b) {
                   b[kStream + 4] = 0x0F;
                   b[kStream + 5] = 0x00;
               },
               "outside the DSP"},
        Damage{"stray byte after the end mark", [](QByteArray& b) { b[b.size() - 1] = 0x01; }, "after the end"},
        Damage{"end mark missing",
               [](QByteArray& b) {
                   // The last 0x06 is the end mark because only zero padding follows it, so
                   // turning it into 0x03 leaves the stream with no end.
                   const int end = b.lastIndexOf(char(0x06));
                   b[end] = 0x03;  // a no-operation, then only zeros: no end
               },
               "unknown self-boot message"},
        Damage{"shorter than a header", [](QByteArray& b) { b = b.left(100); }, "shorter"}));

TEST(AlgorithmImage, ParameterWriteMustFitWholeWords)
{
    QByteArray bytes = BuildImage(0x0015, TestWords(), {});
    // Insert a 5-byte parameter write right after the header: not whole 4-byte words.
    QByteArray bad;
    writeMessage(bad, 0x0000, QByteArray(5, '\0'));
    bytes.insert(128, bad);
    // Pads to a multiple of 32. A size of 4101 adds (32 − 5) % 32 = 27 bytes, while 4096 adds 0
    // because of the outer % 32.
    bytes.append(QByteArray((32 - bytes.size() % 32) % 32, '\0'));
    // The length field is rewritten so that the misaligned write is the only thing wrong.
    bytes[0] = char(bytes.size() >> 16);
    bytes[1] = char((bytes.size() >> 8) & 0xFF);
    bytes[2] = char(bytes.size() & 0xFF);
    QString error;
    EXPECT_FALSE(ParseAlgorithmImage(bytes, &error));
    EXPECT_TRUE(error.contains("parameter memory")) << error.toStdString();
}

TEST(AlgorithmImage, HexTextConversion)
{
    // Either letter case and a trailing CR LF are accepted, while an odd digit count or a non-hex
    // digit gives an empty result.
    EXPECT_EQ(HexTextToBytes("0010a0FF\r\n"), QByteArray::fromHex("0010A0FF"));
    EXPECT_FALSE(HexTextToBytes("0010A"));
    EXPECT_FALSE(HexTextToBytes("00G0"));
    EXPECT_EQ(BcdToDecimal(0x0015), 15);
    // A nibble above 9 is not decimal, so 0x000F gives -1.
    EXPECT_EQ(BcdToDecimal(0x000F), -1);
    EXPECT_EQ(DecimalToBcd(15), 0x0015);
    EXPECT_EQ(AlgorithmResourceName(8), "BRONTLE_MK3_0008");
}

TEST(AlgorithmImage, BuiltInImagesPassTheChecks)
{
    if (!platform::ResourceExists("BRONTLE_MK3_0015"))
        GTEST_SKIP() << "the program carries no built-in algorithm images yet";
    // Each row gives the decimal number, the image size, the parameter word count and the
    // instruction count. Every size is a multiple of 32, for example 4256 = 133 × 32.
    const struct {
        int number, bytes, parameters, instructions;
    } table[] = {{8, 4640, 236, 673},  {9, 4672, 236, 673},  {10, 4544, 235, 643}, {11, 4544, 235, 643},
                 {12, 4512, 241, 642}, {13, 4352, 204, 640}, {14, 4352, 204, 640}, {15, 4256, 200, 622}};
    for (const auto& row : table) {
        const auto image = BuiltInAlgorithm(row.number);
        ASSERT_TRUE(image) << row.number;
        EXPECT_EQ(image->bytes.size(), row.bytes) << row.number;
        EXPECT_EQ(image->number, DecimalToBcd(row.number));
        EXPECT_EQ(int(image->parameterWords.size()), row.parameters) << row.number;
        EXPECT_EQ(image->programInstructions, row.instructions) << row.number;
    }
}
