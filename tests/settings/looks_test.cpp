/*
 * Checks the eight style-sheet looks and how a choice of look is stored. The sheets are resources
 * STYLE_0 to STYLE_7; start-up applies the number read from style.txt in the maker folder, falling
 * back to look 0, and a pick from the menu applies the sheet to the whole application and rewrites
 * that file. Rendering checks build a ControlSheet, grab it before and after a change and count
 * pixels whose colour moved past a threshold, for every look in turn.
 */
#include "EditorFixture.h"

#include "app/main.h"
#include "editor/OnOffSwitch.h"
#include "editor/RotaryDial.h"
#include "console/PrintConsole.h"
#include "platform/Resources.h"
#include "settings/FunctionsUnit.h"
#include "settings/Looks.h"
#include "test_paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QSet>
#include <QTest>

namespace {
// Reads the sheet of look n straight from the STYLE_n resource, to compare with what the
// application has applied.
QString lookSheet(int n) { return QString::fromUtf8(platform::FindResource(QStringLiteral("STYLE_%1").arg(n)).value()); }

// The colour the window's background is painted with.
QColor windowBackground(QWidget* window)
{
    // Polishing first makes the current sheet take effect before the grab; the pixel three in from
    // the bottom-right corner stands for the background.
    window->ensurePolished();
    const QImage image = window->grab().toImage();
    return image.pixelColor(image.width() - 3, image.height() - 3);
}
}  // namespace

class LooksTest : public EditorFixture {};

TEST_F(LooksTest, EightDistinctLooksStyleEveryKindOfControl)
{
    QSet<QString> sheets;
    for (int n = 0; n < 8; ++n) {
        // Looks 0 to 7 must exist, each sheet must name a selector for every control kind listed,
        // and the set of sheets proves all eight differ; look 8 must not exist.
        ASSERT_TRUE(platform::ResourceExists(LookResourceName(n))) << n;
        EXPECT_TRUE(platform::ResourceExists(QStringLiteral("style_%1").arg(n))) << "lookup ignores case";
        const QString sheet = lookSheet(n);
        for (const char* selector : {"QWidget", "QPushButton", "QLabel", "QListWidget", "QMenuBar", "QMenu",
                                     "QCheckBox", "QRadioButton", "QComboBox", "QLineEdit", "QPlainTextEdit",
                                     "QGroupBox", "QProgressBar", "QToolTip"})
            EXPECT_TRUE(sheet.contains(selector)) << "look " << n << " lacks " << selector;
        sheets.insert(sheet);
    }
    EXPECT_EQ(sheets.size(), 8);
    EXPECT_FALSE(platform::ResourceExists(LookResourceName(8)));
}

TEST_F(LooksTest, FirstStartAppliesLookZeroWithoutCreatingTheFile)
{
    startEditor();
    // With no style.txt, look 0 is applied and start-up does not create the file.
    EXPECT_EQ(CurrentLook(), 0);
    EXPECT_EQ(qApp->styleSheet(), lookSheet(0));
    EXPECT_FALSE(QFileInfo::exists(makerPath("style.txt")));
}

TEST_F(LooksTest, PickedLookShowsAtOnceInEveryWindowAndIsStoredForTheNextStart)
{
    startEditor();
    windows->main->show();
    formPrint->show();
    const QColor mainBefore = windowBackground(windows->main.get());
    const QColor consoleBefore = windowBackground(formPrint);

    // Picking look 3 applies its sheet, stores "3" and repaints both open windows; resetting
    // windows and program state then simulates the next start, which reads the stored choice back.
    windows->main->LookMenuItems[3]->trigger();

    EXPECT_EQ(qApp->styleSheet(), lookSheet(3));
    EXPECT_EQ(readFile(makerPath("style.txt")), QByteArray("3"));
    EXPECT_NE(windowBackground(windows->main.get()), mainBefore);
    EXPECT_NE(windowBackground(formPrint), consoleBefore);

    windows.reset();
    resetProgramState();
    startEditor();
    EXPECT_EQ(CurrentLook(), 3);
    EXPECT_EQ(qApp->styleSheet(), lookSheet(3));
}

