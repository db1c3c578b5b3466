// "Update Now": the updater refresh against a local server and the start of
// the updater, recorded by the stand-in environment.
#include "UpdateFixture.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "update/NewVersionMsg.h"
#include "update/UpdateUpdater.h"
#include "update/WebRequest.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The server path for the updater's version, answered with a bare version text such as 1.5.
const QString VersionPath = "/download/update/Brontle_Win_Updater_Version.php";
// Fetched only when the local updater is missing or older than the server's.
const QString DownloadPath = "/download/update/Brontle_Win_Updater.exe";
// The confirmation asked before any request is made; the tests compare it whole.
const QString Question =
    "This action will update the Brontle Editor to the latest version. Do you want to continue?";
// The one message box of a successful download.
const QString Downloaded = "New updater downloaded! Click OK to proceed with the update.";
// A failed start says what failed.
QString launchFailed(const QString& what) { return "Failed to launch updater: " + what + "."; }
}  // namespace

// Message boxes are declared expected in SetUp, since most tests here show or check one.
class UpdaterTest : public UpdateFixture {
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        dialogs.expectMessages();
    }

    // The updater belongs in the program folder beside the editor, not in the working folder.
    QString updaterPath() const { return QDir(environment.programFolder()).filePath("Brontle_Win_Updater.exe"); }
    void putUpdater(const QByteArray& bytes) { writeFile(updaterPath(), bytes); }
    // The two quoted paths the updater is started with: the editor's update file in the temp
    // folder, then the editor program, as in "/tmp/t/Brontle_Editor_Update.exe"
    // "/opt/b/brontle-editor".
    QString expectedParameterLine() const
    {
        return '"' + QDir(environment.temp.path()).filePath("Brontle_Editor_Update.exe") + "\" \"" +
               QDir(environment.programFolder()).filePath("brontle-editor") + '"';
    }

    // Starts the editor with its main window shown and clicks "Update Now" in
    // the Info menu (answering Yes); returns once the operation is over.
    void updateNow()
    {
        startEditor();
        // With the periodic check stopped, server->requests holds only what Update Now asks for.
        windows->main->TimerCheckWebVersion->stop();
        windows->main->show();
        // Enabled by hand so the click reaches the item, whatever state start-up left it in.
        windows->main->menuUpdateNow->setEnabled(true);
        dialogs.answerYes();
        click("menuUpdateNow");
        // Over when it gave up, or when the updater was started.
        ASSERT_TRUE(waitFor([this] { return !UpdateRunning() || !environment.started.empty(); }));
        QCoreApplication::processEvents();  // the editor ends after the current event
    }
    // The editor counts as ended once its main window is hidden.
    bool editorEnded() const { return !windows->main->isVisible(); }
};

TEST_F(UpdaterTest, CurrentUpdaterIsStartedOnceWithBothPaths)
{
    // Local and server are both 1.5, so the versions are equal: there is no download, and the
    // existing updater starts.
    putUpdater(StandInUpdater(1, 5));
    server->serve(VersionPath, {200, "OK", "1.5"});
    updateNow();
    EXPECT_EQ(dialogs.questions, QStringList{Question});
    EXPECT_EQ(server->requests, QStringList{VersionPath}) << "no download";
    ASSERT_EQ(environment.started.size(), 1u);
    EXPECT_EQ(environment.started[0].program, updaterPath());
    EXPECT_EQ(environment.started[0].parameterLine, expectedParameterLine());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
    const QStringList console = ConsoleLines();
    // Both versions are printed as 15, the digits without the dot, and this block must appear in
    // this order with no line between.
    const QStringList expected{"updater version on server: 1.5", "local updater exists, check version...",
                               "currentUpdaterVersion: 1.5", "15", "15"};
    EXPECT_EQ(console.mid(console.indexOf(expected[0]), expected.size()), expected) << console.join('|').toStdString();
    EXPECT_TRUE(editorEnded());
}

struct RefreshCase {
    const char* name;
    bool present;  // an updater lies beside the editor
    // Read only when present is true.
    quint16 localMinor;
    const char* serverVersion;
    const char* announce;  // console line before the download
};

