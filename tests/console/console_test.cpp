/*
 * Drives the console window through EditorFixture: ConsolePrint and ConsoleAppend add lines to a
 * log that is kept while the window is hidden or closed, and ConsoleLines() reads that log back.
 * Lines reach the Memo1 view only when queued events run, so each test calls processEvents before
 * it looks at the scroll bar. A print scrolls the view to the end while ConsoleAutoScroll
 * (CheckBox1) is on, an append never moves it, and Ctrl+Shift+P brings the console up from the
 * main or the FX settings window. The key rule itself is checked apart through IsConsoleHotkey.
 */
#include "EditorFixture.h"

#include "console/ConsoleHotkey.h"
#include "console/PrintConsole.h"
#include "editor/FXsettings.h"
#include "app/main.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

class ConsoleTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        startEditor();
    }
    QScrollBar* bar() { return formPrint->Memo1->verticalScrollBar(); }
    // Running the events lets the shown window lay out before its scroll bar is read.
    void showConsole()
    {
        formPrint->show();
        QCoreApplication::processEvents();
    }
    // Prints prefix0 up to prefix(n-1), then runs the events so the view holds them.
    void printLines(int n, const QString& prefix = "line ")
    {
        for (int i = 0; i < n; ++i)
            ConsolePrint(prefix + QString::number(i));
        QCoreApplication::processEvents();
    }
};

TEST_F(ConsoleTest, LinesLoggedWhileHiddenAreAllShownAtTheEndOnCtrlShiftP)
{
    // All 300 lines logged while the window was hidden must be in the view when the hotkey opens
    // it, scrolled to the end.
    printLines(300);
    EXPECT_FALSE(formPrint->isVisible());
    windows->main->show();
    QTest::keyClick(windows->main.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    ASSERT_TRUE(formPrint->isVisible());
    EXPECT_EQ(ConsoleLines().size(), 300);
    EXPECT_EQ(ConsoleLines().last(), "line 299");
    EXPECT_GT(bar()->maximum(), 0);
    EXPECT_EQ(bar()->value(), bar()->maximum());
}

TEST_F(ConsoleTest, HotkeyNeedsCtrlAndShiftAndWorksFromBothWindows)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        bool opens;
    };
    // Alt on top of Ctrl+Shift still opens the console; Ctrl or Shift alone, or another letter,
    // does not.
    const Case cases[] = {
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_P, true},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::Key_P, true},
        {Qt::ControlModifier, Qt::Key_P, false},
        {Qt::ShiftModifier, Qt::Key_P, false},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_O, false},
    };
    windows->main->show();
    windows->fxSettings->show();
    for (QWidget* window : {static_cast<QWidget*>(windows->main.get()), static_cast<QWidget*>(formFXsettings)}) {
        for (const Case& c : cases) {
            // Hiding before each key press makes every case open the console afresh.
            formPrint->hide();
            QTest::keyClick(window, c.key, c.modifiers);
            EXPECT_EQ(formPrint->isVisible(), c.opens)
                << window->objectName().toStdString() << " modifiers " << int(c.modifiers);
        }
    }
    // A focused child of the main window passes the key on too.
    formPrint->hide();
    QTest::keyClick(find<QListWidget>("lstEffects"), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(formPrint->isVisible());
}

TEST_F(ConsoleTest, HotkeyBringsBackAMinimisedConsole)
{
    windows->main->show();
    showConsole();
    // The hotkey must restore a minimised console, not just leave it shown minimised.
    formPrint->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(formPrint->isMinimized());
    QTest::keyClick(windows->main.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(formPrint->isVisible());
    EXPECT_FALSE(formPrint->isMinimized());
}

TEST_F(ConsoleTest, UncheckedScrollLeavesTheViewWhereTheUserPutIt)
{
    showConsole();
    printLines(200);
    ASSERT_EQ(bar()->value(), bar()->maximum());
    // Unchecking the box turns auto scroll off, so the view stays at 10 through 50 more lines;
    // checking it again moves nothing until the next print.
    QTest::mouseClick(formPrint->CheckBox1, Qt::LeftButton);
    EXPECT_FALSE(ConsoleAutoScroll);
    bar()->setValue(10);
    printLines(50, "more ");
    EXPECT_EQ(bar()->value(), 10);
    EXPECT_EQ(ConsoleLines().size(), 250);

    QTest::mouseClick(formPrint->CheckBox1, Qt::LeftButton);
    EXPECT_TRUE(ConsoleAutoScroll);
    EXPECT_EQ(bar()->value(), 10) << "checking the box alone does not scroll";
    ConsolePrint("next");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar()->value(), bar()->maximum());
}

TEST_F(ConsoleTest, ConsoleAppendNeverMovesTheView)
{
    showConsole();
    printLines(200);
    // With the view at the top, 100 appends still leave it there.
    bar()->setValue(0);
    for (int i = 0; i < 100; ++i)
        ConsoleAppend("appended");
    QCoreApplication::processEvents();  // the queued lines reach the view
    ASSERT_TRUE(formPrint->Memo1->toPlainText().endsWith("appended")) << "the lines are in the view";
    EXPECT_GT(bar()->maximum(), 0);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_EQ(ConsoleLines().last(), "appended");
}

