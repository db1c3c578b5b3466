/*
 * Tests reading an algorithm image from hex text and the structures built from it. The image
 * starts with a 128-byte header holding the length, 60 address words, the algorithm number, a
 * pedal word and a marker. Parameters map to address words, and the self-boot message stream
 * follows the header. The built-in images are found by entry name. headerText builds a minimal
 * valid header that the tests pass alone or extend with stream bytes; ParseAlgorithmImage must
 * succeed before the parameter and stream readers can be used.
 */
#include <gtest/gtest.h>

#include "upload/AlgorithmImage.h"

namespace {

// The six length digits plus 60 four-digit address words make the 246 characters padded here. The
// last ten digits bring the text to 256, which is 128 bytes and matches the declared 0x80.
QString headerText(const QString& words)
{
    // 128-byte header: length 0x000080, the given address words, zeros up
    // to byte 122, number 0x0015, pedal word 0x0010, marker 0x12.
    QString text = "000080" + words;
    text += QString(246 - text.size(), '0');
    return text + "0015" + "0010" + "12";
}

TEST(ParseAlgorithmImage, ReadsTheHeaderFields)
{
    QString error;
    const auto image = ParseAlgorithmImage(headerText("00270007ff00"), &error);
    ASSERT_TRUE(image) << error.toStdString();
    EXPECT_EQ(image->totalLength, 0x80u);
    EXPECT_TRUE(image->lengthMatches());
    EXPECT_EQ(image->addressWords[0], 0x0027);
    EXPECT_EQ(image->addressWords[1], 0x0007);
    EXPECT_EQ(image->addressWords[2], 0xFF00);
    EXPECT_EQ(image->addressWords[59], 0x0000);
    EXPECT_EQ(image->algorithmNumber, 0x0015);
    EXPECT_EQ(image->pedalWord, 0x0010);
    EXPECT_EQ(image->marker, 0x12);
    EXPECT_EQ(image->bytes.size(), 128);
    // Positions count hex characters from 1. Word 0 starts at character 7, after the six length
    // digits, and word 1 at 11. Character 8 falls inside a word, so it gives no value.
    EXPECT_EQ(image->addressWordAtChar(7), 0x0027);
    EXPECT_EQ(image->addressWordAtChar(11), 0x0007);
    EXPECT_EQ(image->addressWordAtChar(8), std::nullopt);
    // Words run from 0 to 59, so index 60 is past the last one.
    EXPECT_EQ(image->addressWordAtChar(AddressWordChar(60)), std::nullopt);
}

TEST(ParseAlgorithmImage, RefusesMalformedText)
{
    const QString good = headerText("");
    // In order, the bad inputs are: an odd number of hex digits, a non-hex 'G', 254 digits (one
    // byte short of the header), a leading blank, and an empty text.
    for (const QString& bad : {good.left(good.size() - 1), QString(good).replace(10, 1, "G"), good.left(254),
                               QString(good).replace(0, 1, " "), QString()}) {
        QString error;
        EXPECT_FALSE(ParseAlgorithmImage(bad, &error)) << bad.left(20).toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(ParseAlgorithmImage(good + "\r\n")) << "a final line end is not part of the image";
    // Two more digits make 129 bytes. The text still parses, but lengthMatches reports that it
    // differs from the declared 128.
    const auto longer = ParseAlgorithmImage(good + "00");
    ASSERT_TRUE(longer);
    EXPECT_FALSE(longer->lengthMatches());
}

TEST(LoadBuiltInAlgorithmImage, FindsTheImageByEntryName)
{
    const auto image = LoadBuiltInAlgorithmImage("Brontle_MK3_0015");
    ASSERT_TRUE(image);
    // 4256 bytes is 8512 hex characters, the line length the effect-list tests expect for the same
    // image.
    EXPECT_EQ(image->totalLength, 4256u);
    EXPECT_TRUE(image->lengthMatches());
    EXPECT_EQ(image->algorithmNumber, 0x0015);
    EXPECT_EQ(image->addressWords[0], 0x0027);
    EXPECT_EQ(image->addressWords[1], 0x0007);

    QString error;
    EXPECT_FALSE(LoadBuiltInAlgorithmImage("Brontle_MK3_0042", &error));
    EXPECT_EQ(error, "Resource Brontle_MK3_0042 not found");
}

TEST(LoadBuiltInAlgorithmImage, OlderAlgorithmsLeaveTheNewerParametersUnaddressed)
{
    for (int n : {8, 9, 10, 11, 12, 13, 14, 15}) {
        const auto image = LoadBuiltInAlgorithmImage(QStringLiteral("Brontle_MK3_%1").arg(n, 4, 10, QChar('0')));
        ASSERT_TRUE(image) << n;
        // Dry HPF, Limit Range UP, Noise Gate Status, Noise Gate Threshold, Attack.
        for (int firstChar : {75, 79, 83, 87, 91}) {
            const quint16 address = image->addressWordAtChar(firstChar).value();
            if (n <= 12)
                EXPECT_EQ(address, 0) << n << " char " << firstChar;
            else
                EXPECT_NE(address, 0) << n << " char " << firstChar;
        }
    }
}

}  // namespace

namespace {

TEST(AlgorithmImageParameters, AddressesFollowTheParameterTable)
{
    // The three FFFF words at indexes 9 to 11 are no parameter's address. Parameter 9 reads 0, and
    // parameters 10 to 19 read words 12 to 21, so the mapping follows a table rather than the word
    // index.
    const auto image = ParseAlgorithmImage(headerText("0027000700AA00BB00CC00DD00EE00F10102" + QString(12, 'F') +
                                                      "0201020202030204020502060207020802090210"));
    ASSERT_TRUE(image);
    const quint16 expected[20] = {0x0027, 0x0007, 0x00AA, 0x00BB, 0x00CC, 0x00DD, 0x00EE, 0x00F1, 0x0102, 0x0000,
                                  0x0201, 0x0202, 0x0203, 0x0204, 0x0205, 0x0206, 0x0207, 0x0208, 0x0209, 0x0210};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(image->parameterAddress(i), expected[i]) << "parameter " << i;
    // Indexes outside 0 to 19 give no address instead of reading past the table.
    EXPECT_EQ(image->parameterAddress(20), std::nullopt);
    EXPECT_EQ(image->parameterAddress(-1), std::nullopt);
}

TEST(ReadSelfBootStream, ListsWritesNoOperationsAndTheEnd)
{
    const auto image = ParseAlgorithmImage(headerText("") +
                                           "010005"
                                           "00"
                                           "081C"
                                           "0000"
                                           "03"
                                           "03" +
                                           "010007"
                                           "00"
                                           "0000"
                                           "11223344"
                                           "06"
                                           "0000");
    ASSERT_TRUE(image);
    QString error;
    const auto stream = ReadSelfBootStream(*image, &error);
    ASSERT_TRUE(stream) << error.toStdString();
    // Two write records, two single 03 bytes read as no-operations, and 06 as the end give five
    // messages. The four digits after 06 add nothing.
    ASSERT_EQ(stream->size(), 5u);
    EXPECT_EQ((*stream)[0].kind, SelfBootMessage::Write);
    EXPECT_EQ((*stream)[0].dspAddress, 0x081C);
    EXPECT_EQ((*stream)[0].data, QByteArray(2, '\0'));
    EXPECT_EQ((*stream)[1].kind, SelfBootMessage::NoOperation);
    EXPECT_EQ((*stream)[2].kind, SelfBootMessage::NoOperation);
    EXPECT_EQ((*stream)[3].dspAddress, 0x0000);
    EXPECT_EQ((*stream)[3].data, QByteArray::fromHex("11223344"));
    EXPECT_EQ((*stream)[4].kind, SelfBootMessage::End);
}

TEST(ReadSelfBootStream, RefusesBrokenStreams)
{
    // Each body is refused with a non-empty error. This includes the empty body, which never
    // reaches an end message.
    for (const char* body : {"02", "0100100000001122", "010002000000", "010005010000000006", "0303", ""}) {
        const auto image = ParseAlgorithmImage(headerText("") + body);
        ASSERT_TRUE(image) << body;
        QString error;
        EXPECT_FALSE(ReadSelfBootStream(*image, &error)) << body;
        EXPECT_FALSE(error.isEmpty()) << body;
    }
}

TEST(ReadSelfBootStream, BuiltInImageEndsWithTheClosingByte)
{
    const auto image = LoadBuiltInAlgorithmImage("Brontle_MK3_0015");
    ASSERT_TRUE(image);
    const auto stream = ReadSelfBootStream(*image);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->back().kind, SelfBootMessage::End);
    int writes = 0;
    for (const SelfBootMessage& m : *stream) writes += m.kind == SelfBootMessage::Write;
    // Counting writes, besides checking the final End, shows that the built-in stream was read to
    // its end and not stopped early.
    EXPECT_EQ(writes, 17);  // core control, interface, parameters, program, 12 registers, core control
}

}  // namespace
