/*
 * Checks the editor as it stands right after start: which windows are visible, their captions and
 * sizes, which commands are usable while no device is linked, how EnableUSBobjects switches them,
 * the menu tree's order, and how the effect list answers keys and clicks. Every test builds the
 * editor through the fixture first, by startEditor or StartEditorRun, before it touches windows,
 * find, action or dialogs. EffectListTest's SetUp also refills the effect list with three known
 * items and shows the main window, so row numbers and click positions are fixed. Console output is
 * read back with ConsoleLines to check what a handler logged.
 */
#include "EditorFixture.h"

#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "editor/FXsettings.h"
#include "editor/NoteTrackingFilter.h"
#include "firmware/FirmwareUpgrade.h"
#include "update/NewVersionMsg.h"
#include "update/UpdateUpdaterUnit.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class StartupTest : public EditorFixture {};

TEST_F(StartupTest, OnlyTheMainWindowIsVisibleAfterStart)
{
    // The result goes into the fixture's windows member, so topWindows and the other fixture
    // helpers work on this run's windows.
    windows = StartEditorRun();  // as the program entry starts a run
    EXPECT_TRUE(windows->main->isVisible());
    for (QWidget* w : topWindows()) {
        if (w != windows->main.get()) {
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        }
    }
}

TEST_F(StartupTest, WindowsHaveTheirCaptionsAndSizes)
{
    startEditor();
    struct Row {
        QWidget* window;
        const char* caption;
        QSize size;
    };
    // The main window's row uses its central widget and a null caption, so only the client area is
    // compared with 356x228; the main and updater titles are checked on their own just below.
    const Row rows[] = {
        {windows->main->centralWidget(), nullptr, {356, 228}},
        {(windows->firmwareUpgrade.get()), "Firmware Upgrade", {196, 140}},
        {(windows->print.get()), "Debug Console", {508, 676}},
        {(windows->fxSettings.get()), "Form1", {440, 447}},
        {(windows->noteTrackingFilter.get()), "Note Cut", {222, 115}},
        {(windows->newVersionMsg.get()), "New Version", {268, 151}},
    };
    EXPECT_EQ(windows->main->windowTitle(), "Brontle Editor");
    EXPECT_EQ(windows->updateUpdater->windowTitle(), "UpdateUpdater");
    for (const Row& row : rows) {
        // A null caption means only the size is compared for that row.
        if (row.caption) {
            EXPECT_EQ(row.window->windowTitle(), row.caption);
        }
        EXPECT_EQ(row.window->size(), row.size) << row.window->objectName().toStdString();
    }
    // pixmap(32) asks the icon for a 32-pixel image; a null pixmap means the window has no icon
    // set.
    EXPECT_FALSE(windows->main->windowIcon().pixmap(32).isNull()) << "the program's icon";
    // The main window cannot be resized.
    EXPECT_EQ(windows->main->minimumSize(), windows->main->maximumSize());
}

