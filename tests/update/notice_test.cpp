// The Info menu's items and the new-version notice window.
#include "EditorFixture.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "settings/FunctionsUnit.h"
#include "settings/Looks.h"
#include "test_paths.h"
#include "update/NewVersionMsg.h"
#include "update/VersionCheck.h"

#include <QDir>
#include <QSet>
#include <QTest>

namespace {
// The start-up notice setting that these tests read back, compared as the text YES or NO.
const char* PreferenceFile = "ShowMessageVersionAtStartup.txt";
}

class NoticeTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // The base is only used to build the addresses these tests compare.
        qputenv("BRONTLE_UPDATE_SERVER", "https://updates.example.org");
    }
    // These tests never ask the server, so the web check is kept from running.
    void start()
    {
        startEditor();
        windows->main->TimerCheckWebVersion->stop();
    }
};

TEST_F(NoticeTest, EditorVersionItemAndTheInfoMenusOwnClick)
{
    start();
    // The item is a disabled label that shows the running version after two spaces.
    EXPECT_EQ(action("menuAppVersion")->text(), "Editor Version:  1.20");
    EXPECT_FALSE(action("menuAppVersion")->isEnabled());
    EXPECT_EQ(currentAppVersion, "1.20");
    // A click on "Info" in the menu bar opens the menu and logs once.
    windows->main->show();
    QMenuBar* bar = windows->main->MenuBar1;
    // The window is shown first so the bar has a geometry for the Info item, and the assertion
    // stops the test rather than clicking at nowhere.
    const QRect item = bar->actionGeometry(windows->main->menuInfo->menuAction());
    ASSERT_FALSE(item.isEmpty());
    QTest::mouseClick(bar, Qt::LeftButton, {}, item.center());
    EXPECT_TRUE(windows->main->menuInfo->isVisible());
    windows->main->menuInfo->close();
    // The one click logs the version exactly once, and triggering the menu's action directly logs
    // a second line.
    EXPECT_EQ(ConsoleLines().filter("current app version").join('|'), "current app version: 1.20");
    windows->main->menuInfo->menuAction()->trigger();
    EXPECT_EQ(ConsoleLines().filter("current app version").size(), 2);
}

TEST_F(NoticeTest, SupportAndWhatsNewOpenTheServersPagesInTheBrowser)
{
    start();
    click("menuSupport");
    windows->newVersionMsg->show();
    clickButton("btnSeeWhatsNew");
    // Each page is the server base with its own path, listed in the order the two controls were
    // used.
    EXPECT_EQ(environment.openedUrls, (QStringList{"https://updates.example.org/contact-us/",
                                                   "https://updates.example.org/download/update/whatsnew.html"}));
    EXPECT_TRUE(windows->newVersionMsg->isVisible()) << "the notice stays open";
}

TEST_F(NoticeTest, TheNoticeWindowShowsBothVersions)
{
    start();
    // Set before show, because the labels keep their designer placeholders until the window is
    // shown and fill in on show.
    newAppVersion = "1.21";
    auto* notice = windows->newVersionMsg.get();
    EXPECT_EQ(notice->windowTitle(), "New Version");
    // The notice keeps a fixed 268 by 151 size even before it is shown.
    EXPECT_EQ(notice->size(), QSize(268, 151));
    EXPECT_EQ(notice->Label1->text(), "Label1");
    EXPECT_EQ(notice->Label2->text(), "Label2");
    notice->show();
    // Showing also places the window at a fixed position.
    EXPECT_EQ(notice->pos(), QPoint(81, 318));
    EXPECT_EQ(notice->Label1->text(), "A new version of the Brontle Editor is available");
    EXPECT_TRUE(notice->Label1->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(notice->Label2->text(), "Your version: 1.20     New version: 1.21");
    EXPECT_EQ(notice->btnLaunchUpdate->text(), "Update Now");
    EXPECT_EQ(notice->btnSeeWhatsNew->text(), "What's New?");
    EXPECT_EQ(notice->CheckBox1->text(), "Don't Show This Message Again");
    EXPECT_FALSE(notice->CheckBox1->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{notice->Label1, notice->Label2, notice->CheckBox1,
                                                      notice->btnLaunchUpdate, notice->btnSeeWhatsNew})
        EXPECT_TRUE(notice->rect().contains(w->geometry())) << w->objectName().toStdString();

    // Rendered under every look for a person to look at.
    const QString folder = QStringLiteral(BRONTLE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    // Looks 0 to 7 are each applied, and events are processed so the new style reaches the notice
    // before anything is measured.
    for (int look = 0; look < 8; ++look) {
        ASSERT_TRUE(ApplyLook(LookResourceName(look)));
        QCoreApplication::processEvents();
        // Both lines fit whole, whatever the look.
        for (QLabel* label : {notice->Label1, notice->Label2})
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << label->objectName().toStdString() << " look " << look;
        // Every second pixel in each direction is sampled, and more than four distinct colours
        // means the grab is not blank or nearly flat.
        const QImage image = notice->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 4) << "look " << look;
        image.save(QStringLiteral("%1/new_version_notice_look%2.png").arg(folder).arg(look));
    }
}

TEST_F(NoticeTest, DontShowThisMessageAgainWritesNoOnlyWhenChecked)
{
    start();
    // A fresh start leaves YES in the file.
    ASSERT_EQ(readFile(settingsPath(PreferenceFile)), "YES");
    auto* box = windows->newVersionMsg->CheckBox1;
    windows->newVersionMsg->show();
    // Checking the box writes NO at once, and unchecking leaves NO in place, so the file records
    // only a check.
    box->click();
    EXPECT_EQ(readFile(settingsPath(PreferenceFile)), "NO");
    box->click();  // unchecking writes nothing
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(readFile(settingsPath(PreferenceFile)), "NO");
    // The run's notice flag and the menu mark stay as they were.
    EXPECT_TRUE(ShowMessageVersionAtStartup);
    EXPECT_TRUE(action("menuShowUpdateMsg")->isChecked());
}

TEST_F(NoticeTest, ShowUpdateMessageWritesItsMarkForTheNextStart)
{
    start();
    ASSERT_TRUE(action("menuShowUpdateMsg")->isChecked());
    // The menu item toggles its mark and writes NO, then YES, for the next start, while
    // ShowMessageVersionAtStartup for this run stays true throughout.
    click("menuShowUpdateMsg");
    EXPECT_FALSE(action("menuShowUpdateMsg")->isChecked());
    EXPECT_EQ(readFile(settingsPath(PreferenceFile)), "NO");
    click("menuShowUpdateMsg");
    EXPECT_TRUE(action("menuShowUpdateMsg")->isChecked());
    EXPECT_EQ(readFile(settingsPath(PreferenceFile)), "YES");
    EXPECT_TRUE(ShowMessageVersionAtStartup);
}

TEST_F(NoticeTest, AMissingPreferenceFileIsNeitherWrittenNorReported)
{
    start();
    // With the file gone, neither the menu toggle nor the check box recreates it, and no message
    // box reports its absence.
    ASSERT_TRUE(QFile::remove(settingsPath(PreferenceFile)));
    click("menuShowUpdateMsg");
    EXPECT_FALSE(action("menuShowUpdateMsg")->isChecked()) << "the mark toggles all the same";
    windows->newVersionMsg->show();
    windows->newVersionMsg->CheckBox1->click();
    EXPECT_FALSE(QFile::exists(settingsPath(PreferenceFile)));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}
