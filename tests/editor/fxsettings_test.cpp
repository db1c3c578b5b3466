// The effect settings window: every control in place, the handlers' rules,
// the no-echo rule while loading from the pedal, and the dial throttle.
#include <functional>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>

#include "LiveEditingFixture.h"
#include "console/PrintConsole.h"
#include "upload/EffectList.h"

// Fixture for a linked window. Every parameter gets its own address 0x0020 + k, so the address in
// a sent message shows which parameter was written, e.g. Dry at 0x0020 and Attack at 0x0033.
class FXsettingsTest : public LiveEditingFixture {
protected:
    void SetUp() override
    {
        LiveEditingFixture::SetUp();
        for (int k = 0; k < ParameterCount; ++k) fx->parameters.setAddress(k, quint16(0x0020 + k));
        // Range goes back to 0x0000, the address LoadParameterAddressesFrom gives it (see
        // EachParameterTakesItsAddressWordAndRangeNone), so Range is written where a loaded effect
        // writes it.
        fx->parameters.setAddress(parRange, 0x0000);
        // Some controls start disabled (see EnablingReachesEveryControl...), so the window is
        // linked before any test turns or clicks them.
        fx->SetEffectControlsEnabled(true);
    }
    // Expected hex of writing value to parameter k at the address this fixture gave it.
    QString write(int k, quint32 value) const { return ParameterWriteMessage(fx->parameters.address(k), value); }
};

TEST_F(FXsettingsTest, ControlsSitWhereDesignedWithTheirNamesAndStartStates)
{
    // The title stays "Form1" until an effect is opened; OpenEffectWindow replaces it with the
    // effect's name.
    EXPECT_EQ(fx->size(), QSize(440, 447));
    EXPECT_EQ(fx->windowTitle(), "Form1");
    // Low Pass, High Pass, Range and Dry HPF start at designed angles other than -135. -128 and
    // -126 lie in the span SnapDialAngle would move, so creation sets these angles without
    // snapping them.
    const struct {
        const char* name;
        QRect geometry;
        int angle;
    } dials[] = {
        {"dialDry", {15, 8, 40, 40}, -135},         {"dialMinus1Oct", {75, 8, 40, 40}, -135},
        {"dialSubMix", {15, 72, 40, 40}, -135},     {"dialMinus2Oct", {75, 72, 40, 40}, -135},
        {"dialLowPass", {15, 136, 40, 40}, -138},   {"dialHighPass", {75, 136, 40, 40}, -128},
        {"dialRange", {15, 200, 40, 40}, -126},     {"dialDryHPF", {75, 200, 40, 40}, -126},
        {"dialInputLevel", {203, 8, 40, 40}, -135}, {"dialClipWave", {203, 72, 40, 40}, -135},
        {"dial1stHarmonic", {15, 8, 35, 35}, -135}, {"dialNoiseGateThreshold", {89, 7, 50, 50}, -135},
    };
    for (const auto& d : dials) {
        auto* dial = find<RotaryDial>(d.name);
        ASSERT_NE(dial, nullptr) << d.name;
        EXPECT_EQ(dial->geometry(), d.geometry) << d.name;
        EXPECT_EQ(dial->angle(), d.angle) << d.name;
    }
    // These two dials sit inside frames, so their geometry above is relative to Rectangle1 and
    // Rectangle3, not to the window.
    EXPECT_EQ(fx->dial1stHarmonic->parentWidget(), fx->Rectangle1);
    EXPECT_EQ(fx->dialNoiseGateThreshold->parentWidget(), fx->Rectangle3);
    const struct {
        const char* name;
        QPoint at;
    } switches[] = {{"swtWave", {136, 18}},        {"swtSplit", {136, 61}},   {"swtBypass", {136, 108}},
                    {"swtLimitRange", {136, 154}}, {"swtAttack", {136, 197}}, {"swtNoiseGateStatus", {19, 26}}};
    for (const auto& s : switches) {
        auto* swt = find<OnOffSwitch>(s.name);
        ASSERT_NE(swt, nullptr) << s.name;
        EXPECT_EQ(swt->pos(), s.at) << s.name;
        // Every switch starts off.
        EXPECT_FALSE(swt->isChecked()) << s.name;
    }
    EXPECT_EQ(fx->Rectangle1->geometry(), QRect(279, 8, 153, 67));
    EXPECT_EQ(fx->Rectangle2->geometry(), QRect(279, 83, 153, 119));
    EXPECT_EQ(fx->Rectangle3->geometry(), QRect(279, 206, 153, 76));
    // The Tracking Functions group's controls at their offsets in the group.
    const struct {
        QWidget* control;
        QPoint at;
    } tracking[] = {{fx->cmbGuitarTuning, {1, 24}},
                    {fx->cmbSemitonesVariation, {8, 52}},
                    {fx->chkDominantNoteCut, {0, 72}},
                    {fx->chkHighNoteCut, {0, 89}}};
    // Offsets are relative to Rectangle2, the group's frame.
    for (const auto& t : tracking) {
        EXPECT_EQ(t.control->parentWidget(), fx->Rectangle2) << t.control->objectName().toStdString();
        EXPECT_EQ(t.control->pos(), t.at) << t.control->objectName().toStdString();
    }
    EXPECT_EQ(fx->cmbGuitarTuning->size(), QSize(136, 22));
    EXPECT_EQ(fx->cmbSemitonesVariation->size(), QSize(45, 22));
    EXPECT_EQ(fx->cmbVariableWavePitch->count(), 25);
    EXPECT_EQ(fx->cmbVariableWavePitch->itemText(0), "-12");
    EXPECT_EQ(fx->cmbVariableWavePitch->itemText(12), "0");
    EXPECT_EQ(fx->cmbVariableWavePitch->itemText(24), "+12");
    // The pitch box holds all 25 items but starts with none selected.
    EXPECT_EQ(fx->cmbVariableWavePitch->currentIndex(), -1);
    EXPECT_EQ(fx->cmbVariableWavePitch->maxVisibleItems(), 12);
    EXPECT_EQ(fx->cmbGuitarTuning->currentText(), "No Tuning Selected");
    EXPECT_EQ(fx->cmbSemitonesVariation->currentText(), "0");
    // Every assignment entry, controls and remote alike, starts at "Not Assigned".
    for (int entry = 0; entry < AssignEntryCount; ++entry)
        EXPECT_EQ(fx->assignBox(entry)->currentText(), "Not Assigned");
    EXPECT_TRUE(fx->chkBypassShortPress->isChecked());
    EXPECT_TRUE(fx->chkChangePresetLongPress->isChecked());
    EXPECT_EQ(fx->lblAttack->text(), "Attack: Fast");
    EXPECT_FALSE(fx->Timer1->isActive());
    EXPECT_EQ(fx->swtLimitRange->toolTip(), "Limit the tracking range on higher notes.");
    EXPECT_EQ(fx->cmbSemitonesVariation->toolTip(), "Select the pitch variation in semitones from -5 to +3");
    EXPECT_TRUE(fx->chkDominantNoteCut->toolTip().startsWith("Improves tracking on lowest chord"));
    EXPECT_TRUE(sent.empty()) << "creating the window sends nothing";
}

