#pragma once
#include "EditorFixture.h"
#include "LocalHttpsServer.h"

#include <QTest>
#include <memory>

// The editor against its own HTTPS server on the loopback address: the
// server's certificate is trusted the way a system trusts the real one, and
// BRONTLE_UPDATE_SERVER points the editor at it.
class UpdateFixture : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        ASSERT_EQ(TestCertificateProblem(), "");
        server = std::make_unique<LocalHttpsServer>();
        ASSERT_TRUE(server->listening());
        qputenv("BRONTLE_UPDATE_SERVER", server->baseUrl().toUtf8());
    }
    void TearDown() override
    {
        EditorFixture::TearDown();
        server.reset();
    }

    // Lets the event loop run until `done` holds; false after 10 s.
    template <typename Done>
    static bool waitFor(Done done)
    {
        return QTest::qWaitFor(done, 10'000);
    }

    std::unique_ptr<LocalHttpsServer> server;
};
