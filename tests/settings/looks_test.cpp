#include "EditorFixture.h"

#include "app/main.h"
#include "console/PrintConsole.h"
#include "platform/Resources.h"
#include "settings/FunctionsUnit.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QTest>

namespace {
QString lookSheet(int n) { return QString::fromUtf8(platform::FindResource(QStringLiteral("STYLE_%1").arg(n)).value()); }

// The colour the window's background is painted with.
QColor windowBackground(QWidget* window)
{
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
        EXPECT_EQ(readFile(makerPath("style.txt")), c.content) << "the file is left as it was";
    }
}

TEST_F(LooksTest, StyleFileThatCannotBeWrittenIsReportedAndTheLookStillChanges)
{
    startEditor();
    QDir().mkpath(makerPath("style.txt"));  // a folder in the file's place
    dialogs.expectMessages();
    // Through the menu, as a user clicks it: the failure reaches the general report.
    QMenu* look = find<QMenu>("menuLook");
    look->popup({0, 0});
    QTest::mouseClick(look, Qt::LeftButton, {}, look->actionGeometry(windows->main->LookMenuItems[2]).center());
    EXPECT_EQ(CurrentLook(), 2);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Cannot write the settings file "));
}