TEST_F(FXsettingsTest, EnablingReachesEveryControlIncludingTheOnesDisabledAtCreation)
{
    startEditor();  // a fresh window: Wave, Split and 1st Harmonic start disabled
    // startEditor builds a new window, so fx is fetched again to act on it.
    fx = windows->fxSettings.get();
    EXPECT_FALSE(fx->swtWave->isEnabled());
    EXPECT_FALSE(fx->dial1stHarmonic->isEnabled());
    fx->SetEffectControlsEnabled(true);
    // findChildren also reaches controls nested in the frames, such as dial1stHarmonic in
    // Rectangle1.
    for (QWidget* w : fx->findChildren<QWidget*>()) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    fx->SetEffectControlsEnabled(false);
    for (QWidget* w : fx->findChildren<QWidget*>()) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(FXsettingsTest, ThreeQuickDialMovesGiveOneWriteOfTheLastValue)
{
    // The first move stages Dry's write and starts the 100 ms countdown.
    fx->dialDry->setAngle(180);
    ASSERT_TRUE(fx->Timer1->isActive());
    EXPECT_EQ(fx->Timer1->interval(), 100);
    // Restarting a QTimer gives it a new id, so an unchanged id means the first countdown kept
    // running.
    const int window = fx->Timer1->timerId();
    fx->dialDry->setAngle(90);
    fx->dialDry->setAngle(0);
    EXPECT_EQ(fx->Timer1->timerId(), window) << "later moves must not restart the countdown";
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(fx->parameters.value(parDry), 0x006A8000u) << "the value follows every move";
    // Calling the timeout handler directly stands in for the countdown ending without depending on
    // real time. It sends the staged value once and stops the timer.
    fx->Timer1Timer();  // the countdown ends
    EXPECT_EQ(sentHex(), QStringList{write(parDry, 0x006A8000)});
    EXPECT_FALSE(fx->Timer1->isActive());
    fx->Timer1Timer();
    EXPECT_EQ(sent.size(), 1u) << "nothing staged, nothing sent";
}

TEST_F(FXsettingsTest, SwitchBetweenDialMovesGoesAtOnceAndTheDialStillFollows)
{
    // Sub Mix's move only stages its write. The switch click writes at once while the countdown
    // runs on, and the staged Sub Mix write follows when the countdown ends.
    fx->dialSubMix->setAngle(90);
    fx->swtLimitRange->click();
    ASSERT_EQ(sentHex(), QStringList{write(parLimitRangeUp, 1)});
    EXPECT_TRUE(fx->Timer1->isActive());
    fx->Timer1Timer();
    EXPECT_EQ(sentHex(), (QStringList{write(parLimitRangeUp, 1), write(parSubMix, 0x003FC000)}));
}

TEST_F(FXsettingsTest, TheThrottleRunsOnItsOwnTimer)
{
    // Here the real timer is left to fire; QTRY_VERIFY_WITH_TIMEOUT spins the event loop for up to
    // 2 s.
    fx->dialInputLevel->setAngle(0);
    // Let the real timer expire.
    QTRY_VERIFY_WITH_TIMEOUT(!sent.empty(), 2000);
    EXPECT_EQ(sentHex(), QStringList{write(parInputLevel, 0x006A8000)});
    // The console line names the parameter and its class, standard for Input Level.
    EXPECT_TRUE(ConsoleLines().contains("Send Input Level string (standard par): " + write(parInputLevel, 0x006A8000)));
}

TEST_F(FXsettingsTest, DeadZoneAngleSnapsToTheNearerEnd)
{
    // -90 is the middle of the dead zone and goes to -135; -89 goes to -45.
    fx->dialDry->setAngle(-90);
    EXPECT_EQ(fx->dialDry->angle(), -135);
    fx->dialMinus1Oct->setAngle(-89);
    EXPECT_EQ(fx->dialMinus1Oct->angle(), -45);
    editorState.SendNow = true;  // skip the throttle to see both writes
    fx->dialHighPass->setAngle(-100);
    fx->dialLowPass->setAngle(-60);
    editorState.SendNow = false;
    // High Pass at -100 became -135, so it writes 0; Low Pass at -60 became -45, so it writes
    // 0x007FE000.
    EXPECT_EQ(sentHex(), (QStringList{write(parHighPass, 0), write(parLowPass, 0x007FE000)}));
}

TEST_F(FXsettingsTest, SendDialParameterSnapsAnUnsnappedDialAndWritesOnce)
{
    {
        // The blocker keeps the change handler from running, so the dial holds an unsnapped
        // dead-zone angle that only SendDialParameter can correct.
        const QSignalBlocker quiet(fx->dialDry);
        fx->dialDry->setAngle(-100);  // in the dead zone
    }
    editorState.SendNow = true;
    // SendDialParameter snaps the dial to -135 and returns the value it wrote, level 0. The single
    // console line shows the snap does not cause a second write.
    const quint32 value = fx->SendDialParameter(fx->dialDry, parDry);
    editorState.SendNow = false;
    EXPECT_EQ(fx->dialDry->angle(), -135);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(sentHex(), QStringList{write(parDry, 0)});
    EXPECT_EQ(ConsoleLines().count("Send Dry string (standard par): " + write(parDry, 0)), 1);
}

TEST_F(FXsettingsTest, RangeIsWrittenAtAddressZero)
{
    // A fresh window with the addresses the built-in effect gives, not the
    // made-up ones of this fixture.
    startEditor();
    fx = windows->fxSettings.get();
    main = windows->main.get();
    // Row 0 must exist, so the list needs at least one built-in effect.
    ASSERT_GT(main->lstEffects->count(), 0);
    main->lstEffects->setCurrentRow(0);
    main->GetResourceFile();
    main->OpenEffectWindow();
    fx->SetEffectControlsEnabled(true);
    // Dry at 0x0027 rather than the fixture's 0x0020 shows the effect's table replaced the
    // fixture's addresses.
    ASSERT_EQ(fx->parameters.address(parDry), 0x0027) << "the effect's addresses are loaded";
    sent.clear();
    editorState.SendNow = true;
    fx->dialRange->setAngle(-45);
    editorState.SendNow = false;
    // "01", address 0000, then 0x007FE000, the level-1023 value of -45.
    EXPECT_EQ(sentHex(), QStringList{"01000000"
                                     "7FE000"});
}

TEST_F(FXsettingsTest, WhileLoadingFromThePedalDialsPitchBypassAndNoteCutsSendNothingButSwitchesDo)
{
    // With the loading flag set, the five changes below move the controls but send and stage
    // nothing; Dry keeps value 0 although its dial turned to 0 degrees.
    mainState.LoadingFromPedal = true;
    fx->dialDry->setAngle(0);
    fx->cmbVariableWavePitch->setCurrentIndex(24);
    fx->swtBypass->click();
    fx->cmbGuitarTuning->setCurrentIndex(1);
    fx->chkHighNoteCut->click();
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(fx->Timer1->isActive());
    EXPECT_EQ(fx->parameters.value(parDry), 0u) << "Dry keeps its value";
    // Switches are the exception: Split writes 1 even while loading.
    fx->swtSplit->click();
    EXPECT_EQ(sentHex(), QStringList{write(parSplit, 1)});
}

// Wave writes 0x00400000 when on and 0x00600000 when off; Split, Limit Range UP and Noise Gate
// Status write 1 and 0. Each write goes at once, in click order.
TEST_F(FXsettingsTest, SwitchesWriteTheirValues)
{
    const struct {
        OnOffSwitch* swt;
        int k;
        quint32 on, off;
    } cases[] = {
        {fx->swtWave, parWave, 0x00400000, 0x00600000},
        {fx->swtSplit, parSplit, 1, 0},
        {fx->swtLimitRange, parLimitRangeUp, 1, 0},
        {fx->swtNoiseGateStatus, parNoiseGateStatus, 1, 0},
    };
    for (const auto& c : cases) {
        sent.clear();
        c.swt->click();
        EXPECT_EQ(fx->parameters.value(c.k), c.on);
        c.swt->click();
        EXPECT_EQ(fx->parameters.value(c.k), c.off);
        EXPECT_EQ(sentHex(), (QStringList{write(c.k, c.on), write(c.k, c.off)})) << c.swt->objectName().toStdString();
    }
    // Noise Gate Status (index 17) is logged as assignable and Wave (index 4) as standard,
    // matching the split at index 10 in EffectParameters.
    const QString label = QString("Send Noise Gate Status string (assignable par): ") + write(parNoiseGateStatus, 1);
    EXPECT_TRUE(ConsoleLines().contains(label));
    EXPECT_TRUE(ConsoleLines().contains("Send Wave string (standard par): " + write(parWave, 0x00400000)));
}

TEST_F(FXsettingsTest, AttackWritesThreeTimesAndShowsItsSpeed)
{
    // On shows "Slow" and writes 0x00000800; off shows "Fast" and writes 0x00008000. Each click
    // sends the same write three times.
    fx->swtAttack->click();
    EXPECT_EQ(fx->lblAttack->text(), "Attack: Slow");
    EXPECT_EQ(sentHex(), QStringList(3, write(parAttack, 0x00000800)));
    sent.clear();
    fx->swtAttack->click();
    EXPECT_EQ(fx->lblAttack->text(), "Attack: Fast");
    EXPECT_EQ(sentHex(), QStringList(3, write(parAttack, 0x00008000)));
    EXPECT_EQ(fx->parameters.value(parAttack), 0x00008000u);
}

TEST_F(FXsettingsTest, BypassSwitchSendsTheBypassCommand)
{
    // The bypass switch sends BypassMessage, "0D01" on and "0D00" off, and no parameter write.
    fx->swtBypass->click();
    fx->swtBypass->click();
    EXPECT_EQ(sentHex(), (QStringList{"0D01", "0D00"}));
}

TEST_F(FXsettingsTest, HarmonicPitchIsWrittenAtOnce)
{
    // Index 24 writes HarmonicPitchTable[24], 0x00800000, and index 12 writes 0x00400000, each at
    // once with no countdown.
    fx->cmbVariableWavePitch->setCurrentIndex(24);
    fx->cmbVariableWavePitch->setCurrentIndex(12);
    EXPECT_EQ(sentHex(), (QStringList{write(parHarmonicPitch, 0x00800000), write(parHarmonicPitch, 0x00400000)}));
    EXPECT_FALSE(fx->Timer1->isActive());
    EXPECT_TRUE(ConsoleLines().contains("Send Harmonic Pitch string: " + write(parHarmonicPitch, 0x00800000)));
}

TEST_F(FXsettingsTest, NoteCutNeedsATuning)
{
    dialogs.expectMessages();
    // With no tuning selected, the click is undone with a message, yet a write of 0 still goes
    // out.
    fx->chkDominantNoteCut->click();
    EXPECT_EQ(dialogs.messages, QStringList{"Set a tuning before using this parameter"});
    EXPECT_FALSE(fx->chkDominantNoteCut->isChecked());
    EXPECT_EQ(sentHex(), QStringList{write(parDominantNotesCut, 0)});
    sent.clear();
    // Item 0 is "No Tuning Selected", so item 1 is a real tuning and the next click is kept.
    fx->cmbGuitarTuning->setCurrentIndex(1);
    fx->chkDominantNoteCut->click();
    EXPECT_TRUE(fx->chkDominantNoteCut->isChecked());
    EXPECT_EQ(sentHex(), QStringList{write(parDominantNotesCut, 1)});
    EXPECT_TRUE(ConsoleLines().contains("write to DSP msg: " + write(parDominantNotesCut, 1)));
    // Only the first, refused click raised a message.
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(FXsettingsTest, AssigningANoteCutToControlsThreeAndFourNeedsATuning)
{
    dialogs.expectMessages();
    // With no tuning the box falls back to item 0 and control three's flag stays false.
    fx->cmbAssignCtrlTRE->setCurrentIndex(2);  // High Notes Cut
    EXPECT_EQ(dialogs.messages, QStringList{"No tuning selected, Select a tuning before assigning this parameter"});
    EXPECT_EQ(fx->cmbAssignCtrlTRE->currentIndex(), 0);
    EXPECT_FALSE(editorState.AssignmentFlags[assignCtrlIII]);
    // Item 3 needs no tuning, so it is kept and sets control four's flag.
    fx->cmbAssignCtrlQUATTRO->setCurrentIndex(3);  // Limit Range UP needs none
    EXPECT_TRUE(editorState.AssignmentFlags[assignCtrlIV]);
    // Once tuning item 4 is chosen, control three keeps item 1 and sets its flag.
    fx->cmbGuitarTuning->setCurrentIndex(4);
    fx->cmbAssignCtrlTRE->setCurrentIndex(1);
    EXPECT_EQ(fx->cmbAssignCtrlTRE->currentIndex(), 1);
    EXPECT_TRUE(editorState.AssignmentFlags[assignCtrlIII]);
    EXPECT_EQ(dialogs.messages.size(), 1);
    // While loading from the pedal the rule is not applied.
    fx->cmbGuitarTuning->setCurrentIndex(0);
    mainState.LoadingFromPedal = true;
    fx->cmbAssignCtrlQUATTRO->setCurrentIndex(2);
    EXPECT_EQ(fx->cmbAssignCtrlQUATTRO->currentIndex(), 2);
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(FXsettingsTest, RefreshSetsEveryControlAndSendNowSkipsTheThrottle)
{
    // Low Pass 12 should show at 90, and High Pass 16 and Range 22 at -45, as the scale 24, 16 and
    // 22 cases of the read-back test do. Attack 0x800 is its on value.
    const quint32 values[ParameterCount] = {0x006A8000, 0x003FC000, 0x007FE000, 0,          0x00400000, 12,        16,
                                            0x0014E000, 1,          22,         0x003FC000, 0x00800000, 0,         1,
                                            1,          0x007FE000, 1,          1,          0,          0x00000800};
    for (int k = 0; k < ParameterCount; ++k) fx->parameters.setValue(k, values[k]);
    // A tuning is chosen first, since checking a note cut outside loading needs one (see
    // NoteCutNeedsATuning).
    fx->cmbGuitarTuning->setCurrentIndex(1);
    // true asks for dials to be written at once: SendNow is set for the refresh and cleared after
    // it, so the countdown never starts.
    fx->RefreshEffectControls(true);
    EXPECT_FALSE(editorState.SendNow);
    EXPECT_FALSE(fx->Timer1->isActive()) << "send now writes dials at once";
    EXPECT_EQ(fx->dialDry->angle(), 0);  // 0x006A8000 is level 852, the value of 0 degrees
    EXPECT_EQ(fx->dialSubMix->angle(), 90);
    EXPECT_EQ(fx->dialMinus1Oct->angle(), -45);
    EXPECT_EQ(fx->dialMinus2Oct->angle(), -135);
    EXPECT_EQ(fx->dialLowPass->angle(), 90);
    EXPECT_EQ(fx->dialHighPass->angle(), -45);
    EXPECT_EQ(fx->dialRange->angle(), -45);
    EXPECT_EQ(fx->dial1stHarmonic->angle(), 180);
    EXPECT_TRUE(fx->swtWave->isChecked());
    EXPECT_TRUE(fx->swtSplit->isChecked());
    EXPECT_EQ(fx->cmbVariableWavePitch->currentText(), "+12");
    EXPECT_TRUE(fx->chkDominantNoteCut->isChecked());
    EXPECT_TRUE(fx->chkHighNoteCut->isChecked());
    EXPECT_TRUE(fx->swtLimitRange->isChecked());
    EXPECT_TRUE(fx->swtNoiseGateStatus->isChecked());
    EXPECT_TRUE(fx->swtAttack->isChecked());
    // Each changed control wrote; a dial writes the exact value it shows,
    // never one re-derived from its angle; a step number reported for Low
    // Pass goes back in the form the pedal takes: that step's dial value.
    const QStringList hex = sentHex();
    EXPECT_TRUE(hex.contains(write(parDry, 0x006A8000)));
    EXPECT_TRUE(hex.contains(write(parSubMix, 0x003FC000)));
    // Low Pass's write is DialAngleToValue(90), the dial value of the angle step 12 shows, not 12
    // itself.
    EXPECT_TRUE(hex.contains(write(parLowPass, DialAngleToValue(90))));
    EXPECT_FALSE(hex.contains(write(parLowPass, 12)));
    EXPECT_FALSE(hex.contains(write(parMinus2Oct, 0))) << "Dry -2 Oct already showed -135: no write";
    // Attack writes three times, as it does for a click.
    EXPECT_EQ(hex.count(write(parAttack, 0x00000800)), 3);
}

TEST_F(FXsettingsTest, ValuesThatMatchNoStateLeaveTheControls)
{
    fx->swtWave->setChecked(true);
    fx->cmbVariableWavePitch->setCurrentIndex(3);
    sent.clear();
    // 0x00500000 is neither of Wave's values, 0x00400001 is not in the pitch table (index -1), and
    // 0x1234 is neither of Attack's values.
    fx->parameters.setValue(parWave, 0x00500000);
    fx->parameters.setValue(parHarmonicPitch, 0x00400001);
    fx->parameters.setValue(parAttack, 0x1234);
    fx->RefreshEffectControls(false);
    // Each control keeps what it showed: Wave on, pitch item 3, Attack off.
    EXPECT_TRUE(fx->swtWave->isChecked());
    EXPECT_EQ(fx->cmbVariableWavePitch->currentIndex(), 3);
    EXPECT_FALSE(fx->swtAttack->isChecked());
    EXPECT_EQ(fx->parameters.value(parWave), 0x00500000u) << "the parameter keeps the reported value";
}

TEST_F(FXsettingsTest, ReportedValuesFillTheWindowWithoutEchoWhileLoading)
{
    // report() and setValue come from the fixture; the values block starts at offset 26, as in
    // ReportedParameterValues.
    QVector<quint8> values = report();
    setValue(values, parDry, 0x006A8000);
    setValue(values, parWave, 0x00400000);
    setValue(values, parSplit, 1);
    mainState.LoadingFromPedal = true;
    // Dry shows 0 degrees for 0x006A8000, but while loading it stages no write.
    fx->ApplyReportedValues(values, 26);
    EXPECT_EQ(fx->dialDry->angle(), 0);
    EXPECT_TRUE(fx->swtWave->isChecked());
    EXPECT_FALSE(fx->Timer1->isActive());
    // Only the switches write, as they do for any change.
    EXPECT_EQ(sentHex(), (QStringList{write(parWave, 0x00400000), write(parSplit, 1)}));
    // The report is logged with ReportedValueLogLines' labels.
    EXPECT_TRUE(ConsoleLines().contains("Dry: \t006A8000"));
    // A short reply changes nothing.
    sent.clear();
    // 100 bytes is short of the 106 that twenty words from offset 26 need, so nothing is applied.
    fx->ApplyReportedValues(values.mid(0, 100), 26);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(fx->dialDry->angle(), 0);
}

TEST_F(FXsettingsTest, BypassFromTheReport)
{
    QVector<quint8> values = report();
    mainState.LoadingFromPedal = true;
    // The byte at the offset sets the switch: any nonzero value (1 or 2) turns it on and 0 turns
    // it off. While loading, none of this sends anything.
    values[22] = 1;
    fx->getBypassStatus(values, 22);
    EXPECT_TRUE(fx->swtBypass->isChecked());
    values[22] = 2;
    fx->getBypassStatus(values, 22);
    EXPECT_TRUE(fx->swtBypass->isChecked());
    values[22] = 0;
    fx->getBypassStatus(values, 22);
    EXPECT_FALSE(fx->swtBypass->isChecked());
    EXPECT_TRUE(sent.empty());
}

TEST_F(FXsettingsTest, ReportedFootswitchMode)
{
    QVector<quint8> values = report();
    // Mode 3 checks change-preset on a short press and bypass on a long one, giving "080101".
    // After mode 7 both boxes are still checked, and mode 0 gives "080000".
    values[4] = 3;
    fx->ApplyReportedFootswitchMode(values, 4);
    EXPECT_TRUE(fx->chkChangePresetShortPress->isChecked());
    EXPECT_TRUE(fx->chkBypassLongPress->isChecked());
    EXPECT_EQ(fx->BuildFootswitchMessage(), "080101");
    values[4] = 7;
    fx->ApplyReportedFootswitchMode(values, 4);
    EXPECT_TRUE(fx->chkChangePresetShortPress->isChecked());
    EXPECT_TRUE(fx->chkBypassLongPress->isChecked());
    EXPECT_TRUE(ConsoleLines().contains("Footswitch Mode: 7"));
    values[4] = 0;
    fx->ApplyReportedFootswitchMode(values, 4);
    EXPECT_EQ(fx->BuildFootswitchMessage(), "080000");
    EXPECT_TRUE(ConsoleLines().contains("footswitch behaviour message: 080000"));
}

TEST_F(FXsettingsTest, ReportedTuningSelectsItsItemsAndOutOfRangeValuesLeaveThem)
{
    QVector<quint8> values = report();
    // The tuning index is read at the offset and the semitone variation at the next byte, as a
    // signed byte: 0xFD is -3.
    values[5] = 2;
    values[6] = 0xFD;
    fx->ApplyReportedTuning(values, 5);
    EXPECT_EQ(fx->cmbGuitarTuning->currentText(), "Drop D (DADGBE)");
    EXPECT_EQ(fx->cmbSemitonesVariation->currentText(), "-3");
    EXPECT_EQ(editorState.CurrentTuning, 2);
    EXPECT_EQ(editorState.SemitoneVariation, -3);
    EXPECT_TRUE(ConsoleLines().contains("Current Tuning: 2"));
    EXPECT_TRUE(ConsoleLines().contains("Semitones variation: FD"));
    // Tuning 9 has no entry and 4 is above +3, so both are only logged; the boxes and editorState
    // keep 2 and -3.
    values[5] = 9;
    values[6] = 4;
    fx->ApplyReportedTuning(values, 5);
    EXPECT_EQ(fx->cmbGuitarTuning->currentText(), "Drop D (DADGBE)");
    EXPECT_EQ(fx->cmbSemitonesVariation->currentText(), "-3");
    EXPECT_EQ(editorState.CurrentTuning, 2);
    EXPECT_EQ(editorState.SemitoneVariation, -3);
    EXPECT_TRUE(ConsoleText().contains("Reported tuning 9 has no entry"));
    EXPECT_TRUE(ConsoleText().contains("Reported semitone variation 4 is outside -5..+3"));
}

TEST_F(FXsettingsTest, ReportedAssignmentsSetTheBoxesAndFlags)
{
    QVector<quint8> values = report();
    // Entry e's flag byte is at offset + e (7 to 11) and its address word at 12 + 2e, high byte
    // first. Control one gets Wave Clip, control three Dominant Notes Cut, and the remote 0xFFFE,
    // shown as "Bypass".
    values[7] = 1;
    values[12] = 0x00;
    values[13] = quint8(fx->parameters.address(parWaveClip));
    values[9] = 1;
    values[16] = 0x00;
    values[17] = quint8(fx->parameters.address(parDominantNotesCut));
    values[11] = 1;
    values[20] = 0xFF;
    values[21] = 0xFE;
    mainState.LoadingFromPedal = true;  // no tuning, but the report is taken as it is
    fx->ApplyReportedAssignments(values, 7);
    EXPECT_EQ(fx->cmbAssignCtrlUNO->currentText(), "Wave Clip");
    EXPECT_EQ(fx->cmbAssignCtrlTRE->currentText(), "Dominant Notes Cut");
    EXPECT_EQ(fx->cmbAssignRemote->currentText(), "Bypass");
    // Each flag follows its entry's flag byte: controls one and three and the remote.
    EXPECT_EQ(editorState.AssignmentFlags, (std::array<bool, 5>{true, false, true, false, true}));
    EXPECT_TRUE(fx->parameters.assignable(parWaveClip).is_assigned);
    EXPECT_TRUE(fx->parameters.assignable(parDominantNotesCut).is_assigned);
    // "04", the five flag bytes, then five address words with 0xFFFF for unassigned entries: 1 + 5
    // + 10 = 16 bytes, as the console line says.
    const QString expected =
        "04"
        "01000100"
        "01" +
        Hex4(fx->parameters.address(parWaveClip)) + "FFFF" + Hex4(fx->parameters.address(parDominantNotesCut)) +
        "FFFF" + "FFFE";
    EXPECT_EQ(fx->BuildAssignMessage(), expected);
    EXPECT_TRUE(ConsoleLines().contains("lenght of assign message in bytes: 16"));
}

TEST_F(FXsettingsTest, ReportedNoteCutAssignmentWithoutTuningIsRefusedOutsideRequest)
{
    dialogs.expectMessages();
    QVector<quint8> values = report();
    // Control four's flag is at offset + 3 and its word at bytes 18 and 19. Without the loading
    // flag and with no tuning, the note cut assignment is refused with one message and the box
    // stays at item 0.
    values[10] = 1;
    values[18] = 0x00;
    values[19] = quint8(fx->parameters.address(parHighNotesCut));
    fx->ApplyReportedAssignments(values, 7);
    EXPECT_EQ(fx->cmbAssignCtrlQUATTRO->currentIndex(), 0);
    EXPECT_EQ(dialogs.messages.size(), 1);
}

namespace {
// Line 1 of an algorithm text whose address word i is 0x0200 + i unless
// replaced.
QString algorithmLine(const std::vector<std::pair<int, QString>>& words = {})
{
    // "0010A0", then 60 address words from character 6, so word i sits at 6 + 4i and a replacement
    // overwrites those four characters. A tail of 8 + 64 characters follows.
    QString line = "0010A0";
    for (int i = 0; i < 60; ++i) line += Hex4(0x0200 + i);
    for (const auto& [i, word] : words) line.replace(6 + 4 * i, 4, word);
    return line + "00151012" + QString(64, '0');
}
}  // namespace

TEST_F(FXsettingsTest, EachParameterTakesItsAddressWordAndRangeNone)
{
    ASSERT_TRUE(fx->LoadParameterAddressesFrom(algorithmLine()));
    // Words 0..8 for Dry .. Split, 9..11 belong to none, 12..21 for Input Level .. Attack.
    const int word[ParameterCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    // Range has no word and gets 0x0000; every other parameter gets 0x0200 plus its word index,
    // e.g. Attack's word 21 gives 0x0215.
    for (int k = 0; k < ParameterCount; ++k)
        EXPECT_EQ(fx->parameters.address(k), word[k] < 0 ? 0x0000 : 0x0200 + word[k]) << ParameterName(k).toStdString();
    // The log shows the first 256 hex characters, that is 128 bytes.
    EXPECT_TRUE(ConsoleLines().contains("filecontent (first 128 bytes): " + algorithmLine().left(256)));
}

TEST_F(FXsettingsTest, OlderAlgorithmsAndUnusualWordsAreTakenAsTheyAre)
{
    // 0x0000 for Dry HPF and Attack and 0xFF00 for Input Level are stored as given, not rejected.
    ASSERT_TRUE(fx->LoadParameterAddressesFrom(algorithmLine({{17, "0000"}, {21, "0000"}, {12, "FF00"}})));
    EXPECT_EQ(fx->parameters.address(parDryHPF), 0x0000);
    EXPECT_EQ(fx->parameters.address(parAttack), 0x0000);
    EXPECT_EQ(fx->parameters.address(parInputLevel), 0xFF00);
}

TEST_F(FXsettingsTest, DamagedAddressTableKeepsEveryAddress)
{
    // A good load first, so the loop can check that the earlier addresses survive: Attack at word
    // 21 is 0x0215, Harmonic Pitch at word 13 is 0x020D.
    ASSERT_TRUE(fx->LoadParameterAddressesFrom(algorithmLine()));
    dialogs.expectMessages();
    // A line cut to 60 characters, a non-hex word and an empty line each fail, leave every address
    // as it was and raise one message each: three in all.
    for (const QString& line : {algorithmLine().left(60), algorithmLine({{13, "00G1"}}), QString()}) {
        EXPECT_FALSE(fx->LoadParameterAddressesFrom(line));
        EXPECT_EQ(fx->parameters.address(parAttack), 0x0215);
        EXPECT_EQ(fx->parameters.address(parHarmonicPitch), 0x020D);
    }
    EXPECT_EQ(dialogs.messages.size(), 3);
}

TEST_F(FXsettingsTest, ShowingTheWindowLoadsTheSelectedEffectsAddresses)
{
    main->lstEffects->setCurrentRow(0);
    main->GetResourceFile();
    // Row 0 of the effect list is this effect.
    ASSERT_EQ(SelectedEffectName, "Brontle MK3 0015");
    main->OpenEffectWindow();
    EXPECT_EQ(fx->windowTitle(), "Brontle MK3 0015");
    EXPECT_EQ(fx->parameters.address(parDry), 0x0027) << "image 0015 starts 0010A0 0027";
    EXPECT_EQ(fx->parameters.address(parRange), 0x0000);
    // An Attack address other than 0xFFFF shows the assignable addresses were loaded too.
    EXPECT_NE(fx->parameters.address(parAttack), 0xFFFF);
    // The resource name has underscores where the effect name has spaces.
    EXPECT_TRUE(ConsoleLines().contains("resource name: Brontle_MK3_0015"));
}

TEST_F(FXsettingsTest, RightClickOnDominantNotesCutIsLogged)
{
    // A right click is only logged; it checks nothing and writes nothing.
    QTest::mouseClick(fx->chkDominantNoteCut, Qt::RightButton);
    EXPECT_TRUE(ConsoleLines().contains("Right mouse button clicked!"));
    EXPECT_TRUE(sent.empty());
}

TEST_F(FXsettingsTest, ShowingGivesFramesAndLinesTheOutlineColour)
{
    // Another colour first: the frames are built with the outline colour, so
    // only this shows that showing the window sets it.
    for (OutlineFrame* frame : {fx->Line1, fx->Line2, fx->Rectangle1, fx->Rectangle2, fx->Rectangle3})
        frame->setOutlineColor(Qt::red);
    fx->hide();
    fx->show();
    for (OutlineFrame* frame : {fx->Line1, fx->Line2, fx->Rectangle1, fx->Rectangle2, fx->Rectangle3})
        EXPECT_EQ(frame->outlineColor(), QColor::fromRgba(0xFFF8F8FF)) << frame->objectName().toStdString();
    EXPECT_EQ(fx->Line1->y(), 241);
    EXPECT_EQ(fx->Line2->x(), 276);
}

namespace {
void mouse(QWidget* w, QEvent::Type type, QPoint at)
{
    // Builds a raw mouse event: a move changes no button but holds the left one, a press and a
    // release change the left one, and only a release holds none.
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), changed, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}
}  // namespace

TEST_F(FXsettingsTest, AClickOnADialChangesNothingAndSendsNothing)
{
    // A click in the middle of Sub Mix at 12 o'clock, and one on the lower
    // half of -1 Oct, with QTest's own mouse events.
    fx->dialSubMix->setAngle(90);
    fx->dialMinus1Oct->setAngle(0);
    // The staged writes of the two moves are flushed first, so the clicks start with nothing
    // staged and nothing new sent.
    fx->Timer1Timer();
    const quint32 subMix = fx->parameters.value(parSubMix);
    const quint32 minus1 = fx->parameters.value(parMinus1Oct);
    sent.clear();
    fx->show();
    // (20, 20) is the centre of the 40 by 40 Sub Mix dial, and (20, 36) is on the lower half of -1
    // Oct.
    QTest::mouseClick(fx->dialSubMix, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(fx->dialMinus1Oct, Qt::LeftButton, {}, QPoint(20, 36));
    EXPECT_EQ(fx->dialSubMix->angle(), 90);
    EXPECT_EQ(fx->dialMinus1Oct->angle(), 0);
    // No countdown started, so the clicks staged nothing.
    EXPECT_FALSE(fx->Timer1->isActive());
    fx->Timer1Timer();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(fx->parameters.value(parSubMix), subMix);
    EXPECT_EQ(fx->parameters.value(parMinus1Oct), minus1);
}

TEST_F(FXsettingsTest, DraggingADialUpInTheWindowTurnsItClockwiseThroughTheThrottle)
{
    RotaryDial* dial = fx->dialClipWave;
    fx->show();
    const QPoint centre(dial->width() / 2, dial->height() / 2);
    QTest::mousePress(dial, Qt::LeftButton, {}, centre);
    EXPECT_EQ(dial->angle(), -135);
    // Half the travel upwards, in steps: from -135 over to the top.
    const int half = RotaryDial::DragPixelsForTravel / 2;
    // A move every 10 pixels up to half; the release lands on the last point.
    for (int y = 10; y <= half; y += 10) mouse(dial, QEvent::MouseMove, centre - QPoint(0, y));
    QTest::mouseRelease(dial, Qt::LeftButton, {}, centre - QPoint(0, half));
    EXPECT_EQ(dial->angle(), 90);
    EXPECT_TRUE(sent.empty()) << "the throttle holds the write";
    fx->Timer1Timer();
    // 90 degrees gives 0x003FC000, sent only when the countdown ends.
    EXPECT_EQ(sentHex(), QStringList{write(parWaveClip, 0x003FC000)});
    EXPECT_EQ(fx->parameters.value(parWaveClip), 0x003FC000u);
}

TEST_F(FXsettingsTest, ADialTurnedWithoutPauseReachesThePedalWithinItsFirstWindow)
{
    // On real time: a throttle that restarted its countdown on every move
    // (a debounce) would send nothing while the dial keeps turning.
    fx->show();
    QElapsedTimer clock;
    std::vector<qint64> writesAt;
    SetMessageSink([&](const QString&, bool) { writesAt.push_back(clock.elapsed()); });
    RotaryDial* dial = fx->dialDry;
    clock.start();
    qint64 lastMoveAt = 0;
    // The angles run from 20 to 120 degrees of travel; the last move comes about 250 ms after the
    // first.
    for (int step = 0; step < 6; ++step) {  // a move every 50 ms for 300 ms
        lastMoveAt = clock.elapsed();
        dial->setAngle(RotaryDial::angleOfTravel(20 * (step + 1)));
        QTest::qWait(50);
    }
    SetMessageSink(nullptr);
    ASSERT_FALSE(writesAt.empty()) << "nothing reached the pedal while the dial turned";
    // The first write must come before the last move, which a countdown that restarts on each move
    // would never manage.
    EXPECT_LT(writesAt.front(), lastMoveAt) << "a write must go out while the dial still turns";
    // Due 100 ms after the first move; the margin allows a busy machine.
    EXPECT_LE(writesAt.front(), 200);
}

namespace {

// Each dial's named change handler writes its own dial's parameter.
TEST_F(FXsettingsTest, EveryNamedDialHandlerWritesItsOwnParameter)
{
    // Each row pairs a handler with a member pointer to its dial and its parameter index;
    // std::invoke calls the handler directly, without going through a signal.
    const struct {
        const char* handler;
        void (TformFXsettings::*run)();
        RotaryDial* TformFXsettings::*dial;
        int k;
    } rows[] = {
        {"dialDryChange", &TformFXsettings::dialDryChange, &TformFXsettings::dialDry, parDry},
        {"dialMinus1OctChange", &TformFXsettings::dialMinus1OctChange, &TformFXsettings::dialMinus1Oct, parMinus1Oct},
        {"dialSubMixChange", &TformFXsettings::dialSubMixChange, &TformFXsettings::dialSubMix, parSubMix},
        {"dialMinus2OctChange", &TformFXsettings::dialMinus2OctChange, &TformFXsettings::dialMinus2Oct, parMinus2Oct},
        {"dialLPFChange", &TformFXsettings::dialLPFChange, &TformFXsettings::dialLowPass, parLowPass},
        {"dialHPFChange", &TformFXsettings::dialHPFChange, &TformFXsettings::dialHighPass, parHighPass},
        {"dialRangeChange", &TformFXsettings::dialRangeChange, &TformFXsettings::dialRange, parRange},
        {"dialDryHPFChange", &TformFXsettings::dialDryHPFChange, &TformFXsettings::dialDryHPF, parDryHPF},
        {"OnChange_dialInputLevel", &TformFXsettings::OnChange_dialInputLevel, &TformFXsettings::dialInputLevel,
         parInputLevel},
        {"dialClipWaveChange", &TformFXsettings::dialClipWaveChange, &TformFXsettings::dialClipWave, parWaveClip},
        {"dial1stHarmonicChange", &TformFXsettings::dial1stHarmonicChange, &TformFXsettings::dial1stHarmonic,
         par1stHarmonic},
        {"dialNoiseGateThresholdChange", &TformFXsettings::dialNoiseGateThresholdChange,
         &TformFXsettings::dialNoiseGateThreshold, parNoiseGateThreshold},
    };
    TformFXsettings* const window = fx;
    for (const auto& row : rows) {
        RotaryDial* dial = window->*row.dial;
        {
            // The blocker keeps the connected handler from reacting to setAngle, so only the
            // explicit call below acts.
            const QSignalBlocker quiet(dial);
            dial->setAngle(90);
        }
        // All values are zeroed. 90 degrees gives a nonzero value (0x003FC000), so the one nonzero
        // value afterwards must be the handler's own parameter.
        for (int k = 0; k < ParameterCount; ++k) fx->parameters.setValue(k, 0);
        std::invoke(row.run, window);
        for (int k = 0; k < ParameterCount; ++k)
            EXPECT_EQ(fx->parameters.value(k) != 0, k == row.k) << row.handler << " touched parameter " << k;
        // Flushes the staged write so its hex can be checked.
        fx->Timer1Timer();
        ASSERT_FALSE(sent.empty()) << row.handler;
        // The last message written must be this row's parameter at the value the handler stored.
        EXPECT_EQ(sentHex().last(), write(row.k, fx->parameters.value(row.k))) << row.handler;
    }
}


// Each assignment box's named handler sets its own flag.
TEST_F(FXsettingsTest, EveryNamedAssignmentHandlerSetsItsOwnFlag)
{
    const struct {
        const char* handler;
        void (TformFXsettings::*run)();
        int entry;
    } rows[] = {
        {"ControlUNOassignOnChange", &TformFXsettings::ControlUNOassignOnChange, assignCtrlI},
        {"ControlDUEassignOnChange", &TformFXsettings::ControlDUEassignOnChange, assignCtrlII},
        {"ControlTREassignOnChange", &TformFXsettings::ControlTREassignOnChange, assignCtrlIII},
        {"ControlQUATTROAssignOnChange", &TformFXsettings::ControlQUATTROAssignOnChange, assignCtrlIV},
        {"RemoteAssignOnChange", &TformFXsettings::RemoteAssignOnChange, assignRemote},
    };
    TformFXsettings* const window = fx;
    for (const auto& row : rows) {
        QComboBox* box = window->assignBox(row.entry);
        // Item 1, or the first later item without "Notes Cut", so no tuning is needed and the
        // handler cannot refuse it.
        int item = 1;  // an item that needs no tuning
        while (box->itemText(item).contains("Notes Cut")) ++item;
        {
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(item);
        }
        // Flags are cleared, so only the flag the handler sets can be true.
        editorState.AssignmentFlags.fill(false);
        std::invoke(row.run, window);
        for (int e = 0; e < AssignEntryCount; ++e)
            EXPECT_EQ(editorState.AssignmentFlags[size_t(e)], e == row.entry) << row.handler << " set flag " << e;
        {
            const QSignalBlocker quiet(box);
            // Item 0, "Not Assigned", must clear the entry's flag again.
            box->setCurrentIndex(0);
        }
        std::invoke(row.run, window);
        EXPECT_FALSE(editorState.AssignmentFlags[size_t(row.entry)]) << row.handler;
    }
}

}  // namespace
