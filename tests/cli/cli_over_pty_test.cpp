// brontle-cli end to end: the program run as a user runs it, against
// brontle-virtual-pedal serving a pseudo-terminal.  Standard input is no
// terminal here, so a command that would ask refuses unless --yes is given.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "PtyPedalProgram.h"
#include "test_paths.h"

namespace {

// One finished brontle-cli run as cli() records it; every field keeps its default when the run had
// to be killed, so such a run can match no expected exit code.
struct CliRun {
    int code = -1;
    QString out;
    QString err;
    qint64 ms = 0;
    // Text on stdout that is no JSON object parses to an empty object, so each value looked up in
    // it reads as missing and toInt() gives 0.
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

class CliOverPtyTest : public ::testing::Test {
protected:
    // The pedal always gets a 2 ms latency ahead of the test's own arguments, and the path it
    // returns is what every later cli() call passes with --port.
    void startPedal(const QStringList& arguments)
    {
        ptyPath = StartPtyPedal(pedal, QStringList{"--latency-ms", "2"} + arguments);
        // ASSERT in this void helper returns only from the helper, so the test itself goes on with
        // an empty path.
        ASSERT_FALSE(ptyPath.isEmpty()) << "brontle-virtual-pedal serves no terminal";
    }

    // brontle-cli with --port and `arguments`; stdin is closed (no terminal).
    CliRun cli(const QStringList& arguments, bool withPort = true)
    {
        QProcess process;
        // Separate channels let a test read JSON from stdout alone while the messages land on
        // stderr.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        // withPort is false only for the usage cases, whose argument lists then reach the program
        // exactly as the table writes them.
        process.start(QStringLiteral(BRONTLE_BINARY_DIR "/brontle-cli"),
                      (withPort ? QStringList{"--port", ptyPath} : QStringList{}) + arguments);
        // Closing stdin at once gives the program end of file, so a command that would ask a
        // question gets no answer and must refuse unless --yes is given.
        process.closeWriteChannel();
        CliRun run;
        // Two minutes leave room for a whole firmware upgrade; on a timeout the process is killed
        // and waited for so no child outlives the test, and the run returns with code -1 and no
        // output.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "brontle-cli " << arguments.join(' ').toStdString() << " did not end";
            return run;
        }
        // The time covers the program's start and its whole talk with the pedal; the silent-pedal
        // test holds it under 5000 ms.
        run.ms = clock.elapsed();
        // A crash is turned into -1, so it can never pass for exit 0, 1 or 2.
        run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // Reads one parameter back through the program itself: `--json get` must exit 0 and echo the
    // same name, and the "value" field is returned as an unsigned word.
    quint32 valueOf(const QString& name)
    {
        const CliRun run = cli({"--json", "get", name});
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(run.json().value("name").toString(), name);
        return quint32(run.json().value("value").toDouble(-1));
    }

    // An empty array stands for a file that cannot be opened, so a compare against the saved bytes
    // fails instead of throwing.
    QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Usage tests start no pedal and skip this; otherwise terminate is tried first, kill follows
    // after 5 s, and the last wait reaps the process either way.
    void TearDown() override
    {
        if (pedal.state() != QProcess::NotRunning) {
            pedal.terminate();
            if (!pedal.waitForFinished(5000)) pedal.kill();
            pedal.waitForFinished(5000);
        }
    }

