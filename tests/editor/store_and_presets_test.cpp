// "Save Parameters", the hidden "Enable All Parameters" toggle, and the
// preset commands of the File menu, with the editor's messages recorded.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "LiveEditingFixture.h"
#include "console/PrintConsole.h"
#include "editor/PresetFile.h"
#include "editor/Presets.h"
#include "editor/StoreSettings.h"
#include "protocol/Communication.h"

namespace {

TEST(StoreSettingsMessageTest, TenAssignableValuesAfterTheCommandByte)
{
    // Parameters that are never set read as zero, as the "all zero" case expects.
    EffectParameters zero;
    EffectParameters inputAndGate;
    inputAndGate.setValue(parInputLevel, 0x007FE000);
    inputAndGate.setValue(parNoiseGateStatus, 1);
    EffectParameters all;
    // k % 15 + 1 runs from 1 to 15, so each value repeats one hex digit: k = 10 gives 0xBBBBBBBB,
    // and k = 15 wraps to 0x11111111. The expected text, BBBBBBBB through 55555555, shows the ten
    // slots hold parameters 10 to 19 in order.
    for (int k = 0; k < ParameterCount; ++k) all.setValue(k, 0x11111111u * quint32(k % 15 + 1));
    const struct {
        const char* name;
        // A const reference is enough because the cases live no longer than the three objects
        // above.
        const EffectParameters& parameters;
        QString expected;
    } cases[] = {
        {"all zero", zero, "03" + QString(80, '0')},
        {"input level top, gate on", inputAndGate,
         "03"
         "007FE000"
         "000000000000000000000000000000000000000000000000"
         "00000001"
         "0000000000000000"},
        {"every parameter set", all,
         "03"
         "BBBBBBBB"
         "CCCCCCCC"
         "DDDDDDDD"
         "EEEEEEEE"
         "FFFFFFFF"
         "11111111"
         "22222222"
         "33333333"
         "44444444"
         "55555555"},
    };
    for (const auto& c : cases) {
        const QString text = StoreSettingsMessage(c.parameters);
        // One command byte plus ten 8-digit values is 82 characters, twice StoreSettingsBytes, so
        // the message is 41 bytes.
        EXPECT_EQ(text.size(), 2 * StoreSettingsBytes) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
    }
    // The ten standard parameters are not part of it.
    EffectParameters dryAndRange;
    dryAndRange.setValue(parDry, 0x007FE000);
    dryAndRange.setValue(parRange, 22);
    // Dry and Range are among parameters 0 to 9, so setting them leaves the message the same as
    // for all zeros.
    EXPECT_EQ(StoreSettingsMessage(dryAndRange), StoreSettingsMessage(zero));
}

// A dial value near `angle` that the dial shows and writes back unchanged
// (a loaded value between two angles comes back slightly different).
quint32 stableDialValue(int angle)
{
    // Tries up to 90 angles downward from angle, snapping each one and converting it to a value.
    // It keeps the first non-zero value that comes back unchanged from value to angle to value.
    for (int a = angle; a > angle - 90; --a) {
        const quint32 v = DialAngleToValue(SnapDialAngle(a));
        if (DialAngleToValue(ValueToDialAngle(v, DialValueScale)) == v && v != 0) return v;
    }
    // ADD_FAILURE marks the test failed without stopping it, and 0 is returned so the caller still
    // receives a value.
    ADD_FAILURE() << "no stable dial value near " << angle;
    return 0;
}

class StoreAndPresetsTest : public LiveEditingFixture {
protected:
    void SetUp() override
    {
        LiveEditingFixture::SetUp();
        main->EnableUSBobjects(true);
        // Gives parameter k the address 0x0100 + k, so each expected write can be built as
        // ParameterWriteMessage(0x0100 + k, value).
        for (int k = 0; k < ParameterCount; ++k) fx->parameters.setAddress(k, quint16(0x0100 + k));
    }
    // Preset files in these tests go into the editor's preset folder.
    QString presetPath(const QString& name) const { return QDir(PresetFolder()).filePath(name); }
    static void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        // A failed ASSERT here returns only from this helper, and the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    PresetValues currentValues() const
    {
        // A snapshot of every parameter in preset order, comparable with PresetValues.
        PresetValues v{};
        for (int k = 0; k < ParameterCount; ++k) v[size_t(k)] = fx->parameters.value(k);
        return v;
    }
};

TEST_F(StoreAndPresetsTest, SaveParametersLogsAsksAndSendsTheStoreMessage)
{
    fx->parameters.setValue(parInputLevel, 0x007FE000);
    fx->swtNoiseGateStatus->click();  // toggled just before saving: stored on
    sent.clear();
    // With No, the question is still asked but nothing is sent.
    dialogs.answerNo();
    clickButton("btnSaveParameters");
    EXPECT_EQ(dialogs.questions, QStringList{"Save Parameters to pedal?"});
    EXPECT_TRUE(sent.empty()) << "No sends nothing";

    // Command byte 03, the input level in the first slot, six zero slots, the gate's 00000001 in
    // the eighth slot, then two zero slots.
    const QString expected = "03007FE000" + QString(48, '0') + "00000001" + QString(16, '0');
    const QStringList log = ConsoleLines();
    // lastIndexOf finds the copy logged by this click. The message is logged even though the
    // answer was No, and the line after it must read 41.
    const int at = int(log.lastIndexOf("Store settings message (HEX): " + expected));
    ASSERT_GE(at, 0) << log.join('\n').toStdString();
    EXPECT_EQ(log.value(at + 1), "41");

    dialogs.answerYes();
    clickButton("btnSaveParameters");
    ASSERT_EQ(sent.size(), 1u);
    // With Yes, exactly the logged message is sent, purging first, and the last recorded sleep is
    // 100.
    EXPECT_EQ(sent[0].hex, expected);
    EXPECT_TRUE(sent[0].purgeFirst);
    EXPECT_EQ(timing.sleeps.last(), 100);
}

TEST_F(StoreAndPresetsTest, EnableAllParametersSwitchesTheTwoDialSets)
{
    // The toggled dials follow the setting, while the alwaysOn dials end up enabled whatever the
    // setting is.
    const QList<QWidget*> toggled{fx->dialDry, fx->dialSubMix, fx->dialMinus1Oct, fx->dialMinus2Oct, fx->dialRange};
    const QList<QWidget*> alwaysOn{fx->dialLowPass, fx->dialHighPass, fx->dial1stHarmonic};
    QAction* item = action("menuEnableAllParameters");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(mainState.AllParametersEnabled);
    // All dials are disabled first, so any enabled state seen afterwards was set by the handler.
    for (QWidget* w : toggled + alwaysOn) w->setEnabled(false);
    EXPECT_TRUE(item->isCheckable());
    // Three calls switch the setting on, off and on again, and the item's checked state follows
    // each time.
    for (bool expected : {true, false, true}) {
        main->OnClickEnableAllParameters();  // the item is hidden: no click reaches it
        EXPECT_EQ(mainState.AllParametersEnabled, expected);
        EXPECT_EQ(item->isChecked(), expected);
        for (QWidget* w : toggled) EXPECT_EQ(w->isEnabled(), expected) << w->objectName().toStdString();
        for (QWidget* w : alwaysOn) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }
}

TEST_F(StoreAndPresetsTest, SavePresetAsksForANameAndWritesTheValues)
{
    PresetValues v{};
    // Value k is 0x00010000 * k + 7, so k = 2 gives 0x00020007 and every line of the file differs.
    for (int k = 0; k < ParameterCount; ++k) v[size_t(k)] = quint32(0x00010000 * k + 7);
    for (int k = 0; k < ParameterCount; ++k) fx->parameters.setValue(k, v[size_t(k)]);
    dialogs.expectMessages();  // the request finds no pedal on the link; the values stay
    const struct {
        const char* chosen;
        const char* saved;
    } names[] = {{"mysound", "mysound.txt"}, {"mysound.TXT", "mysound.TXT.txt"}};
    for (const auto& n : names) {
        dialogs.messages.clear();
        dialogs.fileDialogs.clear();
        dialogs.answerFile(presetPath(n.chosen));
        click("menuSavePreset");
        ASSERT_EQ(dialogs.fileDialogs.size(), 1);
        // The dialog record lists mode, title, start folder, filter and default suffix, separated
        // by |.
        EXPECT_EQ(dialogs.fileDialogs[0], "save|Save Preset File|" + PresetFolder() + "|Preset files (*.txt)|txt");
        // The preset folder exists after saving.
        EXPECT_TRUE(QFileInfo(PresetFolder()).isDir());
        const QString saved = presetPath(n.saved);
        EXPECT_EQ(dialogs.messages.last(), "File saved successfully: " + saved);
        // The saved bytes equal PresetFileBytes for the same values, the format that the preset
        // file tests check.
        EXPECT_EQ(readFile(saved), PresetFileBytes(PresetText(v)));
    }
    // Cancelled: nothing written, nothing shown.
    dialogs.messages.clear();
    // An empty path stands for a cancelled dialog.
    dialogs.answerFile(QString());
    const QStringList before = QDir(PresetFolder()).entryList(QDir::Files);
    click("menuSavePreset");
    EXPECT_EQ(QDir(PresetFolder()).entryList(QDir::Files), before);
    EXPECT_FALSE(dialogs.messages.join('\n').contains("File saved"));
}

TEST_F(StoreAndPresetsTest, ABareNameFromTheDialogsMeansTheFileInThePresetFolder)
{
    PresetValues v{};
    for (int k = 0; k < ParameterCount; ++k) {
        const auto [low, high] = ParameterValueRange(k);
        // Steps of 0x00002000, reduced into each parameter's range.
        v[size_t(k)] = low + quint32(0x00002000 * (k + 1)) % (high - low + 1);
    }
    for (int k = 0; k < ParameterCount; ++k) fx->parameters.setValue(k, v[size_t(k)]);
    dialogs.expectMessages();  // the request finds no pedal on the link; the values stay
    // Ensures that any bare.txt found later in the current folder was written by this test.
    ASSERT_FALSE(QFileInfo::exists(QDir::current().filePath("bare.txt")));
    dialogs.answerFile("bare");
    click("menuSavePreset");
    EXPECT_EQ(dialogs.messages.last(), "File saved successfully: " + presetPath("bare.txt"));
    EXPECT_EQ(readFile(presetPath("bare.txt")), PresetFileBytes(PresetText(v)));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("bare.txt"))) << "written beside the program instead";

    // Every value is zeroed so the loaded ones can be seen.
    for (int k = 0; k < ParameterCount; ++k) fx->parameters.setValue(k, 0);
    // Loading also resolves a bare name against the preset folder.
    dialogs.answerFile("bare.txt");
    click("menuLoadPreset");
    EXPECT_EQ(dialogs.messages.last(), "File loaded successfully: " + presetPath("bare.txt"));
    // The Clip log line shows the loaded value through Hex8.
    EXPECT_TRUE(ConsoleLines().contains("Clip: " + Hex8(v[parWaveClip])));
    EXPECT_EQ(fx->parameters.value(parAttack), v[parAttack]) << "a value no control holds is kept as read";
}

