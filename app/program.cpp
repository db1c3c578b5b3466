// Program entry of the Brontle MK3 editor.
#include "app/Application.h"
#include "app/Windows.h"
#include "app/main.h"
#include "protocol/DeviceInfo.h"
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
    AddDeviceOptions(parser);
    parser.process(app);
    InstallDeviceBackends(DeviceOptionsFrom(parser));

    auto windows = CreateEditorWindows();
    InstallDeviceInfoRequest();  // a link asks the pedal for its report
    windows->main->show();
    return app.exec();
}
