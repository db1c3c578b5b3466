// The web version check a second after start-up, against a local server.
#include "UpdateFixture.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "update/NewVersionMsg.h"
#include "update/VersionCheck.h"
#include "update/WebRequest.h"

#include <QSignalSpy>

namespace {
// Request path for the version check. Tests that serve a reply register it under this path, and
// the fixture server's request log is compared against it.
const QString VersionPath = "/download/brontle-editor-version.php";
// Menu text while a request is outstanding. It ends in a single ellipsis character rather than
// three dots, so comparisons need this exact string.
const QString Checking = QStringLiteral("Checking for updates\u2026");
}

// Adds the shared helpers for the version-check tests. runCheck calls the check directly after
// start-up, so its callers do not wait for the one-second start-up timer.
class VersionCheckTest : public UpdateFixture {
protected:
    // Starts the editor and runs the check; waits until the menu shows its outcome.
    void runCheck()
    {
        startEditor();
        windows->main->checkmostrecentversiononwebsite();
        // If the wait times out, the ASSERT leaves runCheck early with a failure recorded. The
        // calling test body still runs its own checks afterwards.
        ASSERT_TRUE(waitFor([this] {
            const QString text = action("menuNewAppVersion")->text();
            // The bare "New version available:" heading and the checking text both mean the answer
            // is still pending. Any other text ends the wait, so callers must tell success from
            // failure themselves.
            return text != "New version available:" && text != Checking;
        })) << "the check never finished";
    }
    // The visibility of the new-version window is how these tests tell whether the notice was
    // shown.
    bool noticeShown() const { return windows->newVersionMsg->isVisible(); }
};

TEST_F(VersionCheckTest, TheTimerRunsTheCheckOnceAboutASecondAfterStartUp)
{
    server->serve(VersionPath, {200, "OK", "1.20"});
    startEditor();
    QTimer* timer = windows->main->TimerCheckWebVersion;
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    // This is checked straight after start-up, before the event loop has run. An empty log shows
    // that the request waits for the timer instead of leaving during start-up.
    EXPECT_TRUE(server->requests.isEmpty());
    ASSERT_TRUE(waitFor([this] { return action("menuNewAppVersion")->text() == "No update available"; }));
    // The timer is inactive once the answer has arrived, so it fires once and does not repeat.
    EXPECT_FALSE(timer->isActive());
    // Comparing the whole list, not just membership, proves that exactly one request reached the
    // server.
    EXPECT_EQ(server->requests, QStringList{VersionPath});
}

// The server's reply text and whether the check should count it as newer than the editor's own
// 1.20.
struct VersionCase {
    const char* reply;
    bool newer;
};

class VersionAgainstOwnTest : public VersionCheckTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionAgainstOwnTest, TheServersVersionAgainstOwnVersion)
{
    const VersionCase c = GetParam();
    server->serve(VersionPath, {200, "OK", c.reply});
    runCheck();
    EXPECT_EQ(currentAppVersion, "1.20");
    // newAppVersion holds the reply whether or not it counts as newer.
    EXPECT_EQ(newAppVersion, c.reply);
    const QStringList console = ConsoleLines();
    EXPECT_TRUE(console.contains("currentAppVersion: 1.20")) << console.join('|').toStdString();
    EXPECT_TRUE(console.contains(QString("newAppVersion: ") + c.reply)) << console.join('|').toStdString();
    // A newer reply does three things: it names the version in the menu, enables the update item
    // and opens the notice with both versions. An older or equal reply leaves the update item
    // disabled and the notice hidden.
    if (c.newer) {
        EXPECT_EQ(action("menuNewAppVersion")->text(), QString("New version available: ") + c.reply);
        EXPECT_TRUE(action("menuUpdateNow")->isEnabled());
        EXPECT_TRUE(noticeShown());
        EXPECT_EQ(windows->newVersionMsg->Label2->text(), QString("Your version: 1.20     New version: ") + c.reply);
    } else {
        EXPECT_EQ(action("menuNewAppVersion")->text(), "No update available");
        EXPECT_FALSE(action("menuUpdateNow")->isEnabled());
        EXPECT_FALSE(noticeShown());
    }
    // In both outcomes the menu item carrying the result stays disabled. It only reports and
    // cannot be clicked.
    EXPECT_FALSE(action("menuNewAppVersion")->isEnabled());
}

// 2.0 reads 20 and 1.100 reads 1100 against 120: the server's numbering relies on it.
INSTANTIATE_TEST_SUITE_P(Replies, VersionAgainstOwnTest,
                         ::testing::Values(VersionCase{"1.21", true}, VersionCase{"1.20", false},
                                           VersionCase{"2.0", false}, VersionCase{"1.100", true}),
                         [](const auto& info) { return QString(info.param.reply).replace('.', '_').toStdString(); });

