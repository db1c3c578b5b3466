/*
 * Tests the two YES/NO preference files in the settings folder and the text helpers behind them.
 * On start-up a missing file is written with YES, an existing one is decoded and compared, and
 * ShowDriverErrors starts equal to the USB-error preference. Menu clicks rewrite a file, while a
 * failure to create a folder or read a file is reported in one box and start-up still finishes
 * with defaults. DecodeSettingBytes, WriteSettingText, ReadSettingText and GetAppVersion are
 * tested on their own at the end.
 */
#include "EditorFixture.h"

#include "protocol/MainState.h"
#include "app/main.h"
#include "platform/Convert.h"
#include "settings/FunctionsUnit.h"
#include "settings/Looks.h"
#include "usb/D2XXUnit.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <system_error>

class PreferencesTest : public EditorFixture {};

TEST_F(PreferencesTest, FirstStartCreatesBothFilesWithYesAndChecksBothItems)
{
    startEditor();
    // Both the maker folder and its settings subfolder are created, the two YES files are written,
    // and style.txt and Instrument.txt are left absent.
    EXPECT_TRUE(QFileInfo(makerPath("")).isDir());
    EXPECT_TRUE(QFileInfo(settingsPath("")).isDir());
    EXPECT_EQ(readFile(settingsPath("ShowMessageVersionAtStartup.txt")), QByteArray("YES"));
    EXPECT_EQ(readFile(settingsPath("ReportUSBErrors.txt")), QByteArray("YES"));
    EXPECT_TRUE(action("menuShowUpdateMsg")->isChecked());
    EXPECT_TRUE(action("menuReportUSBErrors")->isChecked());
    EXPECT_TRUE(ShowMessageVersionAtStartup);
    EXPECT_TRUE(mainState.ReportUSBErrors);
    EXPECT_FALSE(QFileInfo::exists(makerPath("style.txt")));
    EXPECT_FALSE(QFileInfo::exists(settingsPath("Instrument.txt")));
}

// What each stored content does to the two flags: the update-message flag
// starts true and the USB-error flag false, and only exact "YES" / "NO" count.
TEST_F(PreferencesTest, StoredContentDecidesTheFlags)
{
    struct Case {
        const char* label;
        QByteArray content;
        bool showUpdate;  // flag from ShowMessageVersionAtStartup.txt holding content
        bool reportUsb;   // flag from ReportUSBErrors.txt holding content
    };
    // A trailing CR LF, lower case and empty content are no exact match, so each flag keeps its
    // starting value; byte order marks of UTF-8 and of either UTF-16 order are removed before
    // comparing.
    const Case cases[] = {
        {"YES", "YES", true, true},
        {"NO", "NO", false, false},
        {"YES and a line end", "YES\r\n", true, false},
        {"lower-case yes", "yes", true, false},
        {"empty", "", true, false},
        {"UTF-8 BOM and NO", "\xEF\xBB\xBFNO", false, false},
        {"UTF-8 BOM and YES", "\xEF\xBB\xBFYES", true, true},
        {"UTF-16 LE BOM and NO", QByteArray("\xFF\xFEN\0O\0", 6), false, false},
        {"UTF-16 BE BOM and YES", QByteArray("\xFE\xFF\0Y\0E\0S", 8), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        windows.reset();
        resetProgramState();
        writeFile(settingsPath("ShowMessageVersionAtStartup.txt"), c.content);
        writeFile(settingsPath("ReportUSBErrors.txt"), c.content);
        startEditor();
        EXPECT_EQ(ShowMessageVersionAtStartup, c.showUpdate);
        EXPECT_EQ(action("menuShowUpdateMsg")->isChecked(), c.showUpdate);
        EXPECT_EQ(mainState.ReportUSBErrors, c.reportUsb);
        EXPECT_EQ(action("menuReportUSBErrors")->isChecked(), c.reportUsb);
        EXPECT_EQ(ShowDriverErrors, c.reportUsb) << "the driver's dialogs follow the preference at start";
        // Reading never rewrites a file that exists.
        EXPECT_EQ(readFile(settingsPath("ReportUSBErrors.txt")), c.content);
    }
}

TEST_F(PreferencesTest, ReportUsbErrorsClickRewritesTheFile)
{
    startEditor();
    // Each click toggles the mark, the flag and the file text together; ShowDriverErrors is left
    // alone.
    click("menuReportUSBErrors");
    EXPECT_FALSE(action("menuReportUSBErrors")->isChecked());
    EXPECT_FALSE(mainState.ReportUSBErrors);
    EXPECT_TRUE(ShowDriverErrors) << "the click changes only the preference";
    EXPECT_EQ(readFile(settingsPath("ReportUSBErrors.txt")), QByteArray("NO"));
    click("menuReportUSBErrors");
    EXPECT_TRUE(mainState.ReportUSBErrors);
    EXPECT_EQ(readFile(settingsPath("ReportUSBErrors.txt")), QByteArray("YES"));
}

TEST_F(PreferencesTest, ClickAfterTheFileWasDeletedTogglesOnlyTheCheckMark)
{
    startEditor();
    // With the file gone, a click changes the check mark only: the flag stays true and no file is
    // written.
    ASSERT_TRUE(QFile::remove(settingsPath("ReportUSBErrors.txt")));
    click("menuReportUSBErrors");
    EXPECT_FALSE(action("menuReportUSBErrors")->isChecked());
    EXPECT_TRUE(mainState.ReportUSBErrors) << "the flag keeps its value";
    EXPECT_FALSE(QFileInfo::exists(settingsPath("ReportUSBErrors.txt")));

    // The next start creates it again with YES.
    windows.reset();
    resetProgramState();
    // Start-up finds the file missing and writes YES again.
    startEditor();
    EXPECT_EQ(readFile(settingsPath("ReportUSBErrors.txt")), QByteArray("YES"));
}

TEST_F(PreferencesTest, UnwritableSettingsAreReportedInOneBoxAndStartUpGoesOn)
{
    // A file where a folder should be: nothing below it can be created.  The
    // player sees one box that names the folder and the reason, not one box
    // for every file that fails after it.
    const QString notAFolder = QString::fromStdString(std::generic_category().message(ENOTDIR));
    const struct {
        const char* inTheWay;  // a file here ("" the documents folder itself)
        const char* box;
        const char* named;  // the folder the box names
        QString reason;
    } rows[] = {{"", "Error creating folder: ", "KAVRO", notAFolder},
                {"KAVRO", "Error creating folder: ", "KAVRO", "in the way"},
                {"KAVRO/Brontle MK3", "Error creating subfolder: ", "KAVRO/Brontle MK3", "in the way"}};
    const QString documents = environment.documents;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.inTheWay);
        windows.reset();
        resetProgramState();
        dialogs.messages.clear();
        // Both a folder and a file at the documents path are removed, so each row starts from
        // nothing there.
        QDir(documents).removeRecursively();
        QFile::remove(documents);
        if (*row.inTheWay) {
            // The parent folders of the blocking file are made first, then the file itself.
            QDir().mkpath(QFileInfo(QDir(documents).filePath(row.inTheWay)).path());
            writeFile(QDir(documents).filePath(row.inTheWay), "in the way");
        } else {
            writeFile(documents, "in the way");
        }
        dialogs.expectMessages();
        startEditor();

        // Files that then fail below the folder give no boxes of their own, so exactly one
        // appears.
        ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('|').toStdString();
        EXPECT_TRUE(dialogs.messages[0].startsWith(row.box)) << dialogs.messages[0].toStdString();
        EXPECT_TRUE(dialogs.messages[0].contains(QDir::toNativeSeparators(QDir(documents).filePath(row.named))))
            << "names the folder: " << dialogs.messages[0].toStdString();
        EXPECT_TRUE(dialogs.messages[0].contains(row.reason)) << "and the reason";
        EXPECT_TRUE(ShowMessageVersionAtStartup);
        EXPECT_TRUE(mainState.ReportUSBErrors);
        // The defaults stay in force and start-up reaches its end, shown by the required firmware
        // version 14 and look 0.
        EXPECT_EQ(mainState.RequiredFirmwareVersion, 14) << "start-up ran to its end";
        EXPECT_EQ(CurrentLook(), 0);
    }
    // The documents folder is restored so later tests find a folder there.
    QFile::remove(documents);
    QDir().mkpath(documents);
}

