// Version texts, their comparison and the version read from a program file.
#include "LocalHttpsServer.h"
#include "update/VersionText.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Checks the rule the text must meet with no trimming: digits and dots with at least one digit. A
// leading or trailing blank, a line end, a comma, a sign or a letter each fail. The web check
// accepts "1.21\n" only because it trims the body before this test.
TEST(VersionTextTest, OnlyDigitsAndDotsWithSomeDigitAreVersions)
{
    struct Case {
        const char* text;
        bool version;
    };
    const Case cases[] = {
        {"1.20", true},  {"1.100", true},  {"2.0", true},         {"15", true},     {"1.2.3", true},
        {"", false},     {".", false},     {"<html>", false},     {"1.21\n", false}, {" 1.21", false},
        {"1,21", false}, {"v1.21", false}, {"1.21 beta", false}, {"-1.2", false},  {"\xd9\xa1.2", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsVersionText(QString::fromUtf8(c.text)), c.version) << c.text;
}

// Both texts lose their dots and are compared as whole numbers. For example, "1.3" gives 13
// against 120, so it is not newer even though 3 > 20 would never be asked. "65535.65535" gives
// 6553565535, which needs more than 32 bits.
TEST(VersionTextTest, NewerMeansALargerNumberOnceTheDotsAreGone)
{
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"1.21", "1.20", true},
        {"1.20", "1.20", false},
        {"2.0", "1.20", false},  // 20 < 120
        {"1.100", "1.20", true},  // 1100 > 120
        {"1.3", "1.20", false},
        {"1.19", "1.20", false},
        {"01.20", "1.20", false},  // leading zeros do not count
        {"1.20", "0001.20", false},
        {"1.21", "0001.20", true},
        {"0.0", "0", false},
        // Beyond 32 bits: an updater without version information reads
        // 65535.65535; the comparison still holds.
        {"65535.65535", "1.20", true},
        {"1.20", "65535.65535", false},
        {"99999999999.9", "99999999999.8", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNewerVersion(c.candidate, c.current), c.newer) << c.candidate << " against " << c.current;
}

TEST(VersionTextTest, FileVersionComesFromTheVersionResource)
{
    // StandInUpdater builds program bytes from the major and minor numbers given. The 5000-byte
    // third argument shows that extra content does not disturb the reading.
    EXPECT_EQ(FileVersionText(StandInUpdater(1, 20)), "1.20");
    EXPECT_EQ(FileVersionText(StandInUpdater(65535, 65535)), "65535.65535");
    EXPECT_EQ(FileVersionText(StandInUpdater(3, 0, QByteArray(5000, 'x'))), "3.0");
    // No version resource, or a key without the fixed part behind it.
    EXPECT_EQ(FileVersionText("MZ plain program"), "");
    QByteArray keyOnly = StandInUpdater(1, 5);
    // Overwriting the four marker bytes leaves the key text in place with no fixed part behind it,
    // which yields an empty version.
    keyOnly.replace(QByteArray("\xBD\x04\xEF\xFE", 4), QByteArray(4, 'z'));
    EXPECT_EQ(FileVersionText(keyOnly), "");
    // A file cut inside the fixed part.
    const QByteArray whole = StandInUpdater(1, 5, "");
    // The file is cut ten bytes after the marker starts, so the fixed part is incomplete and the
    // result is empty rather than a partial version.
    EXPECT_EQ(FileVersionText(whole.left(whole.indexOf(QByteArray("\xBD\x04\xEF\xFE", 4)) + 10)), "");
}

TEST(VersionTextTest, ReadFileVersionReadsTheFileAndToleratesAMissingOne)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Brontle_Win_Updater.exe");
    // A file that does not exist yields an empty text instead of an error.
    EXPECT_EQ(ReadFileVersion(path), "");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(StandInUpdater(2, 7));
    file.close();
    EXPECT_EQ(ReadFileVersion(path), "2.7");
}
