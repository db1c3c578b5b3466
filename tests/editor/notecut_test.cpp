// The Note Cut window: at most two notes, and the note-filter message.
#include "LiveEditingFixture.h"
#include "console/PrintConsole.h"
#include "editor/NoteTrackingFilter.h"

// Fixture for the Note Cut window; window() borrows the window from the fixture's windows object
// through get() and does not take ownership.
class NoteCutTest : public LiveEditingFixture {
protected:
    TformNoteTrackingFilter* window() { return windows->noteTrackingFilter.get(); }
};

TEST_F(NoteCutTest, BoxesInTheirPlaces)
{
    auto* w = window();
    EXPECT_EQ(w->windowTitle(), "Note Cut");
    EXPECT_EQ(w->size(), QSize(222, 115));
    EXPECT_EQ(find<QCheckBox>("chkAdiesis2")->text(), "A#2");
    EXPECT_EQ(find<QCheckBox>("chkAdiesis2")->pos(), QPoint(8, 26));
    EXPECT_EQ(find<QCheckBox>("chkE3")->pos(), QPoint(65, 62));
    EXPECT_EQ(find<QPushButton>("btnSave")->pos(), QPoint(16, 85));
    EXPECT_EQ(find<QPushButton>("btnGet")->pos(), QPoint(128, 85));
}

TEST_F(NoteCutTest, TwoNotesDisableTheOthersAndUncheckingEnablesThem)
{
    auto* w = window();
    // click() toggles each box and runs its connected handler, so NoteCutCount follows the clicks.
    w->chkD3->click();
    w->chkA2->click();
    EXPECT_EQ(w->NoteCutCount, 2);
    // With two notes checked, only those two stay enabled; every other box is disabled, so a third
    // note cannot be picked.
    for (QCheckBox* box : w->noteBoxes)
        EXPECT_EQ(box->isEnabled(), box == w->chkD3 || box == w->chkA2) << box->text().toStdString();
    // Dropping back to one note lifts the limit, and every box is enabled again.
    w->chkD3->click();
    EXPECT_EQ(w->NoteCutCount, 1);
    for (QCheckBox* box : w->noteBoxes) EXPECT_TRUE(box->isEnabled()) << box->text().toStdString();
}

TEST_F(NoteCutTest, SaveSendsTheCheckedNotesInTheFixedOrder)
{
    auto* w = window();
    // C3 is checked before A#2, yet A#2's byte 01 is sent ahead of C3's 03: the order of the two
    // bytes is fixed and does not follow the order of the clicks.
    w->chkC3->click();
    w->chkAdiesis2->click();
    w->btnSaveClick();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].hex, "090103");
    // The send is marked to purge first, and the fixture's timing records a sleep of 100.
    EXPECT_TRUE(sent[0].purgeFirst);
    EXPECT_TRUE(timing.sleeps.contains(100));
    EXPECT_TRUE(ConsoleLines().contains("byte 1: 01"));
    EXPECT_TRUE(ConsoleLines().contains("byte 2: 03"));
    EXPECT_TRUE(ConsoleLines().contains("Set note filters: 090103"));
    // Unchecking both leaves no note, so both byte slots go out as FF.
    w->chkC3->click();
    w->chkAdiesis2->click();
    w->btnSaveClick();
    EXPECT_EQ(sent.back().hex, "09FFFF");
    // A single note takes the first slot, and FF fills the second.
    w->chkE3->click();
    w->btnSaveClick();
    EXPECT_EQ(sent.back().hex, "0907FF");
}

// Each box's named handler counts its own box: two boxes checked quietly and
// passed through their handlers disable exactly the other six.
TEST_F(NoteCutTest, EveryNamedHandlerCountsItsOwnBox)
{
    auto* w = window();
    // Each box is paired with the handler named after it, and the handlers are called through
    // member pointers below.
    const QList<QPair<QCheckBox*, void (TformNoteTrackingFilter::*)()>> rows = {
        {w->chkA2, &TformNoteTrackingFilter::chkA2Change},
        {w->chkAdiesis2, &TformNoteTrackingFilter::chkAdiesis2Change},
        {w->chkB2, &TformNoteTrackingFilter::chkB2Change},
        {w->chkC3, &TformNoteTrackingFilter::chkC3Change},
        {w->chkCdiesis3, &TformNoteTrackingFilter::chkCdiesis3Change},
        {w->chkD3, &TformNoteTrackingFilter::chkD3Change},
        {w->chkDdiesis3, &TformNoteTrackingFilter::chkDdiesis3Change},
        {w->chkE3, &TformNoteTrackingFilter::chkE3Change},
    };
    for (int i = 0; i < rows.size(); ++i) {
        const auto& first = rows[i];
        // Adding 3 modulo 8 pairs each box with the box three rows further on and wraps at the
        // end, so i = 6 pairs D#3 with A#2. Because 3 is not a multiple of 8, the pair is never
        // one box twice, and each box is tested once as first and once as second.
        const auto& second = rows[(i + 3) % rows.size()];
        for (const auto& [box, handler] : {first, second}) {
            // Signals are blocked so setChecked cannot fire the connected handler. Only the
            // explicit call counts, so a handler that read the wrong box would leave a wrong count
            // or a wrong set of enabled boxes.
            const QSignalBlocker quiet(box);
            box->setChecked(true);
            (w->*handler)();
        }
        EXPECT_EQ(w->NoteCutCount, 2) << i;
        for (QCheckBox* box : w->noteBoxes)
            EXPECT_EQ(box->isEnabled(), box == first.first || box == second.first) << box->text().toStdString();
        // Unchecking both through their handlers brings the count back to zero, so the next pair
        // starts from the same state.
        for (const auto& [box, handler] : {first, second}) {
            const QSignalBlocker quiet(box);
            box->setChecked(false);
            (w->*handler)();
        }
        EXPECT_EQ(w->NoteCutCount, 0);
    }
}
