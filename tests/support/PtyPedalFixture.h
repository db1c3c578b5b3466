#pragma once
#include "EditorFixture.h"
#include "PtyPedalProgram.h"
#include "platform/Timing.h"
#include "test_paths.h"
#include "usb/DeviceBackends.h"
#include "usb/FtBackend.h"

#include <QCommandLineParser>

#include <QFileInfo>
#include <QProcess>

// The editor's windows beside brontle-virtual-pedal serving a
// pseudo-terminal, on real time (a real process is on the other side).
class PtyPedalFixture : public EditorFixture {
protected:
    // Starts the pedal program with `arguments`; ptyPath is its terminal.
    void startPedal(const QStringList& arguments)
    {
        const QString program = QStringLiteral(BRONTLE_BINARY_DIR "/brontle-virtual-pedal");
        if (!QFileInfo::exists(program)) GTEST_SKIP() << "brontle-virtual-pedal is not built";
        platform::setTiming(nullptr);
        ptyPath = StartPtyPedal(pedal, arguments);
        ASSERT_TRUE(ptyPath.startsWith("/dev/")) << "brontle-virtual-pedal serves no terminal";
    }
    // The editor's own command-line handling with --port PATH, then start-up.
    void startEditorWithPort(const QString& port = {})
    {
        QCommandLineParser parser;
        AddDeviceOptions(parser);
        ASSERT_TRUE(parser.parse({"brontle-editor", "--port", port.isEmpty() ? ptyPath : port}));
        InstallDeviceBackends(DeviceOptionsFrom(parser));
        startEditor();
    }
    void TearDown() override
    {
        ft::ResetDeviceLayer();
        if (pedal.state() != QProcess::NotRunning) {
            pedal.terminate();
            if (!pedal.waitForFinished(5000)) pedal.kill();
            pedal.waitForFinished(5000);
        }
        EditorFixture::TearDown();
    }

    QProcess pedal;
    QString ptyPath;
};