// Servers commonly end a body with a line break; blanks around the version
// are no part of it.
TEST_F(VersionCheckTest, BlanksAndLineBreaksAroundTheVersionAreAccepted)
{
    for (const char* reply : {"1.21\n", "1.21\r\n", " 1.21 ", "\t1.21\r\n\r\n"}) {
        // Hex in the trace makes the invisible blanks and line ends readable when a round fails.
        SCOPED_TRACE(QByteArray(reply).toHex().toStdString());
        // Each round rebuilds the windows and clears the program state. Otherwise a newAppVersion
        // of 1.21 left over from an earlier round would let a failing round pass.
        windows.reset();
        resetProgramState();
        server->serve(VersionPath, {200, "OK", reply});
        runCheck();
        EXPECT_EQ(newAppVersion, "1.21");
        EXPECT_EQ(action("menuNewAppVersion")->text(), "New version available: 1.21");
        EXPECT_TRUE(action("menuUpdateNow")->isEnabled());
        EXPECT_TRUE(ConsoleLines().contains("newAppVersion: 1.21"));
    }
}

struct FailureCase {
    const char* name;
    // Status code, reason phrase and body, plus an optional serving mode such as CutShort.
    ServedReply reply;
    const char* reason;  // part of the console's line, if any is fixed
};

class FailedCheckTest : public VersionCheckTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedCheckTest, AFailedCheckIsQuiet)
{
    const FailureCase& c = GetParam();
    server->serve(VersionPath, c.reply);
    runCheck();  // the scripted dialogs fail the test on any message box
    EXPECT_EQ(action("menuNewAppVersion")->text(), "Could not check for updates");
    EXPECT_FALSE(action("menuUpdateNow")->isEnabled());
    EXPECT_FALSE(noticeShown());
    // On failure newAppVersion stays empty instead of holding the raw body.
    EXPECT_EQ(newAppVersion, "");
    const QStringList reasons = ConsoleLines().filter("Could not check for updates");
    // Exactly one console line carries the failure text, so the failure is neither silent nor
    // repeated.
    ASSERT_EQ(reasons.size(), 1) << ConsoleLines().join('|').toStdString();
    // A null reason, used by the CutShort case, checks only that the single line exists, since its
    // wording is not fixed.
    if (c.reason) {
        EXPECT_TRUE(reasons[0].contains(c.reason)) << reasons[0].toStdString();
    }
    // A successful check logs a newAppVersion line; a failed one logs none.
    EXPECT_TRUE(ConsoleLines().filter("newAppVersion").isEmpty());
}

