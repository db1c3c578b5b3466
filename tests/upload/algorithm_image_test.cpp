#include <gtest/gtest.h>

#include "upload/AlgorithmImage.h"

namespace {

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
    EXPECT_EQ(image->addressWordAtChar(7), 0x0027);
    EXPECT_EQ(image->addressWordAtChar(11), 0x0007);
    EXPECT_EQ(image->addressWordAtChar(8), std::nullopt);
    EXPECT_EQ(image->addressWordAtChar(AddressWordChar(60)), std::nullopt);
}

TEST(ParseAlgorithmImage, RefusesMalformedText)
{
    const QString good = headerText("");
    for (const QString& bad : {good.left(good.size() - 1), QString(good).replace(10, 1, "G"), good.left(254),
                               QString(good).replace(0, 1, " "), QString()}) {
        QString error;
        EXPECT_FALSE(ParseAlgorithmImage(bad, &error)) << bad.left(20).toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(ParseAlgorithmImage(good + "\r\n")) << "a final line end is not part of the image";
    const auto longer = ParseAlgorithmImage(good + "00");
    ASSERT_TRUE(longer);
    EXPECT_FALSE(longer->lengthMatches());
}

TEST(LoadBuiltInAlgorithmImage, FindsTheImageByEntryName)
{
    const auto image = LoadBuiltInAlgorithmImage("Brontle_MK3_0015");
    ASSERT_TRUE(image);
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