TEST_F(StartupTest, OnlyTheUnlinkedCommandsAreUsableAfterStart)
{
    startEditor();
    // These need a linked device, so they start disabled; buttons, actions and whole submenus are
    // checked in separate groups because each is found by its own type.
    for (const char* name : {"btnRequest", "btnAssign", "btnSaveParameters", "btnUpload", "btnSetFootswitchMode",
                             "btnSetTuning"})
        EXPECT_FALSE(find<QPushButton>(name)->isEnabled()) << name;
    for (const char* name : {"menuLoadPreset", "menuSavePreset", "menuLoadAlgorithmFromFile", "menuDisconnect",
                             "menuUploadTuningsData", "menuEraseSettings", "menuAppVersion", "menuNewAppVersion",
                             "menuUpdateNow", "menuSerialNumber"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    for (const char* name : {"menuMIDI", "menuInstrumentRange", "menuBypassStatus", "menuRangeLimit"})
        EXPECT_FALSE(find<QMenu>(name)->isEnabled()) << name;

    // These work without a device, so they are usable from the start.
    for (const char* name : {"menuScan", "menuReportUSBErrors", "menuFirmwareUpgradeMode", "menuSupport",
                             "menuShowUpdateMsg"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    EXPECT_TRUE(find<QListWidget>("lstEffects")->isEnabled());
    EXPECT_TRUE(find<QMenu>("menuLook")->isEnabled());
    EXPECT_EQ(windows->main->LookMenuItems.size(), 7);

    // Hidden by design and never shown.
    for (const char* name : {"menuLoadIR", "menuConnect", "menuLiveEnable", "menuEnableAllParameters",
                             "menuStartFirmwareUpgrade", "menuQuickStart"})
        EXPECT_FALSE(action(name)->isVisible()) << name;
    // menuRangeLimit is a submenu, so its visibility in the parent menu is held by its menuAction,
    // not by the QMenu itself.
    EXPECT_FALSE(find<QMenu>("menuRangeLimit")->menuAction()->isVisible());

    EXPECT_EQ(find<QLabel>("lblDeviceName")->text(), "No device found");
    EXPECT_EQ(action("menuSerialNumber")->text(), "Device Serial: ");
    EXPECT_EQ(action("menuAppVersion")->text(), "Editor Version:  1.20");
    EXPECT_EQ(find<QLabel>("lblFirmwareVersion")->toolTip(),
              "Shows which firmware is currently installed on the pedal");
    // The required firmware number is fixed at 14 on start, and the editor starts neither linked
    // nor in upgrade mode.
    EXPECT_EQ(mainState.RequiredFirmwareVersion, 14);
    EXPECT_FALSE(mainState.FirmwareUpgradeMode);
    EXPECT_FALSE(mainState.DeviceLinked);
}

TEST_F(StartupTest, NothingIsLoggedDuringStartUp)
{
    startEditor();
    EXPECT_TRUE(ConsoleLines().isEmpty());
}

class EffectListTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        startEditor();
        list = find<QListWidget>("lstEffects");
        // Whatever startEditor put in the list is replaced, so rows 0 to 2 always hold these three
        // names.
        list->clear();
        list->addItems({"Brontle MK3 0013", "Brontle MK3 0014", "Brontle MK3 0015"});
        windows->main->show();
    }
    void pressKey(Qt::Key key) { QTest::keyClick(list, key); }
    QListWidget* list = nullptr;
};

TEST_F(EffectListTest, ArrowKeysMoveTheSelectionByOneAndStopAtTheEnds)
{
    struct Case {
        int start;
        Qt::Key key;
        int expected;
        const char* line;
    };
    // Up at row 0 and Down at row 2 leave the row where it is, yet the expected log line is the
    // same, so the key is logged even when the selection cannot move.
    const Case cases[] = {
        {0, Qt::Key_Up, 0, "arrow up pressed"},
        {2, Qt::Key_Down, 2, "arrow down pressed"},
        {1, Qt::Key_Up, 0, "arrow up pressed"},
        {1, Qt::Key_Down, 2, "arrow down pressed"},
    };
    for (const Case& c : cases) {
        list->setCurrentRow(c.start);
        // Both the log and the console are cleared before each key, so ConsoleLines afterwards
        // holds only the line from this press.
        ResetConsoleLog();
        formPrint->btnClearClick();
        pressKey(c.key);
        EXPECT_EQ(list->currentRow(), c.expected) << "from " << c.start;
        EXPECT_EQ(ConsoleLines(), QStringList{c.line});
    }
    EXPECT_FALSE(windows->fxSettings->isVisible()) << "moving by key does not open the effect";
}

// The handler looks at the key alone: held modifiers change nothing.
TEST_F(EffectListTest, ArrowKeysWithModifiersHeldMoveAndLogTheSame)
{
    // From row 1, Up reaches 0 and two Downs reach 2; the console must hold the three lines in
    // press order, exactly as with no modifier.
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ShiftModifier),
                                            Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        list->setCurrentRow(1);
        formPrint->btnClearClick();
        QTest::keyClick(list, Qt::Key_Up, modifiers);
        EXPECT_EQ(list->currentRow(), 0) << int(modifiers);
        QTest::keyClick(list, Qt::Key_Down, modifiers);
        QTest::keyClick(list, Qt::Key_Down, modifiers);
        EXPECT_EQ(list->currentRow(), 2) << int(modifiers);
        EXPECT_EQ(ConsoleLines(), (QStringList{"arrow up pressed", "arrow down pressed", "arrow down pressed"}));
    }
}