TEST_F(StoreAndPresetsTest, SavePresetNamesTheReasonWhenTheFileCannotBeWritten)
{
    dialogs.expectMessages();
    // A folder where the file should go: no file can replace it.
    ASSERT_TRUE(QDir().mkpath(presetPath("taken.txt")));
    dialogs.answerFile(presetPath("taken.txt"));
    click("menuSavePreset");
    ASSERT_FALSE(dialogs.messages.isEmpty());
    // The message must name the file, and a non-empty reason must follow it.
    EXPECT_TRUE(dialogs.messages.last().startsWith("Error saving file: " + presetPath("taken.txt") + ": "))
        << "names the file: " << dialogs.messages.last().toStdString();
    EXPECT_GT(dialogs.messages.last().size(), QString("Error saving file: " + presetPath("taken.txt") + ": ").size())
        << "and the reason";
    // The folder stays where it was.
    EXPECT_TRUE(QFileInfo(presetPath("taken.txt")).isDir());
}

TEST_F(StoreAndPresetsTest, LoadPresetSetsTheValuesLogsAndWritesEveryChangedControl)
{
    PresetValues v = currentValues();
    v[parDry] = stableDialValue(90);  // dial values that survive the way through the dial's angle
    v[parWave] = 0x00600000;          // the switch already shows off: written all the same
    v[parMinus1Oct] = 0x00000100;     // shown at the dial's start, where it already is
    v[parSplit] = 1;                  // a switch
    v[parInputLevel] = stableDialValue(0);
    v[parNoiseGateStatus] = 1;
    // A value taken from HarmonicPitchTable.
    v[parHarmonicPitch] = HarmonicPitchTable[3];
    v[parAttack] = 0x00000800;
    const QString file = presetPath("load.txt");
    ASSERT_TRUE(QDir().mkpath(PresetFolder()));
    // The file is written with CR LF line ends, which loading accepts.
    writeBytes(file, PresetFileBytes(PresetText(v)).replace('\r', "\r\n"));
    dialogs.expectMessages();
    dialogs.answerFile(file);
    sent.clear();
    click("menuLoadPreset");

    // Unlike the save dialog, the open dialog record has no default suffix field.
    EXPECT_EQ(dialogs.fileDialogs.last(), "open|Open Preset File|" + PresetFolder() + "|Preset files (*.txt)");
    EXPECT_EQ(dialogs.messages.last(), "File loaded successfully: " + file);
    // Every parameter takes its value from the file.
    EXPECT_EQ(currentValues(), v);
    const QStringList log = ConsoleLines();
    const QString dry = "Dry: " + Hex8(v[parDry]);
    // The Dry line anchors the block of log lines that follows.
    const int first = int(log.indexOf(dry));
    ASSERT_GE(first, 0) << log.join('\n').toStdString();
    const QStringList labels{
        "Dry: ",      "SubMix: ",          "Minus1oct: ",   "Minus2oct: ", "Wave: ",          "LowPass: ",
        "HighPass: ", "FirstHarmonic: ",   "Split: ",       "Range: ",     "input_level: ",   "Wave2_Pitch: ",
        "Clip: ",     "DominantNoteCut: ", "HighNoteCut: ", "DryHPF: ",    "Limit Range UP: "};
    // The seventeen labelled lines follow one another in parameter order, each with its value
    // through Hex8.
    for (int k = 0; k < labels.size(); ++k) EXPECT_EQ(log.value(first + k), labels[k] + Hex8(v[size_t(k)]));
    // No Noise Gate line follows the seventeenth label.
    EXPECT_FALSE(log.value(first + 17).startsWith("Noise Gate"));

    // Every changed control has written its parameter at once.
    const QStringList hex = sentHex();
    // Parameter k is written to 0x0100 + k, the address that SetUp assigned.
    EXPECT_TRUE(hex.contains(ParameterWriteMessage(0x0100 + parDry, v[parDry]))) << hex.join(' ').toStdString();
    EXPECT_TRUE(hex.contains(ParameterWriteMessage(0x0100 + parSplit, 1)));
    EXPECT_TRUE(hex.contains(ParameterWriteMessage(0x0100 + parInputLevel, v[parInputLevel])));
    EXPECT_TRUE(hex.contains(ParameterWriteMessage(0x0100 + parNoiseGateStatus, 1)));
    EXPECT_TRUE(hex.contains(ParameterWriteMessage(0x0100 + parHarmonicPitch, HarmonicPitchTable[3])));
    EXPECT_TRUE(hex.contains(ParameterWriteMessage(0x0100 + parAttack, 0x00000800)));
    // Every value of the file reaches the pedal exactly, whether or not its
    // control moved.
    EXPECT_TRUE(hex.contains(ParameterWriteMessage(0x0100 + parWave, 0x00600000))) << hex.join(' ').toStdString();
    EXPECT_TRUE(hex.contains(ParameterWriteMessage(0x0100 + parMinus1Oct, 0x00000100))) << hex.join(' ').toStdString();
    EXPECT_FALSE(fx->Timer1->isActive()) << "dial writes wait for no throttle";
}