    QProcess pedal;
    QString ptyPath;
    // Holds the preset files; QTemporaryDir removes them with the fixture.
    QTemporaryDir dir;
};

// Failure text with all three parts of a run, so a broken case shows what the program said.
std::string said(const CliRun& run)
{
    return ("exit " + QString::number(run.code) + "\nstdout: " + run.out + "\nstderr: " + run.err).toStdString();
}

TEST_F(CliOverPtyTest, InfoShowsThePedalAsTextAndAsJson)
{
    startPedal({"--algorithm", "15"});
    const CliRun text = cli({"info"});
    ASSERT_EQ(text.code, 0) << said(text);
    // The text form ends each field with a newline; the algorithm the pedal was started with, 15,
    // comes out as four digits, 0015.
    EXPECT_TRUE(text.out.contains("firmware: 14\n")) << said(text);
    EXPECT_TRUE(text.out.contains("algorithm: 0015\n")) << said(text);
    EXPECT_TRUE(text.out.contains("instrument: standard\n")) << said(text);
    // The newline in front pins the name to the start of a line, and "0x" shows the value is
    // printed in hex.
    EXPECT_TRUE(text.out.contains("\nNoise Gate Threshold: 0x")) << said(text);

    const CliRun json = cli({"--json", "info"});
    ASSERT_EQ(json.code, 0) << said(json);
    const QJsonObject info = json.json();
    EXPECT_EQ(info.value("firmware").toInt(), 14);
    EXPECT_TRUE(info.value("firmware").isDouble()) << "a number, not a text";
    EXPECT_EQ(info.value("algorithm").toString(), "0015");
    const QJsonObject parameters = info.value("parameters").toObject();
    // Twenty parameters, the same count as the value lines a preset file holds.
    EXPECT_EQ(parameters.size(), 20);
    EXPECT_TRUE(parameters.value("Noise Gate Threshold").isDouble());
    EXPECT_TRUE(parameters.value("-1 Oct").isDouble());
}

TEST_F(CliOverPtyTest, SetWritesLiveAndGetReadsItBack)
{
    startPedal({});
    // The dashed lowercase name is matched to "Noise Gate Threshold" by the rules shown in
    // parameter_input_test.
    const CliRun set = cli({"set", "noise-gate-threshold", "0x00300000"});
    ASSERT_EQ(set.code, 0) << said(set);
    EXPECT_EQ(valueOf("Noise Gate Threshold"), 0x00300000u);

    const CliRun percent = cli({"set", "Dry", "25%"});
    ASSERT_EQ(percent.code, 0) << said(percent);
    // Dry runs from 0 to 0x00800000, so 25% is 0x00800000 / 4 = 0x00200000.
    EXPECT_EQ(valueOf("Dry"), 0x00200000u);

    // Refused values change nothing: usage, exit 2, the reason on stderr.
    const struct {
        QStringList args;
        const char* reason;
    } refused[] = {
        {{"set", "dry", "0x00900000"}, "outside the range of Dry"},
        {{"set", "wave", "50%"}, "Wave takes only"},
        {{"set", "dryer", "0x0"}, "no parameter is named 'dryer'"},
        {{"set", "dry", "half"}, "is no value"},
    };
    for (const auto& r : refused) {
        const CliRun run = cli(r.args);
        EXPECT_EQ(run.code, 2) << said(run);
        EXPECT_TRUE(run.err.contains(r.reason)) << said(run);
    }
    EXPECT_EQ(valueOf("Dry"), 0x00200000u);
}

TEST_F(CliOverPtyTest, APresetGoesRoundThroughThePedal)
{
    startPedal({});
    // The value set here must show up in the saved file as its own eight digits between carriage
    // returns.
    ASSERT_EQ(cli({"set", "input-level", "0x00123000"}).code, 0);
    const QString first = dir.filePath("first.txt");
    const CliRun save = cli({"preset", "save", first});
    ASSERT_EQ(save.code, 0) << said(save);
    const QByteArray saved = fileBytes(first);
    ASSERT_EQ(saved.size(), 182) << "the editor's format: a mark and twenty lines of eight digits";
    ASSERT_TRUE(saved.contains("\r00123000\r"));

    // Two values are changed after saving so the load has something to restore; the second save,
    // compared byte for byte, shows every value came back.
    ASSERT_EQ(cli({"set", "input-level", "0x00700000"}).code, 0);
    ASSERT_EQ(cli({"set", "dry", "0x0"}).code, 0);
    const CliRun load = cli({"preset", "load", first});
    ASSERT_EQ(load.code, 0) << said(load);
    EXPECT_EQ(valueOf("Input Level"), 0x00123000u);

    const QString second = dir.filePath("second.txt");
    ASSERT_EQ(cli({"preset", "save", second}).code, 0);
    EXPECT_EQ(fileBytes(second), saved) << "the pedal holds every value of the preset again";
}

TEST_F(CliOverPtyTest, AMalformedPresetIsRefusedBeforeThePedalIsTouched)
{
    startPedal({});
    // Every good line in the file below differs from 0x00100000, so an unchanged Dry proves no
    // line was sent before the bad one was found.
    ASSERT_EQ(cli({"set", "dry", "0x00100000"}).code, 0);
    const QString path = dir.filePath("bad.txt");
    QFile bad(path);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    QByteArray lines;
    // Twenty CRLF lines: the first all zeros, the eighth (index 7) holding a Z that is no hex
    // digit, the rest 00400000.
    for (int i = 0; i < 20; ++i) lines += i == 0 ? "00000000\r\n" : i == 7 ? "00C0FF3Z\r\n" : "00400000\r\n";
    bad.write(lines);
    bad.close();
    const CliRun load = cli({"preset", "load", path});
    EXPECT_EQ(load.code, 1) << said(load);
    EXPECT_TRUE(load.err.startsWith("brontle-cli: preset load: Error loading file: " + path)) << said(load);
    EXPECT_TRUE(load.err.contains("00C0FF3Z")) << "the line at fault is named: " << said(load);
    // Exactly one newline means stderr is a single line.
    EXPECT_EQ(load.err.count('\n'), 1) << "one line: " << said(load);
    EXPECT_EQ(valueOf("Dry"), 0x00100000u) << "not even the good first line was sent";
}

TEST_F(CliOverPtyTest, UploadAlgorithm0015)
{
    // The pedal starts on algorithm 14, so a successful upload is seen in info as the change to
    // 0015.
    startPedal({"--algorithm", "14"});
    const CliRun asked = cli({"upload", "algorithm", "0015"});
    EXPECT_EQ(asked.code, 2) << said(asked);
    EXPECT_TRUE(asked.err.contains("\"Upload the selected algorithm?\" needs an answer")) << said(asked);

    const CliRun upload = cli({"--yes", "--json", "upload", "algorithm", "0015"});
    ASSERT_EQ(upload.code, 0) << said(upload);
    // The JSON report gives the image size sent in bytes, the algorithm, and a non-empty "answer"
    // field.
    EXPECT_EQ(upload.json().value("bytes").toInt(), 4256);
    EXPECT_EQ(upload.json().value("algorithm").toString(), "0015");
    EXPECT_FALSE(upload.json().value("answer").toString().isEmpty());
    EXPECT_EQ(cli({"--json", "info"}).json().value("algorithm").toString(), "0015");

    // With no image for 9999 the run ends with exit 1 and an error prefixed by the step that
    // failed.
    const CliRun missing = cli({"--yes", "upload", "algorithm", "9999"});
    EXPECT_EQ(missing.code, 1) << said(missing);
    EXPECT_TRUE(missing.err.startsWith("brontle-cli: algorithm image: ")) << said(missing);
}

TEST_F(CliOverPtyTest, UpgradeFromFirmware12EndsAt14)
{
    // A pedal on firmware 12 is refused by info, and without --yes upgrade quotes the instruction
    // the user would have to follow.
    startPedal({"--firmware", "12", "--shift-held"});
    const CliRun info = cli({"info"});
    EXPECT_EQ(info.code, 1) << "the firmware gate stops the report: " << said(info);
    EXPECT_TRUE(info.err.contains("firmware 12")) << said(info);

    const CliRun asked = cli({"upgrade"});
    EXPECT_EQ(asked.code, 2) << said(asked);
    EXPECT_TRUE(asked.err.contains("Keep SHIFT button on the pedal pressed and click YES.")) << said(asked);

    // --verbose writes the step lines to stderr while the result goes to stdout.
    const CliRun upgrade = cli({"--yes", "--verbose", "upgrade"});
    ASSERT_EQ(upgrade.code, 0) << said(upgrade);
    EXPECT_TRUE(upgrade.out.contains("firmware 14")) << said(upgrade);
    EXPECT_TRUE(upgrade.err.contains("upgrade: Verifying")) << "step lines with --verbose: " << said(upgrade);
    EXPECT_EQ(cli({"--json", "info"}).json().value("firmware").toInt(), 14);
}

TEST_F(CliOverPtyTest, UpgradeFinishesAPedalLeftInItsBootloader)
{
    // A pedal waiting in its bootloader is refused by info too; only upgrade with --yes brings it
    // to firmware 14.
    startPedal({"--bootloader", "--firmware", "12"});
    const CliRun info = cli({"info"});
    EXPECT_EQ(info.code, 1) << said(info);
    EXPECT_TRUE(info.err.contains("waiting in its bootloader")) << said(info);

    // Erasing a waiting pedal is asked, as in the editor: without a
    // terminal and without --yes, the command refuses and writes nothing.
    const CliRun unasked = cli({"upgrade"});
    EXPECT_EQ(unasked.code, 2) << said(unasked);
    EXPECT_TRUE(unasked.err.contains("waiting in its bootloader")) << said(unasked);
    const CliRun upgrade = cli({"--json", "--yes", "upgrade"});
    ASSERT_EQ(upgrade.code, 0) << said(upgrade);
    EXPECT_EQ(upgrade.json().value("firmware").toInt(), 14);
    EXPECT_EQ(cli({"--json", "info"}).json().value("firmware").toInt(), 14);
}

TEST_F(CliOverPtyTest, AnUnplugMidUpgradeEndsWithTheStepNamed)
{
    // The pedal drops its terminal 2.5 s in, during the upgrade; the program must end with exit 1,
    // one line naming the step, and no "Complete" on stdout.
    startPedal({"--firmware", "12", "--shift-held", "--unplug-after-ms", "2500"});
    const CliRun upgrade = cli({"--yes", "upgrade"});
    EXPECT_EQ(upgrade.code, 1) << said(upgrade);
    EXPECT_TRUE(upgrade.err.startsWith("brontle-cli: upgrade: Firmware upgrade failed at ")) << said(upgrade);
    EXPECT_EQ(upgrade.err.count('\n'), 1) << "one line: " << said(upgrade);
    EXPECT_FALSE(upgrade.out.contains("Complete")) << said(upgrade);
}

TEST_F(CliOverPtyTest, EraseSettingsWithTheMemoryCheck)
{
    startPedal({});
    // Without --yes the run stops at the question, and info still reporting 0015, the algorithm of
    // a pedal started with no arguments, shows nothing was erased.
    const CliRun asked = cli({"erase-settings", "--check"});
    EXPECT_EQ(asked.code, 2) << said(asked);
    EXPECT_TRUE(asked.err.contains("Are you sure you want to delete all settings?")) << said(asked);
    EXPECT_EQ(cli({"--json", "info"}).json().value("algorithm").toString(), "0015") << "nothing was erased";

    // --yes works after the subcommand as well; --check adds the memory report.
    const CliRun erase = cli({"erase-settings", "--yes", "--check"});
    ASSERT_EQ(erase.code, 0) << said(erase);
    EXPECT_TRUE(erase.out.contains("Memory is empty")) << said(erase);
}

TEST_F(CliOverPtyTest, ASilentPedalEndsInfoWithinFiveSeconds)
{
    // A pedal that never answers must still let info end, with exit 1 and exactly this one line,
    // well before five seconds.
    startPedal({"--silent"});
    const CliRun info = cli({"info"});
    EXPECT_EQ(info.code, 1) << said(info);
    EXPECT_LT(info.ms, 5000);
    EXPECT_EQ(info.err, "brontle-cli: device information: No reply from the pedal.\n") << said(info);
}

TEST_F(CliOverPtyTest, UsageErrorsAndHelp)
{
    const struct {
        QStringList args;
        int code;
        const char* text;
    } cases[] = {
        {{}, 2, "Usage: brontle-cli"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"preset", "keep", "x.txt"}, 2, "preset: say save or load"},
        {{"eeprom", "read", "--address", "52"}, 2, "--address is 50 or 51"},
        {{"upgrade", "--firmware", "14", "--file", "x.bin"}, 2, "exclude each other"},
        {{"--port", "/dev/null", "--virtual-pedal", "info"}, 2, "exclude each other"},
        {{"--help"}, 0, "upgrade [--firmware N | --file FILE]"},
        {{"upgrade", "--help"}, 0, "--firmware N"},
        {{"help", "eeprom"}, 0, "eeprom read|erase [--address 50|51]"},
    };
    for (const auto& c : cases) {
        // These runs get no --port; stdout and stderr are searched together, so each case passes
        // whichever channel carries its text.
        const CliRun run = cli(c.args, false);
        EXPECT_EQ(run.code, c.code) << c.args.join(' ').toStdString() << "\n" << said(run);
        EXPECT_TRUE((run.out + run.err).contains(c.text)) << c.args.join(' ').toStdString() << "\n" << said(run);
    }
}

}  // namespace