class DownloadTest : public UpdaterTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(DownloadTest, OlderOrMissingUpdaterIsDownloadedThenStartedOnce)
{
    const RefreshCase& c = GetParam();
    if (c.present)
        putUpdater(StandInUpdater(1, c.localMinor));
    // A 300 000-byte filler makes the fresh file distinct from the local one, so the comparisons
    // below show exactly which file lies in place.
    const QByteArray fresh = StandInUpdater(1, 5, QByteArray(300'000, 'n'));
    server->serve(VersionPath, {200, "OK", c.serverVersion});
    server->serve(DownloadPath, {200, "OK", fresh});
    QByteArray atStart;
    // Reads the program at the moment it is started, so the check sees the file as the updater
    // would find it, not as it is after the test.
    environment.onStart = [&atStart](const QString& program, const QString&) { atStart = readFile(program); };
    updateNow();
    // The version is asked first, then the download, each once.
    EXPECT_EQ(server->requests, (QStringList{VersionPath, DownloadPath}));
    EXPECT_TRUE(ConsoleLines().contains(c.announce)) << ConsoleLines().join('|').toStdString();
    EXPECT_EQ(dialogs.messages, QStringList{Downloaded});
    ASSERT_EQ(environment.started.size(), 1u) << "started once, with its paths";
    EXPECT_EQ(environment.started[0].program, updaterPath());
    EXPECT_EQ(environment.started[0].parameterLine, expectedParameterLine());
    EXPECT_EQ(atStart, fresh) << "the new updater is in place when it starts";
    EXPECT_TRUE(QFileInfo(updaterPath()).isExecutable());
    // Also kept under the download name, which the updater side takes into use.
    const QString downloaded = QDir(environment.programFolder()).filePath("Brontle_Win_Updater_Update.exe");
    EXPECT_EQ(readFile(downloaded), fresh);
    EXPECT_TRUE(QFileInfo(downloaded).isExecutable());
    EXPECT_TRUE(editorEnded());
}

// Three cases, named by their name field. Older has local 1.4 against 1.5. OlderByDigits has local
// 1.20, read as 120, against 1.100, read as 1100, so the server's is newer though it sorts first
// as text. Missing has no local file.
INSTANTIATE_TEST_SUITE_P(
    Updaters, DownloadTest,
    ::testing::Values(
        RefreshCase{"Older", true, 4, "1.5",
                    "New version of the updater found on server, downloading the new updater..."},
        // 1.100 reads 1100 against 120
        RefreshCase{"OlderByDigits", true, 20, "1.100",
                    "New version of the updater found on server, downloading the new updater..."},
        RefreshCase{"Missing", false, 0, "1.5", "Local updater not found, proceed with download..."}),
    [](const auto& info) { return std::string(info.param.name); });

// A download reply that must be refused, named for the test list.
struct BadDownloadCase {
    const char* name;
    ServedReply reply;
};

class BadDownloadTest : public UpdaterTest, public ::testing::WithParamInterface<BadDownloadCase> {};

TEST_P(BadDownloadTest, LeavesTheOldUpdaterAndStartsNothing)
{
    // A local 1.4 against the server's 1.5 forces the download attempt.
    const QByteArray old = StandInUpdater(1, 4);
    putUpdater(old);
    server->serve(VersionPath, {200, "OK", "1.5"});
    server->serve(DownloadPath, GetParam().reply);
    updateNow();
    EXPECT_EQ(server->requests, (QStringList{VersionPath, DownloadPath}));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Download failed: ")) << dialogs.messages[0].toStdString();
    EXPECT_EQ(readFile(updaterPath()), old);
    // Afterwards the folder holds only the old updater: no copy kept under the download name and
    // no partial file.
    EXPECT_EQ(QDir(environment.programFolder()).entryList(QDir::Files), QStringList{"Brontle_Win_Updater.exe"})
        << "no partial file left beside it";
    EXPECT_TRUE(environment.started.empty());
    EXPECT_FALSE(editorEnded());
    EXPECT_FALSE(UpdateRunning());
}

// Refused replies: an error status, even when the body looks like an updater; a body cut to half
// its announced length; and a 200 with no body.
INSTANTIATE_TEST_SUITE_P(
    Replies, BadDownloadTest,
    ::testing::Values(BadDownloadCase{"ErrorPage", {404, "Not Found", "<html>Not Found</html>"}},
                      BadDownloadCase{"ServerErrorWithABody", {500, "Internal Server Error", StandInUpdater(9, 9)}},
                      BadDownloadCase{"CutBody",
                                      {200, "OK", StandInUpdater(1, 5, QByteArray(200'000, 'c')),
                                       ServedReply::Mode::CutShort}},
                      BadDownloadCase{"EmptyBody", {200, "OK", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdaterTest, ADownloadThatCannotBePutInPlaceIsReportedAndNothingStarts)
{
    // Something other than a program holds the updater's name beside the editor.
    ASSERT_TRUE(QDir().mkpath(updaterPath()));
    server->serve(VersionPath, {200, "OK", "1.5"});
    server->serve(DownloadPath, {200, "OK", StandInUpdater(1, 5)});
    updateNow();
    ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('|').toStdString();
    // Failing to put the file in place is reported as a failed download.
    EXPECT_TRUE(dialogs.messages[0].startsWith("Download failed: ")) << dialogs.messages[0].toStdString();
    EXPECT_TRUE(environment.started.empty());
    EXPECT_FALSE(editorEnded());
    EXPECT_FALSE(UpdateRunning());
}

TEST_F(UpdaterTest, ADownloadThatStallsEndsAtTheTimeLimit)
{
    // The download limit is cut to 300 ms and the download never answers, so the attempt ends by
    // time, while the version check itself still answers.
    webTimeLimits().downloadMs = 300;
    server->serve(VersionPath, {200, "OK", "1.5"});
    server->serve(DownloadPath, {200, "OK", "x", ServedReply::Mode::NeverAnswer});
    updateNow();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Download failed: no answer")) << dialogs.messages[0].toStdString();
    // No local updater existed, and none is created.
    EXPECT_FALSE(QFile::exists(updaterPath()));
    EXPECT_TRUE(environment.started.empty());
    EXPECT_FALSE(editorEnded());
}

TEST_F(UpdaterTest, AnsweringNoChangesNothing)
{
    putUpdater(StandInUpdater(1, 4));
    startEditor();
    windows->main->TimerCheckWebVersion->stop();
    windows->main->show();
    dialogs.answerNo();
    // The slot is called directly, and the short wait lets any queued work run before the checks.
    windows->main->menuUpdateNowClick();
    QTest::qWait(100);
    EXPECT_EQ(dialogs.questions, QStringList{Question});
    EXPECT_TRUE(server->requests.isEmpty());
    EXPECT_TRUE(environment.started.empty());
    EXPECT_FALSE(editorEnded());
    EXPECT_FALSE(UpdateRunning());
}

TEST_F(UpdaterTest, AFailedStartSaysWhatFailedAndTheEditorStaysOpen)
{
    // Each failure text runs against a fresh editor: windows and program state are reset and the
    // records cleared, while the server's table keeps its replies.
    for (const QString failure : {QStringLiteral("the request was refused"), QStringLiteral("pkexec is not installed")}) {
        SCOPED_TRACE(failure.toStdString());
        windows.reset();
        resetProgramState();
        environment.started.clear();
        dialogs.messages.clear();
        putUpdater(StandInUpdater(1, 5));
        server->serve(VersionPath, {200, "OK", "1.5"});
        environment.startFailure = failure;
        updateNow();
        EXPECT_EQ(environment.started.size(), 1u);
        // The message names the reason, the editor stays open, and the update is no longer
        // running.
        EXPECT_EQ(dialogs.messages, QStringList{launchFailed(failure)});
        EXPECT_FALSE(editorEnded());
        EXPECT_FALSE(UpdateRunning());
    }
}

// Where the maker's updater cannot run (Linux, macOS), "Update Now" sends the
// player to the maker's package: the what's-new page opens, one box says so,
// and nothing is asked, fetched, started or written beside the editor.
TEST_F(UpdaterTest, WhereTheUpdaterCannotRunTheNewVersionComesAsThePackage)
{
    environment.updaterRuns = false;
    server->serve(VersionPath, {200, "OK", "1.5"});
    startEditor();
    windows->main->TimerCheckWebVersion->stop();
    windows->main->show();
    newAppVersion = "1.21";
    windows->main->menuUpdateNow->setEnabled(true);
    // The program folder's listing is taken now and compared after the click, to show that nothing
    // was written beside the editor.
    const QStringList programFolderBefore = QDir(environment.programFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    click("menuUpdateNow");
    QTest::qWait(100);
    QCoreApplication::processEvents();

    EXPECT_TRUE(dialogs.questions.isEmpty());
    // The what's-new page under the local server's base.
    EXPECT_EQ(environment.openedUrls, QStringList{server->baseUrl() + "/download/update/whatsnew.html"});
    ASSERT_EQ(dialogs.messages.size(), 1);
    // The one box carries the new version and the word package.
    EXPECT_EQ(dialogs.messages[0], PackageUpdateText("1.21"));
    EXPECT_TRUE(dialogs.messages[0].contains("1.21"));
    EXPECT_TRUE(dialogs.messages[0].contains("package"));
    EXPECT_TRUE(server->requests.isEmpty()) << "nothing downloaded";
    EXPECT_TRUE(environment.started.empty()) << "nothing started";
    EXPECT_EQ(QDir(environment.programFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              programFolderBefore);
    EXPECT_FALSE(editorEnded());
    EXPECT_FALSE(UpdateRunning());
    // The notice window's button does the same.
    windows->newVersionMsg->show();
    QTest::mouseClick(windows->newVersionMsg->btnLaunchUpdate, Qt::LeftButton);
    EXPECT_EQ(environment.openedUrls.size(), 2);
    EXPECT_EQ(dialogs.messages.size(), 2);
    EXPECT_TRUE(environment.started.empty());
}

// message is the start of the one expected box, or null when no box may appear; started says
// whether the local updater is started.
struct QueryCase {
    const char* name;
    ServedReply reply;
    const char* message;  // start of the one message box, or none
    bool started;
};

class VersionQueryTest : public UpdaterTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(VersionQueryTest, ProblemsWithTheUpdatersVersion)
{
    const QueryCase& c = GetParam();
    // A 300 ms check limit lets the silent-server case end quickly.
    webTimeLimits().checkMs = 300;
    const QByteArray local = StandInUpdater(1, 4);
    putUpdater(local);
    server->serve(VersionPath, c.reply);
    updateNow();
    EXPECT_EQ(server->requests, QStringList{VersionPath}) << "no download";
    if (c.message) {
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_TRUE(dialogs.messages[0].startsWith(c.message)) << dialogs.messages[0].toStdString();
    } else {
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
    }
    EXPECT_EQ(environment.started.size(), c.started ? 1u : 0u);
    EXPECT_EQ(editorEnded(), c.started);
    // In every case the local updater's bytes are untouched.
    EXPECT_EQ(readFile(updaterPath()), local);
}

// With an error status the local updater is kept and started; a reply that is
// no version is not compared; without any answer the update stops.
INSTANTIATE_TEST_SUITE_P(
    Replies, VersionQueryTest,
    ::testing::Values(QueryCase{"NotFound", {404, "Not Found", "gone"}, "Error: Not Found", true},
                      QueryCase{"NoVersion", {200, "OK", "<html>"}, nullptr, true},
                      QueryCase{"NeverAnswers", {200, "OK", "1.5", ServedReply::Mode::NeverAnswer}, "Error: no answer",
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdaterTest, AnUpdaterWithoutVersionInformationIsKeptAndStarted)
{
    // Nothing to compare against: no download over a program that may be fine.
    const QByteArray local = "MZ an updater built without a version resource";
    // These bytes carry no version resource, so the console prints an empty version after the
    // label.
    putUpdater(local);
    server->serve(VersionPath, {200, "OK", "1.5"});
    updateNow();
    EXPECT_EQ(server->requests, QStringList{VersionPath});
    EXPECT_TRUE(ConsoleLines().contains("currentUpdaterVersion: "));
    EXPECT_EQ(readFile(updaterPath()), local);
    ASSERT_EQ(environment.started.size(), 1u);
    EXPECT_EQ(environment.started[0].parameterLine, expectedParameterLine());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(UpdaterTest, TheProgramFolderDecidesNotTheWorkingFolder)
{
    // An updater in the working folder is not the editor's: the one beside the
    // editor is missing, so it is fetched there.
    QTemporaryDir elsewhere;
    // The working folder is saved, then moved to a temporary folder holding a newer 1.9 updater
    // that must be ignored.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    writeFile(elsewhere.filePath("Brontle_Win_Updater.exe"), StandInUpdater(1, 9));
    const QByteArray fresh = StandInUpdater(1, 5);
    server->serve(VersionPath, {200, "OK", "1.5"});
    server->serve(DownloadPath, {200, "OK", fresh});
    updateNow();
    // Restored before the checks, so later tests run in the original folder.
    QDir::setCurrent(before);
    EXPECT_TRUE(ConsoleLines().contains("Local updater not found, proceed with download..."));
    // The download lands beside the editor, and the working folder's files stay as they were.
    EXPECT_EQ(readFile(updaterPath()), fresh);
    EXPECT_EQ(readFile(elsewhere.filePath("Brontle_Win_Updater.exe")), StandInUpdater(1, 9));
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("Brontle_Win_Updater_Update.exe")));
    ASSERT_EQ(environment.started.size(), 1u);
    EXPECT_EQ(environment.started[0].program, updaterPath());
}

TEST_F(UpdaterTest, UpdateNowRunsOnceAtATime)
{
    putUpdater(StandInUpdater(1, 5));
    // Held keeps the version reply back until release(), so the first update stays waiting.
    server->serve(VersionPath, {200, "OK", "1.5", ServedReply::Mode::Held});
    startEditor();
    windows->main->TimerCheckWebVersion->stop();
    windows->main->show();
    windows->main->menuUpdateNow->setEnabled(true);
    windows->newVersionMsg->show();
    dialogs.answerYes();
    click("menuUpdateNow");
    // Waits until the one request is held, so the second clicks come while the first update is
    // under way.
    ASSERT_TRUE(waitFor([this] { return server->held() == 1; }));
    // Both controls again while the first update waits for the server.
    click("menuUpdateNow");
    clickButton("btnLaunchUpdate");
    server->release();
    ASSERT_TRUE(waitFor([this] { return !environment.started.empty(); }));
    QTest::qWait(50);
    QCoreApplication::processEvents();
    // One question, one request and one start, so the two extra clicks did nothing.
    EXPECT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(server->requests.size(), 1);
    EXPECT_EQ(environment.started.size(), 1u);
    EXPECT_TRUE(editorEnded());
}

TEST_F(UpdaterTest, TheNoticesButtonRunsTheSameUpdate)
{
    // The same flow runs from the notice window, with the same question and the same parameter
    // line.
    putUpdater(StandInUpdater(1, 5));
    server->serve(VersionPath, {200, "OK", "1.5"});
    startEditor();
    windows->main->TimerCheckWebVersion->stop();
    windows->main->show();
    windows->newVersionMsg->show();
    dialogs.answerYes();
    clickButton("btnLaunchUpdate");
    ASSERT_TRUE(waitFor([this] { return !environment.started.empty(); }));
    EXPECT_EQ(dialogs.questions, QStringList{Question});
    EXPECT_EQ(environment.started[0].parameterLine, expectedParameterLine());
}

TEST_F(UpdaterTest, StartUpdaterQuotesBothPathsAndRefusesAPathWithAQuote)
{
    putUpdater(StandInUpdater(1, 5));
    // Paths with blanks are each wrapped in double quotes and joined by one space, with no message
    // box.
    EXPECT_TRUE(StartUpdater(updaterPath(), "/tmp/with blank/Brontle_Editor_Update.exe", "/opt/brontle editor"));
    ASSERT_EQ(environment.started.size(), 1u);
    EXPECT_EQ(environment.started[0].parameterLine,
              "\"/tmp/with blank/Brontle_Editor_Update.exe\" \"/opt/brontle editor\"");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // A quote inside a path would end its quotes early and change the line.
    EXPECT_FALSE(StartUpdater(updaterPath(), "/tmp/a\" \"b", "/opt/brontle"));
    // A missing program is refused too. Neither refusal records a start, and their messages come
    // in call order.
    EXPECT_FALSE(StartUpdater(QDir(environment.programFolder()).filePath("missing.exe"), "/tmp/a", "/opt/b"));
    EXPECT_EQ(environment.started.size(), 1u);
    EXPECT_EQ(dialogs.messages,
              (QStringList{launchFailed("a path holds a double quote"), launchFailed("the updater program is missing")}));
}
