// Undo and redo of the player's edits against the in-process pedal: a drag
// is one step, a switch one, a box one, a loaded preset one; undo and redo
// write the values back exactly; a report, a link or an unlink forgets them.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "VirtualPedalFixture.h"
#include "app/main.h"
#include "editor/EffectEditor.h"
#include "editor/FXsettings.h"
#include "editor/NoteTrackingFilter.h"
#include "editor/PresetFile.h"
#include "pedal/PedalModel.h"
#include "protocol/MainState.h"
#include "upload/AlgorithmImage.h"

namespace {

// Each test calls link() itself, so SetUp only loads the built-in algorithm image. The image maps
// parameter indexes to pedal memory addresses. SetUp dereferences the load result, so that image
// must be present.
class UndoTest : public VirtualPedalFixture {
protected:
    void SetUp() override
    {
        VirtualPedalFixture::SetUp();
        image = *LoadBuiltInAlgorithmImage("Brontle_MK3_0015");
    }
    void link()
    {
        pedal->model().factoryReset(14, 15);
        // This word is written after the factory reset and before the editor starts, so the first
        // report carries it. The first test later checks that undo writes back this exact word,
        // not the value of the dial angle it lands on.
        pedal->model().state().parameterMemory[address(parDry)] = 0x00345678;
        startEditorRun();
        fx = windows->fxSettings.get();
        dialogs.expectMessages();
        click("menuScan");
        ASSERT_TRUE(mainState.DeviceLinked);
        ASSERT_TRUE(fx->isVisible());
    }
    // The optional address is dereferenced, so every parameter index used here must have an
    // address in the image.
    quint16 address(int k) const { return *image.parameterAddress(k); }
    quint32 pedalValue(int k)
    {
        const auto& memory = pedal->model().state().parameterMemory;
        const auto it = memory.find(address(k));
        // A parameter the pedal never stored reads as 0 instead of failing the lookup.
        return it == memory.end() ? 0 : it->second;
    }
    // Ctrl+key as the player presses it in the active window.
    void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // Both activations are needed so that the Ctrl shortcut reaches this window's undo stack
        // and not whichever window was active before.
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QTest::keyClick(window, key, modifiers);
    }
    void settle()
    {
        // The order matters. The timer flushes the editor's pending writes, the 50 ms on the
        // virtual clock lets them cross the wire, and hostAvailable makes the pedal take them.
        fx->Timer1Timer();
        timing.advanceMs(50);
        pedal->hostAvailable();
    }
    // A drag of `pixels` upwards, press to release.
    void drag(RotaryDial* dial, int pixels)
    {
        const QPoint centre(dial->width() / 2, dial->height() / 2);
        QTest::mousePress(dial, Qt::LeftButton, {}, centre);
        // A move is sent every 10 pixels up to `pixels`. A drag of 60 sends six moves; a drag
        // under 10 pixels sends none before the release.
        for (int y = 10; y <= pixels; y += 10) {
            QMouseEvent move(QEvent::MouseMove, centre - QPoint(0, y), dial->mapToGlobal(centre - QPoint(0, y)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(dial, &move);
        }
        QTest::mouseRelease(dial, Qt::LeftButton, {}, centre - QPoint(0, pixels));
    }
    // These three parameters tell each edit in these tests apart: the two dials and the wave
    // switch.
    struct Snapshot {
        quint32 dry, subMix, wave;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot pedalNow() { return {pedalValue(parDry), pedalValue(parSubMix), pedalValue(parWave)}; }

    AlgorithmImage image;
    TformFXsettings* fx = nullptr;
};

TEST_F(UndoTest, UndoAndRedoWalkThePedalBackAndForthExactly)
{
    link();
    settle();
    // states[i] is the pedal after i edits, so undo number i must bring back states[i - 1].
    QList<Snapshot> states{pedalNow()};
    EXPECT_EQ(states[0].dry, 0x00345678u);

    drag(fx->dialDry, 60);
    settle();
    states << pedalNow();
    drag(fx->dialSubMix, 40);
    settle();
    states << pedalNow();
    QTest::mouseClick(fx->swtWave, Qt::LeftButton);
    settle();
    states << pedalNow();
    ASSERT_EQ(fx->undoStack->count(), 3) << "a drag is one step, a switch one";
    ASSERT_NE(states[1], states[0]);
    ASSERT_NE(states[2], states[1]);
    ASSERT_NE(states[3], states[2]);

    for (int i = 3; i > 0; --i) {
        SCOPED_TRACE(i);
        press(fx, Qt::Key_Z, Qt::ControlModifier);
        settle();
        EXPECT_EQ(pedalNow(), states[i - 1]) << "the pedal holds the state before the edit";
    }
    EXPECT_EQ(pedalValue(parDry), 0x00345678u) << "the reported value itself, not its angle's";
    // Ctrl+Shift+Z and Ctrl+Y both redo, and each re-applies one step.
    press(fx, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(pedalNow(), states[1]);
    press(fx, Qt::Key_Y, Qt::ControlModifier);
    settle();
    EXPECT_EQ(pedalNow(), states[2]);
}

TEST_F(UndoTest, ALoadedPresetIsOneStep)
{
    link();
    settle();
    const quint32 dryBefore = pedalValue(parDry);
    PresetValues values{};
    // Starting from the editor's current values makes the preset differ from the pedal in exactly
    // the two words changed below.
    for (int k = 0; k < ParameterCount; ++k) values[size_t(k)] = fx->parameters.value(k);
    values[parDry] = 0x00123456;
    values[parSubMix] = 0x00654321;
    const QString file = environment.temp.filePath("undo.txt");
    writeFile(file, PresetFileBytes(PresetText(values)));
    dialogs.answerFile(file);
    click("menuLoadPreset");
    settle();
    ASSERT_EQ(pedalValue(parDry), 0x00123456u);
    // Loading a preset writes many values but counts as a single undo step.
    ASSERT_EQ(fx->undoStack->count(), 1);
    press(fx, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(pedalValue(parDry), dryBefore);
    press(fx, Qt::Key_Y, Qt::ControlModifier);
    settle();
    EXPECT_EQ(pedalValue(parSubMix), 0x00654321u);
}

TEST_F(UndoTest, AReportALinkAndAnUnlinkForgetTheEdits)
{
    link();
    // There is no settle here: the step is counted as soon as the drag ends, before anything
    // reaches the pedal.
    drag(fx->dialDry, 40);
    ASSERT_EQ(fx->undoStack->count(), 1);
    windows->main->btnRequestClick();
    EXPECT_EQ(fx->undoStack->count(), 0) << "after a report";
    drag(fx->dialDry, 40);
    ASSERT_EQ(fx->undoStack->count(), 1);
    click("menuDisconnect");
    EXPECT_EQ(fx->undoStack->count(), 0) << "after an unlink";

    TformNoteTrackingFilter* notes = windows->noteTrackingFilter.get();
    notes->show();
    QTest::mouseClick(notes->chkA2, Qt::LeftButton);
    ASSERT_TRUE(notes->chkA2->isChecked());
    // The Note Cut window has its own undo stack, separate from fx's, and the next link clears it
    // as well.
    press(notes, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(notes->chkA2->isChecked()) << "the Note Cut window undoes its own edits";
    click("menuScan");
    EXPECT_EQ(notes->undoStack->count(), 0) << "after a new link";
}

}  // namespace
