// Preset files as bytes: what the editor writes, what it reads back, what it
// refuses, and that a failed save keeps the old file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>

#include "editor/PresetFile.h"

namespace {

// The UTF-8 byte order mark: written files start with it, and files being read may omit it.
const QByteArray Mark("\xEF\xBB\xBF", 3);

// Distinct values, each inside its parameter's range.
PresetValues sampleValues()
{
    PresetValues v{};
    for (int k = 0; k < ParameterCount; ++k) {
        const auto [low, high] = ParameterValueRange(k);
        // Taking the product modulo the range width and adding low keeps each value within [low,
        // high]. When the width exceeds 0x00102030 * (k + 1), the value is simply low plus that
        // product, for example low + 0x00102030 for k = 0.
        v[size_t(k)] = low + (0x00102030u * (k + 1)) % (high - low + 1);
    }
    return v;
}

QByteArray linesJoined(const QStringList& lines, const char* end)
{
    // Puts the separator only between lines, never after the last one, and encodes the result as
    // UTF-8, so callers add any mark or final line end themselves.
    return lines.join(QString::fromLatin1(end)).toUtf8();
}

QStringList hexLines(const PresetValues& v)
{
    QStringList lines;
    // Each value becomes eight upper-case hex digits, zero-padded on the left: 300 gives
    // "0000012C".
    for (quint32 x : v) lines << QStringLiteral("%1").arg(x, 8, 16, QChar('0')).toUpper();
    return lines;
}

TEST(PresetFileTest, AllZerosMakeTheMarkAndTwentyLinesJoinedBySingleCr)
{
    const QByteArray bytes = PresetFileBytes(PresetText(PresetValues{}));
    // 182 bytes is 3 mark bytes plus 20 lines of 8 digits plus 19 CR separators, with no CR after
    // the last line.
    ASSERT_EQ(bytes.size(), 182);
    EXPECT_TRUE(bytes.startsWith(Mark));
    EXPECT_EQ(bytes.mid(3), QByteArray("00000000\r").repeated(19) + "00000000");
    EXPECT_FALSE(bytes.contains('\n'));
}

TEST(PresetFileTest, ValuesAreUpperCaseEightDigitLinesInReportOrder)
{
    PresetValues v{};
    v[parDry] = 0x007FE000;
    v[parAttack] = 0xabcdef01;
    // Splitting on CR yields exactly twenty lines only because PresetText puts no CR after the
    // last one.
    const QStringList lines = PresetText(v).split('\r');
    ASSERT_EQ(lines.size(), 20);
    // parDry is written as the first line and parAttack as the last, with hex letters in upper
    // case.
    EXPECT_EQ(lines[0], "007FE000");
    EXPECT_EQ(lines[19], "ABCDEF01");
}

TEST(PresetFileTest, TwentyRandomValuesComeBackUnchanged)
{
    // A fixed seed makes every run draw the same values.
    QRandomGenerator random(20261213);
    for (int round = 0; round < 5; ++round) {
        PresetValues v{};
        for (int k = 0; k < ParameterCount; ++k) {
            const auto [low, high] = ParameterValueRange(k);
            // bounded(n) yields 0 to n - 1, so each value lies in [low, high].
            v[size_t(k)] = low + random.bounded(high - low + 1);
        }
        const PresetParse back = ParsePresetBytes(PresetFileBytes(PresetText(v)));
        ASSERT_TRUE(back.values) << back.problem.toStdString();
        EXPECT_EQ(*back.values, v);
    }
}

TEST(PresetFileTest, LineEndsAndTheMarkDoNotMatter)
{
    const PresetValues v = sampleValues();
    const QStringList lines = hexLines(v);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"CR with mark", Mark + linesJoined(lines, "\r")},
        {"LF", linesJoined(lines, "\n")},
        {"CR LF", linesJoined(lines, "\r\n")},
        {"CR LF with a last line end", Mark + linesJoined(lines, "\r\n") + "\r\n"},
        {"trailing empty lines", linesJoined(lines, "\n") + "\n\n\n"},
        {"lower-case digits", linesJoined(lines, "\r").toLower()},
    };
    // Every variant must parse to the same values. The mark is optional, CR, LF and CR LF all end
    // a line, line ends and empty lines after the twentieth are ignored, and hex digits are read
    // in either case.
    for (const auto& c : cases) {
        const PresetParse p = ParsePresetBytes(c.bytes);
        ASSERT_TRUE(p.values) << c.name << ": " << p.problem.toStdString();
        EXPECT_EQ(*p.values, v) << c.name;
    }
}

