// The backups written before a command that replaces what the pedal stores:
// each such command leaves one, it loads back to the values the editor held,
// only the newest fifty stay, and a backup that cannot be written stops
// nothing.
#include <QDir>
#include <QFile>

#include "VirtualPedalFixture.h"
#include "app/main.h"
#include "editor/EffectEditor.h"
#include "editor/PresetCommands.h"
#include "editor/PresetFile.h"
#include "firmware/FirmwareUpgrade.h"
#include "pedal/PedalModel.h"
#include "platform/ConsoleLog.h"
#include "protocol/MainState.h"
#include "upload/AlgorithmImage.h"

namespace {

class BackupTest : public VirtualPedalFixture {
protected:
    // The pedal starts with SHIFT held and with nonzero Dry and Noise Gate Threshold values, so a
    // backup that read back zeros could not pass. The Dry check confirms that linking read the
    // pedal in.
    void linkPedal(int firmware = 14)
    {
        pedal->setLatencyMs(1);
        pedal->model().factoryReset(firmware, 15);
        pedal->model().setShiftHeld(true);
        const AlgorithmImage image = *LoadBuiltInAlgorithmImage("Brontle_MK3_0015");
        pedal->model().state().parameterMemory[*image.parameterAddress(parDry)] = 0x00345678;
        pedal->model().state().parameterMemory[*image.parameterAddress(parNoiseGateThreshold)] = 0x00100000;
        startEditorRun();
        dialogs.expectMessages();
        click("menuScan");
        ASSERT_TRUE(mainState.DeviceLinked);
        ASSERT_EQ(effectParameters().value(parDry), 0x00345678u);
    }
    PresetValues heldValues() const
    {
        // Copies every parameter's current value in index order, the same shape ReadPresetFile
        // returns.
        PresetValues v{};
        for (int k = 0; k < ParameterCount; ++k) v[size_t(k)] = effectParameters().value(k);
        return v;
    }
    // Returns only .txt files, sorted by name. A backup name begins with its date and time, so
    // name order is age order.
    QStringList backups() const { return QDir(BackupFolder()).entryList({"*.txt"}, QDir::Files, QDir::Name); }
};

TEST_F(BackupTest, EveryCommandThatReplacesWhatThePedalStoresLeavesOne)
{
    linkPedal();
    // Makes a byte-for-byte copy of the built-in 0015 image, written to a file for the Load Effect
    // From File row to pick.
    QByteArray image = QByteArray::fromHex(LoadBuiltInAlgorithmImage("Brontle_MK3_0015")->bytes.toHex());
    const QString imageFile = environment.temp.filePath("0015.dat");
    writeFile(imageFile, image);

    // Each row queues the dialog answers its command needs, then triggers the command. Erase
    // Settings takes a yes and then a no. Firmware Upgrade opens the upgrade window before
    // pressing its button directly.
    const struct {
        const char* operation;
        std::function<void()> run;
    } rows[] = {
        {"Upload Selected", [&] { dialogs.answerYes(); clickButton("btnUpload"); }},
        {"Load Effect From File", [&] { dialogs.answerFile(imageFile); dialogs.answerYes(); click("menuLoadAlgorithmFromFile"); }},
        {"Upload Tuning Data", [&] { dialogs.answerYes(); click("menuUploadTuningsData"); }},
        {"Erase Settings", [&] { dialogs.answerYes(); dialogs.answerNo(); click("menuEraseSettings"); }},
        {"Firmware Upgrade",
         [&] {
             dialogs.answerYes();
             click("menuFirmwareUpgradeMode");
             windows->firmwareUpgrade->btnUpgradeFirmwareClick();
         }},
    };
    // The rows run one after another on the same link. Each compares against the backups and
    // values left by the rows before it.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.operation);
        const PresetValues before = heldValues();
        const QStringList was = backups();
        row.run();
        const QStringList now = backups();
        // Exactly one new file is expected per command, found as the name not present before.
        ASSERT_EQ(now.size(), was.size() + 1) << now.join('|').toStdString();
        QString added;
        for (const QString& name : now)
            if (!was.contains(name)) added = name;
        // The name must be a date and a time joined by dashes, then "before" and the operation,
        // then an optional number in parentheses and ".txt".
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d-\d\d-\d\d before %1( \(\d+\))?\.txt$)")
                                           .arg(QRegularExpression::escape(row.operation)))
                        .match(added)
                        .hasMatch())
            << added.toStdString();
        const PresetParse back = ReadPresetFile(QDir(BackupFolder()).filePath(added));
        ASSERT_TRUE(back.values) << back.problem.toStdString();
        EXPECT_EQ(*back.values, before) << "the values the editor held before the command";
        EXPECT_TRUE(ConsoleLines().join('\n').contains("backup of the parameters before " + QString(row.operation)));
    }
    // "ackup" matches both "Backup" and "backup", so no question in either case may mention a
    // backup.
    EXPECT_TRUE(dialogs.questions.filter("ackup").isEmpty()) << "no question for a backup";
}

TEST_F(BackupTest, OnlyTheNewestFiftyStay)
{
    ASSERT_TRUE(QDir().mkpath(BackupFolder()));
    // Fills the folder to BackupsKept old backups with seconds 00, 01 and onward. The seconds are
    // zero-padded to two digits, so name order follows the number.
    for (int i = 0; i < BackupsKept; ++i)
        writeFile(QDir(BackupFolder()).filePath(QStringLiteral("2020-01-01 00-00-%1 before Erase Settings.txt")
                                                    .arg(i, 2, 10, QChar('0'))),
                  PresetFileBytes(PresetText(PresetValues{})));
    // A file not named like a backup must survive the pruning.
    writeFile(QDir(BackupFolder()).filePath("my notes.txt"), "not a backup");
    // One more backup puts the folder one over the limit. Only the oldest, seconds 00, should go,
    // leaving BackupsKept backups plus the notes file.
    const QString path = BackUpParameters(QStringLiteral("Upload Tuning Data"));
    ASSERT_FALSE(path.isEmpty());
    const QStringList names = backups();
    EXPECT_FALSE(names.contains("2020-01-01 00-00-00 before Erase Settings.txt")) << "the oldest goes";
    EXPECT_TRUE(names.contains("2020-01-01 00-00-01 before Erase Settings.txt"));
    EXPECT_TRUE(names.contains(QFileInfo(path).fileName()));
    EXPECT_TRUE(names.contains("my notes.txt")) << "only the editor's own backups are removed";
    EXPECT_EQ(names.size(), BackupsKept + 1);
}

TEST_F(BackupTest, ABackupThatCannotBeWrittenStopsNothing)
{
    linkPedal();
    // The parent folder is created, then a plain file is placed at the backup folder's own path,
    // so the folder cannot be made and the write fails.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(BackupFolder()).path()));
    writeFile(BackupFolder(), "a file where the folder should be");
    dialogs.answerYes();
    click("menuUploadTuningsData");
    // The failed backup is logged exactly once, and the upload still runs on to its byte count.
    EXPECT_TRUE(ConsoleLines().filter("backup before Upload Tuning Data not written").size() == 1)
        << ConsoleLines().filter("backup").join('\n').toStdString();
    EXPECT_TRUE(ConsoleLines().contains("num_of_bytes: 641")) << "the upload went on";
    EXPECT_TRUE(QFileInfo(BackupFolder()).isFile()) << "the file in the way is left alone";
}

}  // namespace