TEST_F(PreferencesTest, UnreadableSettingsFileIsReportedAndItsDefaultUsed)
{
    // A folder where the file should be cannot be read as a file.
    QDir().mkpath(settingsPath("ReportUSBErrors.txt"));
    writeFile(settingsPath("ShowMessageVersionAtStartup.txt"), "NO");
    dialogs.expectMessages();
    startEditor();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Cannot read the settings file "));
    EXPECT_FALSE(ShowMessageVersionAtStartup);
    EXPECT_TRUE(mainState.ReportUSBErrors);
}

TEST(SettingTextTest, DecodingFollowsTheByteOrderMarkThenUtf8ThenThe8BitCodePage)
{
    struct Case {
        QByteArray bytes;
        QString text;
    };
    // A byte order mark chooses the encoding first; without one, valid UTF-8 is decoded as such,
    // otherwise each byte becomes one Latin-1 character; line ends are kept.
    const Case cases[] = {
        {"GUITAR", "GUITAR"},
        {"\xEF\xBB\xBF" "BASS", "BASS"},
        {"caf\xC3\xA9", QString::fromUtf8("caf\xC3\xA9")},
        {"YES\r\n", "YES\r\n"},
        {QByteArray("\xFF\xFE" "3\0", 4), "3"},
        {QByteArray("\xFE\xFF\0" "7", 4), "7"},
        // Not UTF-8: each byte is one character of the 8-bit code page.
        {"caf\xE9", QString::fromLatin1("caf\xE9")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeSettingBytes(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

TEST(SettingTextTest, WriteIsUtf8WithoutByteOrderMarkAndReplacesTheContent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.txt");
    // The second write replaces the first whole, leaving just the two bytes NO with no byte order
    // mark; reading a missing file throws EditorError.
    WriteSettingText(path, QString::fromUtf8("GUITAR \xC3\xA9"));
    WriteSettingText(path, "NO");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("NO"));
    EXPECT_EQ(ReadSettingText(path), "NO");
    EXPECT_THROW(ReadSettingText(dir.filePath("missing.txt")), EditorError);
}

// The version text is major and minor joined by a dot.
TEST(AppVersionTest, VersionTextIsMajorDotMinor) { EXPECT_EQ(GetAppVersion(), "1.20"); }
