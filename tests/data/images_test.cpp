// The built-in data as the build generates and embeds it.  The images are
// read back here with a checker of their own, written from the image format,
// so that a fault in the generator does not hide behind shared code.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <set>

#include "platform/Resources.h"
#include "test_paths.h"

namespace {

// Each row describes one built-in algorithm image: its resource name, its decoded size in bytes,
// and the number and pedal word its header must hold. It also gives the word count of the
// parameter memory and the instruction count of the program memory that the body writes must
// carry.
struct AlgorithmRow {
    const char* name;
    int bytes;
    int number;  // as stored in bytes 123-124
    int pedalWord;
    int parameterWords;
    int instructions;
};

const AlgorithmRow kAlgorithms[] = {
    {"BRONTLE_MK3_0008", 4640, 0x0008, 0x0005, 236, 673}, {"BRONTLE_MK3_0009", 4672, 0x0009, 0x0005, 236, 673},
    {"BRONTLE_MK3_0010", 4544, 0x0010, 0x0005, 235, 643}, {"BRONTLE_MK3_0011", 4544, 0x0011, 0x0007, 235, 643},
    {"BRONTLE_MK3_0012", 4512, 0x0012, 0x0006, 241, 642}, {"BRONTLE_MK3_0013", 4352, 0x0013, 0x0009, 204, 640},
    {"BRONTLE_MK3_0014", 4352, 0x0014, 0x0009, 204, 640}, {"BRONTLE_MK3_0015", 4256, 0x0015, 0x0010, 200, 622},
};

// Each row describes one built-in firmware image: its resource name, the version its embedded text
// must state, and its exact raw size.
struct FirmwareRow {
    const char* name;
    int number;
    int bytes;
};

const FirmwareRow kFirmware[] = {
    {"FIRMWARE_5", 5, 53840},   {"FIRMWARE_6", 6, 53640},   {"FIRMWARE_7", 7, 53700},   {"FIRMWARE_8", 8, 50720},
    {"FIRMWARE_9", 9, 51152},   {"FIRMWARE_10", 10, 51472}, {"FIRMWARE_11", 11, 52376}, {"FIRMWARE_12", 12, 53136},
    {"FIRMWARE_13", 13, 53152}, {"FIRMWARE_14", 14, 53400},
};

// Header words (0-based) the editor reads as parameter addresses.
const int kParameterWords[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
// Dry HPF, Limit Range UP, Noise Gate Status, Noise Gate Threshold, Attack.
const std::set<int> kNewerWords = {17, 18, 19, 20, 21};

// Turns hexadecimal text into bytes two digits at a time, so "0A1F" gives 0x0A and 0x1F. An odd
// last digit is dropped, and a pair that is not hex becomes 0 instead of failing.
QByteArray fromHex(const QByteArray& text)
{
    QByteArray bytes;
    for (int i = 0; i + 1 < text.size(); i += 2) bytes.append(static_cast<char>(text.mid(i, 2).toInt(nullptr, 16)));
    return bytes;
}

int u8(const QByteArray& b, int at)
{
    return static_cast<quint8>(b.at(at));
}
int u16(const QByteArray& b, int at)
{
    // Big-endian: the bytes 0x12, 0x34 give 0x12 * 256 + 0x34 = 0x1234.
    return u8(b, at) * 256 + u8(b, at + 1);
}
quint32 le32(const QByteArray& b, int at)
{
    // Little-endian, the opposite order to u16: the bytes 01 00 00 20 give 0x20000001.
    return quint32(u8(b, at)) | quint32(u8(b, at + 1)) << 8 | quint32(u8(b, at + 2)) << 16 |
           quint32(u8(b, at + 3)) << 24;
}

// Reads one write message at `pos` and checks its target and data length.
void expectWrite(const QByteArray& b, int& pos, int dspAddress, int dataBytes, const std::string& what)
{
    SCOPED_TRACE(what);
    // All six header bytes must lie inside the image before any of them is read.
    ASSERT_LT(pos + 6, b.size());
    // A write message is a 0x01 byte, then a two-byte length, a device byte of 0 and a two-byte
    // target. The length counts the device and target bytes plus the data.
    ASSERT_EQ(u8(b, pos), 0x01) << "at byte " << pos;
    EXPECT_EQ(u16(b, pos + 1), 3 + dataBytes);
    EXPECT_EQ(u8(b, pos + 3), 0x00) << "device address";
    EXPECT_EQ(u16(b, pos + 4), dspAddress);
    // Moves past the marker and length, the three address bytes and the data, so 2 data bytes move
    // pos by 8.
    pos += 3 + 3 + dataBytes;
}

// Makes a failing parameterised test print the row's name instead of raw bytes.
void PrintTo(const AlgorithmRow& r, std::ostream* os)
{
    *os << r.name;
}
void PrintTo(const FirmwareRow& r, std::ostream* os)
{
    *os << r.name;
}

class AlgorithmImageTest : public ::testing::TestWithParam<AlgorithmRow> {};

TEST_P(AlgorithmImageTest, HeaderMatchesTheImageTable)
{
    const AlgorithmRow row = GetParam();
    const std::optional<QByteArray> text = platform::FindResource(row.name);
    ASSERT_TRUE(text.has_value());
    // The resource is stored as hex text at two characters per byte. For 0015, 4256 bytes make
    // 8512 characters, which the 0015 test below also checks.
    ASSERT_EQ(text->size(), 2 * row.bytes);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]+$").match(QString::fromLatin1(*text)).hasMatch())
        << "one line of upper-case hexadecimal digits";

    const QByteArray b = fromHex(*text);
    // The first three bytes hold the image's own size, big-endian. It must equal the table's size
    // and be a multiple of 32.
    EXPECT_EQ(u8(b, 0) << 16 | u16(b, 1), row.bytes);
    EXPECT_EQ(row.bytes % 32, 0);
    EXPECT_EQ(u16(b, 123), row.number);
    EXPECT_EQ(u16(b, 125), row.pedalWord);
    EXPECT_EQ(u8(b, 127), 0x12);

    // Images numbered 0x0013 or above carry the five newer parameter words; older ones must leave
    // those words zero.
    const bool newer = row.number >= 0x0013;
    std::set<int> seen;
    // The header's first 60 words, two bytes each from byte 3, end at byte 123 where the number
    // begins. Words the editor does not read must be 0. Each word it reads must be nonzero, lie
    // inside the parameter memory, and differ from all the others; a repeated address fails the
    // set insert.
    for (int w = 0; w < 60; ++w) {
        const int address = u16(b, 3 + 2 * w);
        const bool isParameter =
            std::find(std::begin(kParameterWords), std::end(kParameterWords), w) != std::end(kParameterWords);
        if (!isParameter || (!newer && kNewerWords.count(w))) {
            EXPECT_EQ(address, 0) << "word " << w;
            continue;
        }
        EXPECT_NE(address, 0) << "word " << w << ": address 0 belongs to Range";
        EXPECT_LT(address, row.parameterWords) << "word " << w << " outside the parameter memory";
        EXPECT_TRUE(seen.insert(address).second) << "word " << w << " shares address " << address;
    }
}

TEST_P(AlgorithmImageTest, BodyIsAWellFormedSelfBootStream)
{
    const AlgorithmRow row = GetParam();
    const std::optional<QByteArray> text = platform::FindResource(row.name);
    ASSERT_TRUE(text.has_value());
    const QByteArray b = fromHex(*text);

    // The body starts after the 128-byte header. In order it must hold: a core-control write, 18
    // no-operation bytes, the interface registers, the parameter memory at 4 bytes a word and the
    // program memory at 5 bytes an instruction. Then come the twelve control registers, a second
    // core-control write and the closing byte. For 0015 that means 4 * 200 = 800 and 5 * 622 =
    // 3110 data bytes.
    int pos = 128;
    expectWrite(b, pos, 0x081C, 2, "core control");
    for (int i = 0; i < 18; ++i) ASSERT_EQ(u8(b, pos++), 0x03) << "no-operation " << i;
    expectWrite(b, pos, 0x0800, 32, "interface registers");
    expectWrite(b, pos, 0x0000, 4 * row.parameterWords, "parameter memory");
    expectWrite(b, pos, 0x0400, 5 * row.instructions, "program memory");
    // Gives the data width of each control register, in address order, one write per register.
    const int widths[] = {2, 1, 2, 1, 3, 3, 2, 2, 2, 2, 2, 2};  // 0x081C .. 0x0827
    for (int r = 0; r < 12; ++r) expectWrite(b, pos, 0x081C + r, widths[r], "control register " + std::to_string(r));
    expectWrite(b, pos, 0x081C, 2, "second core control");
    ASSERT_LT(pos, b.size());
    EXPECT_EQ(u8(b, pos++), 0x06) << "closing byte";
    // Everything after the closing byte, up to the size given in the header, must be zero padding.
    for (; pos < b.size(); ++pos) ASSERT_EQ(u8(b, pos), 0) << "padding byte " << pos;
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, AlgorithmImageTest, ::testing::ValuesIn(kAlgorithms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AlgorithmImages, Image0015StartsWithDryAndSubMixAddresses)
{
    // The lookup uses lower case, which LookupIgnoresCase shows is accepted. The expected opening
    // is checked against the hex text itself.
    const std::optional<QByteArray> text = platform::FindResource("brontle_mk3_0015");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->size(), 8512);
    EXPECT_TRUE(text->startsWith("0010A000270007"));
}

class FirmwareImageTest : public ::testing::TestWithParam<FirmwareRow> {};

TEST_P(FirmwareImageTest, SizeVectorTableAndVersion)
{
    const FirmwareRow row = GetParam();
    const std::optional<QByteArray> image = platform::FindResource(row.name);
    ASSERT_TRUE(image.has_value());
    // Firmware images are stored as raw bytes, not hex text, so the size is compared directly.
    ASSERT_EQ(image->size(), row.bytes);
    EXPECT_EQ(le32(*image, 0), 0x20005000u) << "initial stack pointer";
    const quint32 reset = le32(*image, 4);
    EXPECT_EQ(reset & 1, 1u) << "Thumb reset address";
    // With the Thumb bit cleared, the reset address must lie inside the image past its first 8
    // bytes, counting from 0x08000000.
    EXPECT_GE(reset & ~1u, 0x08000000u + 8);
    EXPECT_LT(reset & ~1u, 0x08000000u + quint32(row.bytes));

    // NUL bytes become spaces before the search, so the version text is matched among ordinary
    // characters.
    const QRegularExpressionMatch m =
        QRegularExpression("firmware (\\d+)").match(QString::fromLatin1(*image).replace(QChar(0), ' '));
    ASSERT_TRUE(m.hasMatch()) << "readable version string";
    EXPECT_EQ(m.captured(1).toInt(), row.number);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, FirmwareImageTest, ::testing::ValuesIn(kFirmware),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BuiltInData, EffectListIsOneCrLfLine)
{
    const std::optional<QByteArray> list = platform::FindResource("octave");
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), 19);
    EXPECT_TRUE(list->startsWith("Brontle MK3 0015\r\n"));
}