TEST_F(StoreAndPresetsTest, ARefusedOrCancelledLoadChangesNothingAndSendsNothing)
{
    const PresetValues before = currentValues();
    ASSERT_TRUE(QDir().mkpath(PresetFolder()));
    PresetValues lowest{};
    // Each parameter's lowest value, so every line of the base file is in range.
    for (int k = 0; k < ParameterCount; ++k) lowest[size_t(k)] = ParameterValueRange(k).first;
    QStringList lines = PresetText(lowest).split('\r');
    QStringList bad = lines;
    bad[6] = "0000G12C";
    QByteArray huge = PresetFileBytes(lines.join('\r'));
    // PresetMaxBytes CR bytes push the file past the size limit.
    huge += QByteArray(int(PresetMaxBytes), '\r');
    const struct {
        const char* name;
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"bad.txt", bad.join('\r').toUtf8(), "line 7 (\"0000G12C\")"},
        {"short.txt", lines.mid(0, 19).join("\n").toUtf8(), "19 lines"},
        {"huge.txt", huge, "at most 65536"},
        {"dry-max.txt", [&] { QStringList l = lines; l[0] = "FFFFFFFF"; return l.join('\r').toUtf8(); }(),
         "line 1 (\"FFFFFFFF\") is outside the range of Dry"},
    };
    dialogs.expectMessages();
    // Each case writes its file and then loads it, with fresh send, message and log records.
    for (const auto& c : cases) {
        const QString file = presetPath(c.name);
        writeBytes(file, c.bytes);
        sent.clear();
        dialogs.messages.clear();
        // logSize lets the test check that a refused load logs nothing.
        const int logSize = int(ConsoleLines().size());
        dialogs.answerFile(file);
        click("menuLoadPreset");
        // Exactly one box appears, naming the file and then the problem found while parsing.
        ASSERT_EQ(dialogs.messages.size(), 1) << c.name;
        EXPECT_TRUE(dialogs.messages[0].startsWith("Error loading file: " + file + ": ")) << c.name;
        EXPECT_TRUE(dialogs.messages[0].contains(c.shown)) << c.name << ": " << dialogs.messages[0].toStdString();
        EXPECT_EQ(currentValues(), before) << c.name;
        EXPECT_TRUE(sent.empty()) << c.name;
        EXPECT_EQ(ConsoleLines().size(), logSize) << c.name << ": no log lines";
    }
    // Cancelled: no box, no log line, no write.
    sent.clear();
    dialogs.messages.clear();
    const int logSize = int(ConsoleLines().size());
    // An empty path cancels the dialog.
    dialogs.answerFile(QString());
    click("menuLoadPreset");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(ConsoleLines().size(), logSize);
    EXPECT_EQ(currentValues(), before);
}

