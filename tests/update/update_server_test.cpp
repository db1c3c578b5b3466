// The maker's server address: the build's default and the environment's override.
#include "test_paths.h"
#include "update/UpdateServer.h"

#include <gtest/gtest.h>

namespace {
// Each test starts with BRONTLE_UPDATE_SERVER unset. SetUp keeps its value and whether it was set
// at all, so TearDown restores a variable that was set empty as set, and one that was absent as
// absent.
class UpdateServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = qgetenv("BRONTLE_UPDATE_SERVER");
        wasSet = qEnvironmentVariableIsSet("BRONTLE_UPDATE_SERVER");
        qunsetenv("BRONTLE_UPDATE_SERVER");
    }
    void TearDown() override
    {
        if (wasSet)
            qputenv("BRONTLE_UPDATE_SERVER", saved);
        else
            qunsetenv("BRONTLE_UPDATE_SERVER");
    }
    QByteArray saved;
    bool wasSet = false;
};
}  // namespace

TEST_F(UpdateServerTest, TheBuildSettingIsTheDefault)
{
    // With nothing set, the base is the build's configured server, and the editor's version path
    // is appended to an https address with a host.
    EXPECT_EQ(DefaultUpdateServer(), BRONTLE_CONFIGURED_UPDATE_SERVER);
    const QUrl url = UpdateServerUrl(EditorVersionPath);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_FALSE(url.host().isEmpty());
    EXPECT_EQ(url.path(), "/download/brontle-editor-version.php");
}

TEST_F(UpdateServerTest, TheEnvironmentOverridesTheBase)
{
    struct Case {
        const char* base;
        const char* path;
        const char* url;  // empty: refused
    };
    // A trailing slash on the base yields no doubled slash, and a path in the base, as with
    // /mirror, stays before the requested path.
    const Case cases[] = {
        {"https://127.0.0.1:8443", "/download/brontle-editor-version.php",
         "https://127.0.0.1:8443/download/brontle-editor-version.php"},
        {"https://127.0.0.1:8443/", "/download/update/Brontle_Win_Updater_Version.php",
         "https://127.0.0.1:8443/download/update/Brontle_Win_Updater_Version.php"},
        {"https://example.org/mirror", "/download/update/Brontle_Win_Updater.exe",
         "https://example.org/mirror/download/update/Brontle_Win_Updater.exe"},
        {"https://localhost:9000", "/contact-us/", "https://localhost:9000/contact-us/"},
        {"https://localhost:9000", "/download/update/whatsnew.html",
         "https://localhost:9000/download/update/whatsnew.html"},
        // Never in clear text, never without a host.
        {"http://127.0.0.1:8080", "/download/brontle-editor-version.php", ""},
        {"ftp://127.0.0.1", "/contact-us/", ""},
        {"127.0.0.1:8443", "/contact-us/", ""},
        {"https://", "/contact-us/", ""},
        {"https://host/?q=1", "/contact-us/", ""},
        {"", "/contact-us/", ""},
    };
    // A refused base yields a URL whose text is empty, matching the empty expectation. Each case
    // overwrites the variable, and TearDown puts back the outer one.
    for (const Case& c : cases) {
        qputenv("BRONTLE_UPDATE_SERVER", c.base);
        EXPECT_EQ(UpdateServerUrl(c.path).toString(), QString(c.url)) << c.base;
    }
}