TEST(PresetFileTest, OnlyTwentyLinesOfEightHexDigitsAreAccepted)
{
    QStringList lines = hexLines(sampleValues());
    // Returns a changed copy and leaves lines itself valid for the next case.
    const auto withLine = [&lines](int index, const QString& text) {
        QStringList changed = lines;
        changed[index] = text;
        return changed;
    };
    // Accepted: the value of the line.
    {
        const PresetParse p = ParsePresetBytes(linesJoined(withLine(2, "0000012C"), "\r"));
        ASSERT_TRUE(p.values);
        // 0x12C is 300.
        EXPECT_EQ((*p.values)[2], 300u);
    }
    {
        QStringList longer = lines;
        longer << "nonsense on line 21";
        const PresetParse p = ParsePresetBytes(linesJoined(longer, "\r\n"));
        // Lines after the twentieth are not checked, whatever they hold.
        ASSERT_TRUE(p.values) << "a 21st line is ignored";
    }
    // Refused whole, naming the line and its text.
    const struct {
        const char* name;
        QStringList lines;
        QString expected;
    } refused[] = {
        {"Z in the lowest pair", withLine(4, "00C0FF3Z"), "line 5 (\"00C0FF3Z\")"},
        {"G in a middle pair", withLine(0, "0000G12C"), "line 1 (\"0000G12C\")"},
        {"seven digits", withLine(19, "0000000"), "line 20"},
        {"nine digits", withLine(7, "000000000"), "line 8"},
        {"blank inside", withLine(9, "0000 000"), "line 10"},
        {"empty line among the twenty", withLine(3, ""), "line 4"},
        {"nineteen lines", lines.mid(0, 19), "19 lines"},
        {"nineteen lines: the missing line", lines.mid(0, 19), "line 20 is missing"},
        {"no lines", QStringList(), "0 lines"},
        // A value its parameter cannot hold would reach the pedal as it is.
        {"Dry at FFFFFFFF", withLine(0, "FFFFFFFF"), "line 1 (\"FFFFFFFF\") is outside the range of Dry"},
        {"Noise Gate Threshold past 1.0", withLine(18, "00800001"), "line 19 (\"00800001\") is outside the range"},
        {"Wave below its off value", withLine(4, "003FFFFF"), "line 5"},
        {"Split at 2", withLine(8, "00000002"), "line 9"},
        {"Attack at 0", withLine(19, "00000000"), "line 20"},
        {"harmonic pitch above the table", withLine(11, "00800008"), "line 12"},
    };
    for (const auto& c : refused) {
        const PresetParse p = ParsePresetBytes(linesJoined(c.lines, "\r"));
        // A refused file yields no values at all, not even the lines before the bad one.
        EXPECT_FALSE(p.values) << c.name;
        EXPECT_TRUE(p.problem.contains(c.expected)) << c.name << ": " << p.problem.toStdString();
    }
}

TEST(PresetFileTest, TheTxtEndingIsComparedWithCase)
{
    const struct {
        const char* chosen;
        const char* saved;
    } cases[] = {
        {"/p/mysound", "/p/mysound.txt"},
        {"/p/mysound.txt", "/p/mysound.txt"},
        {"/p/mysound.TXT", "/p/mysound.TXT.txt"},
        {"/p/my.sound", "/p/my.sound.txt"},
    };
    // Only a lower-case ".txt" ending is kept as it is; a name ending in ".TXT", or with a dot
    // elsewhere, gets ".txt" added.
    for (const auto& c : cases) EXPECT_EQ(PresetFileName(c.chosen), c.saved) << c.chosen;
}

TEST(PresetFileTest, ReadingRefusesMissingAndOversizedFiles)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("none.txt");
    // A file that cannot be opened gives no values and a non-empty problem.
    EXPECT_FALSE(ReadPresetFile(missing).values);
    EXPECT_FALSE(ReadPresetFile(missing).problem.isEmpty());

    // A valid preset followed by padding lines past 64 KiB: refused for its size.
    const QString big = dir.filePath("big.txt");
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray bytes = PresetFileBytes(PresetText(sampleValues()));
    // Each repeat adds 9 bytes, a CR plus eight digits. With the limit at 65536, as the expected
    // message states, (65536 - 182) / 9 + 1 = 7262 repeats make 65540 bytes, just over the limit.
    bytes += QByteArray("\r00000000").repeated(int((PresetMaxBytes - bytes.size()) / 9 + 1));
    ASSERT_GT(bytes.size(), PresetMaxBytes);
    f.write(bytes);
    f.close();
    const PresetParse p = ReadPresetFile(big);
    EXPECT_FALSE(p.values);
    EXPECT_TRUE(p.problem.contains("at most 65536")) << p.problem.toStdString();

    // The same file cut to 64 KiB is a preset with ignored lines.
    ASSERT_TRUE(f.resize(PresetMaxBytes));
    EXPECT_TRUE(ReadPresetFile(big).values);
}

TEST(PresetFileTest, SaveWritesTheFileAndReplacesAnOldOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sound.txt");
    // An empty return means the write succeeded, and the second call must replace the first file.
    ASSERT_TRUE(WritePresetFile(path, PresetText(PresetValues{})).isEmpty());
    ASSERT_TRUE(WritePresetFile(path, PresetText(sampleValues())).isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), PresetFileBytes(PresetText(sampleValues())));
    // Afterwards the folder must hold only the target file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"sound.txt"}) << "no temporary file is left";
}

// Limits the size of files this process writes (root ignores folder
// permissions, but not this limit), and puts everything back afterwards.
class FileSizeLimit {
public:
    // Only the soft limit is lowered and the hard limit is kept, so no privilege is needed.
    // SIGXFSZ is ignored, so a write past the limit fails with an error instead of ending the
    // process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        limit.rlim_cur = bytes;
        // ok is false when setrlimit refuses, and the test checks it before relying on the limit.
        ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // Restores the limit and then the signal handler, so later tests write without the cap.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    bool ok = false;

private:
    rlimit old{};
    // Holds the handler that std::signal returned, so the destructor can put it back.
    void (*oldHandler)(int) = nullptr;
};

TEST(PresetFileTest, AFailedWriteKeepsTheOldFileByteForByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.txt");
    // These bytes need not form a valid preset; they only have to come back unchanged.
    const QByteArray old = "an older preset the player wants to keep\r\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    QString failure;
    {
        FileSizeLimit limit(100);  // a preset needs 182 bytes
        ASSERT_TRUE(limit.ok);
        // The write runs under the cap, and the end of this block restores the limit before the
        // file is read back.
        failure = WritePresetFile(path, PresetText(PresetValues{}));
    }
    EXPECT_FALSE(failure.isEmpty()) << "a cut-short write was reported as success";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old bytes must survive a write that could not finish.
    EXPECT_EQ(f.readAll(), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.txt"}) << "no temporary file is left";
}

}  // namespace