TEST_F(EffectListTest, ClickWhileUnlinkedOpensTheEffectWindowBesideTheMainWindowWithControlsDisabled)
{
    // Mouse events on a QListWidget go to its viewport, so the click is sent there at the centre
    // of item 2's rectangle.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    ASSERT_TRUE(windows->fxSettings->isVisible());
    const QRect frame = windows->main->frameGeometry();
    // The effect window's left edge sits at the main frame's left plus its width, one pixel past
    // the main frame's right edge: a main frame at x 20 with width 376 puts the effect window at x
    // 396, with the tops aligned.
    EXPECT_EQ(windows->fxSettings->frameGeometry().left(), frame.left() + frame.width());
    EXPECT_EQ(windows->fxSettings->frameGeometry().top(), frame.top());
    // Only direct children are checked; in Qt a disabled parent also disables every widget inside
    // it.
    for (QWidget* child : windows->fxSettings->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(child->isEnabled()) << child->objectName().toStdString();
}

TEST_F(EffectListTest, ClickWithAnOlderAlgorithmAsksForTheUploadAndKeepsOnlyUploadEnabled)
{
    // Version "14" is below the required 15. The commands are enabled and the effect window shown
    // beforehand, so the click is seen turning them off and hiding the window.
    mainState.DeviceLinked = true;
    mainState.DeviceAlgorithmVersion = "14";
    mainState.RequiredAlgorithmNumber = 15;
    windows->main->EnableUSBobjects(true);
    windows->fxSettings->show();
    // The report is caught by the scripted dialogs double instead of opening a real box.
    dialogs.expectMessages();

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());

    // The two lines of the message are joined by \r\n.
    EXPECT_EQ(dialogs.messages,
              QStringList{"Upload the latest version of Brontle MK3 algorithm:\r\nUpload Brontle MK3 0015"});
    EXPECT_FALSE(windows->fxSettings->isVisible());
    for (const char* name : {"btnRequest", "btnSaveParameters", "btnAssign", "btnSetFootswitchMode", "btnSetTuning"})
        EXPECT_FALSE(find<QPushButton>(name)->isEnabled()) << name;
    EXPECT_TRUE(find<QPushButton>("btnUpload")->isEnabled());
}

TEST_F(EffectListTest, ClickWithANonNumericAlgorithmIsReportedAndTheEditorGoesOn)
{
    mainState.DeviceLinked = true;
    // "1x" cannot be read as an integer, so the handler reports the failure and the effect window
    // stays hidden.
    mainState.DeviceAlgorithmVersion = "1x";
    dialogs.expectMessages();

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());

    EXPECT_EQ(dialogs.messages, QStringList{"'1x' is not a valid integer value"});
    EXPECT_FALSE(windows->fxSettings->isVisible());
    // The window still answers.
    pressKey(Qt::Key_Down);
    // The console was not cleared in this test, so only its last line is compared.
    EXPECT_EQ(ConsoleLines().last(), "arrow down pressed");
}

TEST_F(EffectListTest, LinkedWithACurrentAlgorithmOpensTheEffectWindowEnabled)
{
    mainState.DeviceLinked = true;
    mainState.DeviceAlgorithmVersion = "15";
    mainState.RequiredAlgorithmNumber = 15;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    EXPECT_TRUE(windows->fxSettings->isVisible());
}

