// The main window's Assign, Set Footswitch Mode and Set Tuning buttons.
#include "LiveEditingFixture.h"
#include "console/PrintConsole.h"

class MainCommandsTest : public LiveEditingFixture {
protected:
    void SetUp() override
    {
        LiveEditingFixture::SetUp();
        main->EnableUSBobjects(true);
        // Gives Input Level the address 0x000B, which is the 000B the Assign test expects right
        // after the five flag bytes.
        fx->parameters.setAddress(parInputLevel, 0x000B);
    }
};

TEST_F(MainCommandsTest, AssignAsksFirstAndNoSendsNothing)
{
    fx->cmbAssignCtrlUNO->setCurrentIndex(1);  // Input Level
    fx->cmbAssignRemote->setCurrentIndex(2);   // Preset
    dialogs.answerNo();
    clickButton("btnAssign");
    EXPECT_EQ(dialogs.questions, QStringList{"Upload Assignments?"});
    EXPECT_TRUE(sent.empty());
    dialogs.answerYes();
    clickButton("btnAssign");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].hex,
              "04010000000100"
              "0BFFFFFFFFFFFFFFFD");
    // The fake timing records each sleep, so the 100 ms pause after the send shows up here.
    EXPECT_TRUE(timing.sleeps.contains(100));
    EXPECT_TRUE(main->btnAssign->isEnabled()) << "enabled again after the pause";
    EXPECT_TRUE(
        ConsoleLines().contains("assign message: 04010000000100"
                                "0BFFFFFFFFFFFFFFFD"));
}

TEST_F(MainCommandsTest, FootswitchModeIsSentWithoutAsking)
{
    fx->chkChangePresetShortPress->click();
    fx->chkBypassLongPress->click();
    clickButton("btnSetFootswitchMode");
    ASSERT_EQ(sent.size(), 1u);
    // Both boxes start unchecked, so one click each gives short-press Change Preset 01 and
    // long-press Bypass 01 after command 08.
    EXPECT_EQ(sent[0].hex, "080101");
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_TRUE(ConsoleLines().contains("080101"));
}

TEST_F(MainCommandsTest, TuningMessageAsksAndPurgesFirst)
{
    const struct {
        int tuning, semitone;
        const char* expected;
    } cases[] = {{1, 4, "0901FF"}, {8, 8, "090803"}, {0, 5, "090000"}};
    for (const auto& c : cases) {
        sent.clear();
        fx->cmbGuitarTuning->setCurrentIndex(c.tuning);
        fx->cmbSemitonesVariation->setCurrentIndex(c.semitone);
        dialogs.answerYes();
        clickButton("btnSetTuning");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].hex, c.expected);
        EXPECT_TRUE(sent[0].purgeFirst);
        EXPECT_TRUE(ConsoleLines().contains(QString("Tuning Message: ") + c.expected));
    }
    sent.clear();
    dialogs.answerNo();
    clickButton("btnSetTuning");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(dialogs.questions.last(), "Set new tuning?");
}