// The 500 reply shows that an error status fails the check even with a valid version body. The
// 5000-digit body fails as too large rather than as a bad version.
INSTANTIATE_TEST_SUITE_P(
    Replies, FailedCheckTest,
    ::testing::Values(FailureCase{"NotFound", {404, "Not Found", "<html>gone</html>"}, "404 Not Found"},
                      FailureCase{"ServerError", {500, "Internal Server Error", "1.21"}, "500"},
                      FailureCase{"HtmlBody", {200, "OK", "<html>"}, "<html>"},
                      FailureCase{"BlankInside", {200, "OK", "1.2 1"}, "no version"},
                      FailureCase{"OnlyALineEnd", {200, "OK", "\r\n"}, "no version"},
                      FailureCase{"EmptyBody", {200, "OK", ""}, "no version"},
                      FailureCase{"TooLarge", {200, "OK", QByteArray(5000, '1')}, "larger"},
                      FailureCase{"CutShort", {200, "OK", "1.21.1.21", ServedReply::Mode::CutShort}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VersionCheckTest, AServerThatNeverAnswersEndsAtTheTimeLimit)
{
    // Lowering the check limit to 300 ms lets the NeverAnswer server trip the time limit quickly
    // instead of after ten seconds.
    webTimeLimits().checkMs = 300;
    server->serve(VersionPath, {200, "OK", "1.21", ServedReply::Mode::NeverAnswer});
    runCheck();
    EXPECT_EQ(action("menuNewAppVersion")->text(), "Could not check for updates");
    const QStringList reasons = ConsoleLines().filter("Could not check for updates");
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons[0].contains("no answer")) << reasons[0].toStdString();
    EXPECT_FALSE(noticeShown());
}

TEST_F(VersionCheckTest, TheTimeLimitsAreTenAndSixtySeconds)
{
    // These are the default limits; the time-limit test above lowers checkMs to run faster.
    EXPECT_EQ(webTimeLimits().checkMs, 10'000);
    EXPECT_EQ(webTimeLimits().downloadMs, 60'000);
}

TEST_F(VersionCheckTest, ACertificateNobodyTrustsIsRefusedQuietly)
{
    // Serves over HTTPS with a certificate the test treats as untrusted. The environment variable
    // set below points the check at it instead of the fixture's server.
    LocalHttpsServer stranger(UntrustedTestCertificate());
    ASSERT_TRUE(stranger.listening());
    stranger.serve(VersionPath, {200, "OK", "1.21"});
    qputenv("BRONTLE_UPDATE_SERVER", stranger.baseUrl().toUtf8());
    runCheck();
    EXPECT_EQ(action("menuNewAppVersion")->text(), "Could not check for updates");
    EXPECT_FALSE(action("menuUpdateNow")->isEnabled());
    EXPECT_FALSE(noticeShown());
    // An empty request log shows the connection was dropped before any HTTP request was sent over
    // it.
    EXPECT_TRUE(stranger.requests.isEmpty()) << "the request went out over a refused connection";
    EXPECT_EQ(ConsoleLines().filter("Could not check for updates").size(), 1);
}

class UnreachableServerTest : public VersionCheckTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnreachableServerTest, FailsQuietly)
{
    // The parameter replaces the update server address for this run.
    qputenv("BRONTLE_UPDATE_SERVER", GetParam());
    runCheck();
    EXPECT_EQ(action("menuNewAppVersion")->text(), "Could not check for updates");
    EXPECT_EQ(ConsoleLines().filter("Could not check for updates").size(), 1);
    // The fixture's own server gets nothing either, so the redirected check does not fall back to
    // it.
    EXPECT_TRUE(server->requests.isEmpty());
}

// Nothing listens on the first; the second would go out in clear text.
INSTANTIATE_TEST_SUITE_P(Addresses, UnreachableServerTest,
                         ::testing::Values("https://127.0.0.1:9", "http://127.0.0.1:9"));

// Bytes written to the preference file, and whether the notice window should open after a newer
// reply.
struct PreferenceCase {
    const char* name;
    QByteArray file;
    bool notice;
};

class NoticePreferenceTest : public VersionCheckTest, public ::testing::WithParamInterface<PreferenceCase> {};

TEST_P(NoticePreferenceTest, ThePreferenceDecidesOnlyTheWindow)
{
    const PreferenceCase& c = GetParam();
    writeFile(settingsPath("ShowMessageVersionAtStartup.txt"), c.file);
    server->serve(VersionPath, {200, "OK", "1.21"});
    runCheck();
    // The menu text and the update item are the same in every case; only the window follows the
    // file.
    EXPECT_EQ(action("menuNewAppVersion")->text(), "New version available: 1.21");
    EXPECT_TRUE(action("menuUpdateNow")->isEnabled());
    EXPECT_EQ(noticeShown(), c.notice);
}

// Only "NO" turns the notice off; any other content leaves it on.
INSTANTIATE_TEST_SUITE_P(Files, NoticePreferenceTest,
                         ::testing::Values(PreferenceCase{"Yes", "YES", true}, PreferenceCase{"No", "NO", false},
                                           PreferenceCase{"Empty", "", true},
                                           PreferenceCase{"LowerCase", "no", true},
                                           PreferenceCase{"NoWithLineEnd", "NO\r\n", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VersionCheckTest, TheWindowKeepsHandlingEventsWhileTheServerIsSlow)
{
    // Held mode keeps the answer back until release is called.
    server->serve(VersionPath, {200, "OK", "1.21", ServedReply::Mode::Held});
    startEditor();
    windows->main->checkmostrecentversiononwebsite();
    // A 5 ms ticker counts event-loop turns. Ten ticks while the answer is held show that the
    // check does not block the loop with a synchronous wait.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start();
    // The server holds its answer; meanwhile the event loop goes on.
    ASSERT_TRUE(waitFor([this] { return server->held() == 1; }));
    ASSERT_TRUE(waitFor([&ticks] { return ticks >= 10; }));
    EXPECT_EQ(action("menuNewAppVersion")->text(), Checking) << "the menu says the answer is still to come";
    EXPECT_FALSE(action("menuUpdateNow")->isEnabled());
    // After release the held answer goes out, and the menu moves from the checking text to the
    // result.
    server->release();
    ASSERT_TRUE(waitFor([this] { return action("menuNewAppVersion")->text() == "New version available: 1.21"; }));
}