TEST_F(StartupTest, EnableUSBobjectsSwitchesEveryLinkDependentCommand)
{
    startEditor();
    windows->main->EnableUSBobjects(true);
    for (const char* name : {"btnUpload", "btnSaveParameters", "btnAssign", "btnSetFootswitchMode", "btnSetTuning",
                             "btnRequest"})
        EXPECT_TRUE(find<QPushButton>(name)->isEnabled()) << name;
    for (const char* name : {"menuLoadPreset", "menuSavePreset", "menuLoadAlgorithmFromFile", "menuUploadTuningsData"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    for (const char* name : {"menuInstrumentRange", "menuBypassStatus", "menuMIDI", "menuRangeLimit"})
        EXPECT_TRUE(find<QMenu>(name)->isEnabled()) << name;

    windows->main->EnableUSBobjects(false);
    // The effect list was usable after start, yet EnableUSBobjects(false) disables it together
    // with the link commands.
    EXPECT_FALSE(find<QListWidget>("lstEffects")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("btnUpload")->isEnabled());
    EXPECT_FALSE(find<QMenu>("menuMIDI")->isEnabled());

    // EnableDeviceButtons switches a narrower set than EnableUSBobjects: btnRequest comes back on,
    // while btnUpload stays off.
    EnableDeviceButtons(true);
    EXPECT_TRUE(find<QPushButton>("btnRequest")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("btnUpload")->isEnabled()) << "upload is not one of the five";
}

TEST_F(StartupTest, ClosingTheMainWindowEndsTheRunWhileOtherWindowsAreOpen)
{
    startEditor();
    windows->main->show();
    formPrint->show();
    windows->fxSettings->show();
    // The close runs only once exec has started its event loop, since a zero-delay timer fires
    // from inside that loop.
    QTimer::singleShot(0, windows->main.get(), [this] { windows->main->close(); });
    // Should the run go on, this ends the loop with another code.
    QTimer::singleShot(2000, qApp, [] { QCoreApplication::exit(7); });
    // An exit code of 0 shows the main window's close ended the loop itself; the 7 from the
    // two-second timer would mean the run went on.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(windows->main->isVisible());
}

// The menu tree in its fixed order, by object name; "-" marks a hidden item.
TEST_F(StartupTest, MenuTreeIsInItsDesignedOrder)
{
    startEditor();
    auto names = [](const QList<QAction*>& actions) {
        QStringList list;
        for (QAction* a : actions) {
            // A submenu entry is named by its QMenu's object name, and a hidden entry gets a
            // leading "-", so a hidden menuLoadIR appears as "-menuLoadIR".
            const QString name = a->menu() ? a->menu()->objectName() : a->objectName();
            list << (a->isVisible() ? name : "-" + name);
        }
        return list;
    };
    EXPECT_EQ(names(windows->main->MenuBar1->actions()),
              (QStringList{"menuFile", "menuConnection", "menuSettings", "menuFirmwareUpgrade", "menuInfo"}));
    const struct {
        const char* menu;
        QStringList items;
    } menus[] = {
        {"menuFile", {"menuLoadPreset", "menuSavePreset", "-menuLoadIR", "menuLoadAlgorithmFromFile"}},
        {"menuConnection", {"menuScan", "-menuConnect", "menuDisconnect"}},
        {"menuSettings",
         {"-menuLiveEnable", "menuLook", "menuMIDI", "-menuEnableAllParameters", "menuUploadTuningsData",
          "menuReportUSBErrors", "menuInstrumentRange", "menuBypassStatus", "-menuRangeLimit"}},
        {"menuMIDI", {"menuMIDIchannel"}},
        {"menuInstrumentRange", {"menuStandard", "menuLow"}},
        {"menuBypassStatus", {"menuStoreBypassStatus", "menuDoNotStoreBypassStatus"}},
        {"menuRangeLimit", {"menuRangeLimitOFF", "menuRangeLimitON"}},
        {"menuFirmwareUpgrade", {"menuFirmwareUpgradeMode", "-menuStartFirmwareUpgrade", "menuEraseSettings"}},
        {"menuInfo",
         {"-menuQuickStart", "menuSupport", "menuAppVersion", "menuNewAppVersion", "menuUpdateNow",
          "menuShowUpdateMsg", "menuSerialNumber"}},
    };
    // Each submenu is found by name and its entries compared in order, so a missing, extra or
    // moved item fails for that menu.
    for (const auto& m : menus)
        EXPECT_EQ(names(find<QMenu>(m.menu)->actions()), m.items) << m.menu;
    // Check items and their design marks.
    for (const char* name : {"menuLiveEnable", "menuReportUSBErrors", "menuStoreBypassStatus",
                             "menuDoNotStoreBypassStatus", "menuShowUpdateMsg"})
        EXPECT_TRUE(action(name)->isCheckable()) << name;
    // The two bypass items start with the do-not-store choice checked and the store choice
    // unchecked.
    EXPECT_TRUE(action("menuDoNotStoreBypassStatus")->isChecked());
    EXPECT_FALSE(action("menuStoreBypassStatus")->isChecked());
}