TEST_F(StoreAndPresetsTest, CommandsStartedWhileAnotherWaitsAreRefused)
{
    fx->parameters.setValue(parInputLevel, 0x00400000);
    // Both push buttons and menu items are covered.
    const QStringList commands{"btnSaveParameters",     "menuSavePreset", "menuLoadPreset",
                               "menuUploadTuningsData", "btnUpload",      "menuLoadAlgorithmFromFile"};
    for (const QString& name : commands) {
        sent.clear();
        const int logSize = int(ConsoleLines().size());
        // As if clicked while another command waits for the pedal.
        QTimer::singleShot(0, main, [this, name] {
            // A name that finds a push button is clicked as a button; any other name is clicked as
            // a menu item.
            if (find<QPushButton>(name))
                clickButton(name);
            else
                click(name);
        });
        ProcessEventsWhileWaiting();
        // A refused command sends nothing and asks no question; its only trace is a log line
        // starting with "link busy: ".
        EXPECT_TRUE(sent.empty()) << name.toStdString();
        EXPECT_TRUE(dialogs.questions.isEmpty()) << name.toStdString();
        const QStringList added = ConsoleLines().mid(logSize);
        ASSERT_FALSE(added.isEmpty()) << name.toStdString();
        EXPECT_TRUE(added.last().startsWith("link busy: ")) << name.toStdString() << ": " << added.last().toStdString();
    }
}

}  // namespace