TEST_F(LooksTest, BackAndForthBetweenLooksTakesEffectEachTime)
{
    startEditor();
    // Going back to an earlier look, or to look 0, applies its sheet again each time, and the file
    // holds the last pick.
    for (int n : {1, 2, 1, 0, 6}) {
        windows->main->LookMenuItems[n]->trigger();
        EXPECT_EQ(CurrentLook(), n);
        EXPECT_EQ(qApp->styleSheet(), lookSheet(n));
    }
    EXPECT_EQ(readFile(makerPath("style.txt")), QByteArray("6"));
}

TEST_F(LooksTest, StoredChoiceDecidesTheLookAtStart)
{
    struct Case {
        QByteArray content;
        int look;
    };
    // The content is read as a decimal number with an optional plus sign and leading zeros;
    // anything outside 0 to 7, not a number, with trailing characters such as CR LF, or empty
    // falls back to look 0.
    const Case cases[] = {
        {"7", 7},       // only reachable through the file
        {"5", 5},
        {"03", 3},      // a decimal number, written by hand
        {"+4", 4},
        {"8", 0},       // no such look
        {"-1", 0},
        {"abc", 0},     // not a number
        {"3\r\n", 0},   // hand-edited with a line end
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        windows.reset();
        resetProgramState();
        writeFile(makerPath("style.txt"), c.content);
        startEditor();
        EXPECT_EQ(CurrentLook(), c.look);
        EXPECT_EQ(qApp->styleSheet(), lookSheet(c.look));
        // Reading the file never rewrites it, even when its content was rejected.
        EXPECT_EQ(readFile(makerPath("style.txt")), c.content) << "the file is left as it was";
    }
}

TEST_F(LooksTest, StyleFileThatCannotBeWrittenIsReportedAndTheLookStillChanges)
{
    startEditor();
    // A folder at the file's path makes the write fail; the look still changes to 2 and exactly
    // one message, starting with the write-failure text, is shown.
    QDir().mkpath(makerPath("style.txt"));  // a folder in the file's place
    dialogs.expectMessages();
    // Through the menu, as a user clicks it: the failure reaches the general report.
    QMenu* look = find<QMenu>("menuLook");
    // The menu is opened and clicked with the mouse at the centre of item 2, so the click takes
    // the same path as a user's.
    look->popup({0, 0});
    QTest::mouseClick(look, Qt::LeftButton, {}, look->actionGeometry(windows->main->LookMenuItems[2]).center());
    EXPECT_EQ(CurrentLook(), 2);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Cannot write the settings file "));
}

