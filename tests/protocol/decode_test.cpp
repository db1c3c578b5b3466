// The decoder of the pedal firmware's decimal replies.
#include <gtest/gtest.h>

#include "protocol/Communication.h"

namespace {

// A reply that must decode, with its expected values and a name printed when it fails.
struct GoodCase {
    const char* name;
    QByteArray reply;
    QVector<quint8> values;
};

TEST(DecodeReplyValues, AcceptsEveryLineEndingTheFirmwareUses)
{
    const GoodCase cases[] = {
        {"CR LF, the 12/0/255 example", QByteArray("12\r\n0\r\n255\r\n"), {12, 0, 255}},
        {"LF before CR", QByteArray("\n12\r\n0\r\n255\r"), {12, 0, 255}},
        {"CR alone", QByteArray("12\r0\r255\r"), {12, 0, 255}},
        {"single value", QByteArray("5\r\n"), {5}},
        {"leading zeros", QByteArray("007\r\n000\r\n"), {7, 0}},
        {"blank lines of LF only", QByteArray("\n\n1\r\n\n2\r\n"), {1, 2}},
    };
    for (const auto& c : cases) {
        const DecodedValues d = DecodeReplyValues(c.reply);
        // On failure the decoder's own problem text is printed next to the case name.
        EXPECT_TRUE(d.ok) << c.name << ": " << d.problem.toStdString();
        EXPECT_EQ(d.values, c.values) << c.name;
    }
}

struct BadCase {
    const char* name;
    QByteArray reply;
    const char* problem;
};

TEST(DecodeReplyValues, RejectsAMalformedReplyWholeAndNamesTheFault)
{
    // Value numbers count from 0, so in "12\r\n\r\n5\r\n" the empty second field is value 1.
    const BadCase cases[] = {
        {"empty field", QByteArray("12\r\n\r\n5\r\n"), "value 1 is empty"},
        {"empty field at the start", QByteArray("\r\n5\r\n"), "value 0 is empty"},
        {"four digits", QByteArray("1\r\n1234\r\n"), "value 1: \"1234\" is not one to three decimal digits"},
        {"above 255", QByteArray("14\r\n300\r\n"), "value 1 is 300, above 255"},
        {"a letter inside", QByteArray("14\r\n1B\r\n"), "value 1: \"1B\" is not one to three decimal digits"},
        {"a zero byte", QByteArray("1\0\r\n", 4), "value 0: \"1<00>\" is not one to three decimal digits"},
        {"cut in the last value", QByteArray("14\r\n0\r\n25"), "the reply ends inside value 2 (\"25\")"},
        {"digits before LF", QByteArray("14\n\r"), "value 0: \"14\" is not ended by CR"},
        {"no value at all", QByteArray("\n\n"), "the reply holds no value"},
        {"nothing", QByteArray(), "the reply holds no value"},
    };
    for (const auto& c : cases) {
        const DecodedValues d = DecodeReplyValues(c.reply);
        EXPECT_FALSE(d.ok) << c.name;
        // Rejection is whole: no values are returned, even the fields before the fault that were
        // valid.
        EXPECT_TRUE(d.values.isEmpty()) << c.name;
        EXPECT_EQ(d.problem, c.problem) << c.name;
    }
}

TEST(DecodeReplyValues, DecodesAWholeDeviceInformationReply)
{
    QByteArray reply;
    QVector<quint8> expected;
    // 106 values, as many as a full device information report holds.
    for (int i = 0; i < 106; ++i) {
        // 37 is odd and so shares no factor with 256, so the values are distinct and mix one-,
        // two- and three-digit numbers, such as i = 7 giving 259 % 256 = 3.
        const int v = (i * 37) % 256;
        reply += QByteArray::number(v) + "\r\n";
        expected << quint8(v);
    }
    const DecodedValues d = DecodeReplyValues(reply);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.values, expected);
}

}  // namespace
