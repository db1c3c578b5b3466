// Program entry of the Brontle MK3 editor.
#include "app/Application.h"
#include "app/Windows.h"
#include "app/main.h"
#include "settings/FunctionsUnit.h"
#include "pedal/VirtualBackend.h"
#include "usb/DeviceBackends.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// Both parsers get the same options from here, so the help text printed without a display and the
// options main parses always agree.
void describeOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription("Editor for the Brontle MK3 octave-down pedal");
    parser.addHelpOption();
    parser.addVersionOption();
    AddDeviceOptions(parser);
}

// --help and --version are answered without a display.
void answerWithoutWindows(int argc, char** argv)
{
    // Only arguments after the program name are scanned, and any one of these spellings is enough.
    // This happens before any Qt application object exists.
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        asked = asked || arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-v" || arg == "--version";
    }
    if (!asked)
        return;
    // A QCoreApplication needs no display. showHelp and showVersion end the process, and a parse
    // error exits with status 1, so main only goes on when none of these options was given.
    QCoreApplication app(argc, argv);
    app.setApplicationVersion(GetAppVersion());
    QCommandLineParser parser;
    describeOptions(parser);
    if (!parser.parse(app.arguments())) {
        fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        exit(1);
    }
    if (parser.isSet("help") || parser.isSet("help-all"))
        parser.showHelp(0);
    if (parser.isSet("version"))
        parser.showVersion();
}

}  // namespace

int main(int argc, char** argv)
{
    // This returns only when no help or version option is present; otherwise the process ends
    // inside the call.
    answerWithoutWindows(argc, argv);

    BrontleApplication app(argc, argv);
    app.setApplicationVersion(GetAppVersion());
    QCommandLineParser parser;
    describeOptions(parser);
    parser.process(app);
    // The virtual pedal is set up before the device backends are installed from the parsed device
    // options.
    pedal::UseVirtualPedal();
    InstallDeviceBackends(DeviceOptionsFrom(parser));

    // The returned object lives until main returns, so it outlasts app.exec().
    auto windows = StartEditorRun();
    return app.exec();
}
