// Program entry of the Brontle MK3 editor.
#include "app/Application.h"
#include "app/Windows.h"
#include "app/main.h"
#include "settings/FunctionsUnit.h"
#include "usb/DeviceBackends.h"

#include <QCommandLineParser>

int main(int argc, char** argv)
{
    BrontleApplication app(argc, argv);
    app.setApplicationVersion(GetAppVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription("Editor for the Brontle MK3 octave-down pedal");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption virtualPedalOption("virtual-pedal", "List the built-in virtual pedal as a device.");
    const QCommandLineOption portOption("port", "List the serial port PATH as a device (a pseudo-terminal will do).",
                                        "PATH");
    parser.addOption(virtualPedalOption);
    parser.addOption(portOption);
    parser.process(app);

    DeviceOptions devices;
    devices.virtualPedal = parser.isSet(virtualPedalOption);
    devices.ports = parser.values(portOption);
    InstallDeviceBackends(devices);

    auto windows = CreateEditorWindows();
    windows->main->show();
    return app.exec();
}