namespace {

int colourDistance(QColor a, QColor b)
{
    // Sum of the absolute red, green and blue differences, from 0 for equal colours to 765 for
    // black against white.
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// Pixels of `area` in the two images that differ clearly.
int differingPixels(const QImage& a, const QImage& b, QRect area)
{
    int count = 0;
    // Both bounds of area are inclusive, as QRect's bottom() and right() are; a pixel counts when
    // its colour moved by more than 60.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (colourDistance(a.pixelColor(x, y), b.pixelColor(x, y)) > 60) ++count;
    return count;
}

// One control of every kind the windows use, in a window of its own.
struct ControlSheet {
    // window must stay the first member: the controls below are created with it as parent in
    // declaration order, and destroying it last deletes them.
    QWidget window;
    QCheckBox* check = new QCheckBox("High Notes Cut", &window);
    QRadioButton* radio = new QRadioButton("Bypass", &window);
    QComboBox* combo = new QComboBox(&window);
    QPushButton* button = new QPushButton("Request", &window);
    QLineEdit* edit = new QLineEdit("11", &window);
    QListWidget* list = new QListWidget(&window);
    QPlainTextEdit* text = new QPlainTextEdit("log", &window);
    OnOffSwitch* swt = new OnOffSwitch(&window);
    RotaryDial* dial = new RotaryDial(&window);
    QPushButton* elsewhere = new QPushButton("Other", &window);  // takes the focus away

    ControlSheet()
    {
        window.setFixedSize(300, 330);
        check->setGeometry(10, 10, 140, 20);
        radio->setGeometry(10, 40, 140, 20);
        combo->setGeometry(10, 70, 120, 22);
        combo->addItems({"Not Assigned", "Dominant Notes Cut"});
        button->setGeometry(10, 100, 80, 24);
        edit->setGeometry(10, 130, 80, 22);
        list->setGeometry(10, 160, 140, 50);
        list->addItems({"Brontle MK3 0015"});
        text->setGeometry(160, 10, 130, 60);
        swt->setGeometry(160, 80, 52, 22);
        dial->setGeometry(160, 110, 40, 40);
        elsewhere->setGeometry(160, 280, 80, 24);
        // StrongFocus lets every control, the switch and the dial included, take focus by Tab and
        // by setFocus.
        for (QWidget* w : window.findChildren<QWidget*>()) w->setFocusPolicy(Qt::StrongFocus);
    }
    QImage shot()
    {
        // Pending events are processed first, so the grab shows the state just set.
        QCoreApplication::processEvents();
        return window.grab().toImage();
    }
};

}  // namespace

TEST_F(LooksTest, EveryLookShowsTheCheckStateWithATick)
{
    startEditor();
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE("look " + std::to_string(n));
        // Each look is applied directly by its resource name, and applying it must succeed.
        ASSERT_TRUE(ApplyLook(LookResourceName(n)));
        ControlSheet sheet;
        sheet.window.show();
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(sheet.check),
                                        static_cast<QAbstractButton*>(sheet.radio),
                                        static_cast<QAbstractButton*>(sheet.swt)}) {
            button->setChecked(false);
            const QImage off = sheet.shot();
            button->setChecked(true);
            const QImage on = sheet.shot();
            // Checking the box, the radio button and the switch must change more than 8 pixels
            // within the control's own rectangle.
            EXPECT_GT(differingPixels(off, on, button->geometry()), 8) << button->metaObject()->className();
        }
        // A check item of a menu ("Report USB Errors", the instrument range).
        QMenu menu;
        QAction* item = menu.addAction("Report USB Errors");
        item->setCheckable(true);
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
        // The menu is grabbed without being shown; only the item's rectangle is compared.
        const QImage itemOff = menu.grab().toImage();
        item->setChecked(true);
        const QImage itemOn = menu.grab().toImage();
        EXPECT_GT(differingPixels(itemOff, itemOn, menu.actionGeometry(item)), 8) << "menu check item";
        // A checked box carries a mark of its own, not only a fill: inside
        // its indicator there is a colour far from the fill around it.
        QStyleOptionButton option;
        option.initFrom(sheet.check);
        // The style gives the indicator rectangle in the check box's coordinates, and the box
        // position moves it into the window's.
        const QRect indicator = sheet.check->style()
                                    ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, sheet.check)
                                    .translated(sheet.check->pos());
        // At least 9 pixels wide, so the 2-pixel inset still leaves a square of 5 or more pixels
        // to scan.
        ASSERT_GE(indicator.width(), 9);
        const QImage on = sheet.shot();
        const QRect inside = indicator.adjusted(2, 2, -2, -2);
        // The top-left pixel of the inset is taken as the fill; more than 4 pixels over 200 away
        // from it count as a drawn mark.
        const QColor fill = on.pixelColor(inside.topLeft());
        int mark = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (colourDistance(on.pixelColor(x, y), fill) > 200) ++mark;
        EXPECT_GT(mark, 4) << "a ticked box shows a tick";
    }
}

TEST_F(LooksTest, EveryLookShowsWhichControlHasTheKeyboardFocus)
{
    startEditor();
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE("look " + std::to_string(n));
        ASSERT_TRUE(ApplyLook(LookResourceName(n)));
        ControlSheet sheet;
        sheet.check->setChecked(true);  // the focus must show on a ticked box too
        sheet.window.show();
        // hasFocus below is true only in the active window, so the window is activated and waited
        // for first.
        sheet.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet.window));
        for (QWidget* control : std::initializer_list<QWidget*>{sheet.check, sheet.radio, sheet.combo, sheet.button,
                                                                sheet.edit, sheet.list, sheet.text, sheet.swt,
                                                                sheet.dial}) {
            // Focus is moved to elsewhere before each shot, so the unfocused grab never shows
            // focus on the control just tested.
            sheet.elsewhere->setFocus(Qt::TabFocusReason);
            const QImage unfocused = sheet.shot();
            control->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(control->hasFocus());
            const QImage focused = sheet.shot();
            EXPECT_GT(differingPixels(unfocused, focused, control->geometry()), 8)
                << control->metaObject()->className();
            // Shots of the combo box and the check box under each look are saved for inspection;
            // whether the save works is not checked.
            if (control == sheet.combo || control == sheet.check)
                focused.save(QStringLiteral(BRONTLE_BINARY_DIR "/screenshots/focus_look%1_%2.png")
                                 .arg(n)
                                 .arg(control->metaObject()->className()));
        }
    }
}