// The log is handed to the view in bursts; a ConsoleAppend right after a
// ConsolePrint in the same burst must not scroll any further than the print.
TEST_F(ConsoleTest, AppendedLinesInTheSameBurstAsAPrintStayBelowTheView)
{
    showConsole();
    printLines(200);
    ConsolePrint("printed");
    QCoreApplication::processEvents();
    // The first round records where one print after 200 lines leaves the view; after a clear, the
    // same lines plus 100 appends in one burst must stop at that place, below the end.
    const int afterPrint = bar()->value();

    QTest::mouseClick(formPrint->btnClear, Qt::LeftButton);
    printLines(200);
    ConsolePrint("printed");
    for (int i = 0; i < 100; ++i)
        ConsoleAppend("appended");
    QCoreApplication::processEvents();
    // 200 lines, the print and 100 appends make 301.
    EXPECT_EQ(ConsoleLines().size(), 301);
    EXPECT_EQ(bar()->value(), afterPrint);
    EXPECT_LT(bar()->value(), bar()->maximum());
}

TEST_F(ConsoleTest, ClearThenPrintLeavesExactlyThatLine)
{
    printLines(20);
    QTest::mouseClick(formPrint->btnClear, Qt::LeftButton);
    EXPECT_TRUE(ConsoleLines().isEmpty());
    ConsolePrint("only");
    EXPECT_EQ(ConsoleLines(), QStringList{"only"});
    // Auto scroll is on after startEditor, and a clear leaves it so.
    EXPECT_TRUE(ConsoleAutoScroll) << "clear does not touch the scroll setting";
}

TEST_F(ConsoleTest, UpScrollsToTheTopAndTheNextPrintReturnsToTheEnd)
{
    showConsole();
    printLines(200);
    QTest::mouseClick(formPrint->btnScrollTop, Qt::LeftButton);
    EXPECT_EQ(bar()->value(), 0);
    // Scrolling to the top does not stop auto scroll, so the next print goes back to the end.
    ConsolePrint("back down");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar()->value(), bar()->maximum());
}

TEST_F(ConsoleTest, ClosingHidesTheConsoleAndKeepsItsLines)
{
    showConsole();
    printLines(5);
    formPrint->close();
    EXPECT_FALSE(formPrint->isVisible());
    EXPECT_EQ(ConsoleLines().size(), 5);
    // Lines printed while the console is hidden are still logged.
    ConsolePrint("while hidden");
    formPrint->show();
    EXPECT_EQ(ConsoleLines().size(), 6);
}

TEST_F(ConsoleTest, LinesAreKeptWholeAndEmptyLinesCount)
{
    // Lines are kept as given: no trimming, and an empty line counts.
    ConsolePrint("");
    ConsolePrint("  padded  ");
    EXPECT_EQ(ConsoleLines(), (QStringList{"", "  padded  "}));
}

// Replies from the pedal are logged as they came, carriage returns included;
// whatever line break a text holds, it stays one line of the log.
TEST_F(ConsoleTest, EveryKindOfLineBreakInsideALineKeepsItOneLine)
{
    // \r, \r\n, \n and the paragraph separator each become one line separator inside the line; a
    // trailing \r\n becomes one trailing separator.
    const QString texts[] = {"a\rb", "a\r\nb", "a\nb", QString("a") + QChar::ParagraphSeparator + "b",
                             "reply\r\n"};
    for (const QString& text : texts)
        ConsolePrint(text);
    // ConsoleAppend gets the same treatment: its trailing \r becomes a separator.
    ConsoleAppend("received Byte: \x79\r");
    const QStringList lines = ConsoleLines();
    ASSERT_EQ(lines.size(), 6) << lines.join('|').toStdString();
    const QString sep(QChar::LineSeparator);
    EXPECT_EQ(lines[0], "a" + sep + "b");
    EXPECT_EQ(lines[1], "a" + sep + "b");
    EXPECT_EQ(lines[2], "a" + sep + "b");
    EXPECT_EQ(lines[3], "a" + sep + "b");
    EXPECT_EQ(lines[4], "reply" + sep);
    EXPECT_EQ(lines[5], "received Byte: y" + sep);
    ConsolePrint("next");
    EXPECT_EQ(ConsoleLines().size(), 7);
}

TEST_F(ConsoleTest, ABurstOfLinesArrivesWholeAndInOrder)
{
    showConsole();
    ConsolePrint("first");
    // 16384 appends after one print: the log keeps order, so index 16384 holds "16383", since
    // index 0 is "first".
    for (int i = 0; i < 16384; ++i)
        ConsoleAppend(QString::number(i));
    // The \n inside this last print stays one line, and the print scrolls the view to the end
    // after the whole burst.
    ConsolePrint("with\na break inside");
    const QStringList lines = ConsoleLines();
    ASSERT_EQ(lines.size(), 16386);
    EXPECT_EQ(lines.first(), "first");
    EXPECT_EQ(lines[16384], "16383");
    EXPECT_EQ(lines.last(), QString("with") + QChar::LineSeparator + "a break inside");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar()->value(), bar()->maximum());
}

TEST(ConsoleHotkeyTest, KeyRule)
{
    // Meta on top of Ctrl+Shift is accepted, as Alt is in the window test.
    EXPECT_TRUE(IsConsoleHotkey(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(IsConsoleHotkey(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier));
    EXPECT_FALSE(IsConsoleHotkey(Qt::Key_P, Qt::ControlModifier));
    EXPECT_FALSE(IsConsoleHotkey(Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier));
}
