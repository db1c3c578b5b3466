/*
 * Checks the tuning table and the text built from it. A parameterized test cuts four groups out of
 * TuningTable() and compares each one, joined with spaces, against the hex text listed for it. A
 * second test runs BuildTuningData() twice and checks that TuningDataText becomes the whole table
 * joined without separators and is logged as the last console line.
 */
#include "upload/Tunings.h"

#include <gtest/gtest.h>

#include "console/PrintConsole.h"

namespace {

struct TuningRow {
    int group;
    const char* bytes;
};

// Lets gtest name a failing parameter by its group number rather than dumping the struct's bytes.
void PrintTo(const TuningRow& r, std::ostream* os)
{
    *os << "group " << r.group;
}

class TuningTableRowTest : public ::testing::TestWithParam<TuningRow> {};

TEST_P(TuningTableRowTest, GroupMatchesTheTable)
{
    const TuningRow row = GetParam();
    ASSERT_EQ(TuningTable().size(), TuningGroups * TuningBytesPerGroup);
    // Group g is the run of TuningBytesPerGroup entries that starts at g * TuningBytesPerGroup.
    const QStringList group = TuningTable().mid(row.group * TuningBytesPerGroup, TuningBytesPerGroup);
    EXPECT_EQ(group.join(' '), row.bytes);
}

INSTANTIATE_TEST_SUITE_P(TelltaleRows, TuningTableRowTest,
                         ::testing::Values(TuningRow{0, "00 7F F5 EC FF 00 2B 70 00 7F E1 AB 00 FF D4 90 FF 80 28 6A"},
                                           TuningRow{17, "00 7F E5 1F FF 00 81 4D 00 7F AF 1C 00 FF 7E B3 FF 80 6B C4"},
                                           TuningRow{18, "00 7F BD 9D FF 00 9D 1C 00 7F AE DD 00 FF 62 E4 FF 80 93 86"},
                                           TuningRow{31,
                                                     "00 7F 73 B6 FF 01 62 AE 00 7F 54 8A 00 FE 9D 52 FF 81 37 C0"}),
                         [](const auto& info) { return "Group" + std::to_string(info.param.group); });

TEST(BuildTuningData, JoinsTheWholeTableAndLogsIt)
{
    ResetConsoleLog();
    TuningDataText = "stale";
    BuildTuningData();
    // Each group listed above has 20 two-digit entries, so 1280 characters is 640 entries, which
    // is 32 groups of 20.
    EXPECT_EQ(TuningDataText.size(), 1280);
    EXPECT_TRUE(TuningDataText.startsWith("007FF5EC"));
    EXPECT_TRUE(TuningDataText.endsWith("FF8137C0"));
    EXPECT_EQ(TuningDataText, TuningTable().join(QString()));
    ASSERT_FALSE(ConsoleLines().isEmpty());
    EXPECT_EQ(ConsoleLines().last(), "tuning data: " + TuningDataText);

    BuildTuningData();
    EXPECT_EQ(TuningDataText.size(), 1280) << "rebuilt, not appended";
}

}  // namespace