TEST(BuiltInData, LookupIgnoresCase)
{
    for (const char* name : {"Brontle_MK3_0015", "brontle_mk3_0008", "Firmware_14", "firmware_5", "Octave"})
        EXPECT_TRUE(platform::FindResource(name).has_value()) << name;
    // An image number beyond the table is not found.
    EXPECT_FALSE(platform::FindResource("BRONTLE_MK3_0016").has_value());
}

// Two runs of the generator write the same bytes, and those are the bytes
// embedded in the program.
TEST(BuiltInData, GeneratorIsDeterministic)
{
    // Runs the generator built with the project twice, each run into its own temporary folder,
    // allowing a minute per run.
    const QString generator = QStringLiteral(BRONTLE_BINARY_DIR "/tools/brontle-generate-images");
    ASSERT_TRUE(QFile::exists(generator));
    QTemporaryDir first, second;
    for (const QTemporaryDir* dir : {&first, &second}) {
        QProcess run;
        run.start(generator, {dir->path()});
        ASSERT_TRUE(run.waitForFinished(60000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    }
    const QStringList names = QDir(first.path()).entryList(QDir::Files, QDir::Name);
    // The 8 algorithm images, 10 firmware images and the effect list make 19 files.
    EXPECT_EQ(names.size(), 19);
    for (const QString& name : names) {
        QFile a(QDir(first.path()).filePath(name)), b(QDir(second.path()).filePath(name));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray bytes = a.readAll();
        EXPECT_EQ(bytes, b.readAll()) << name.toStdString();
        // The embedded copy is looked up by the file name and must hold the same bytes. A missing
        // resource compares as empty and fails.
        EXPECT_EQ(platform::FindResource(name).value_or(QByteArray()), bytes) << name.toStdString();
    }
}

}  // namespace
