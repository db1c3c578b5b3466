// Program entry of the Brontle MK3 editor.
#include "app/Application.h"
#include "app/Windows.h"
#include "app/main.h"
#include "settings/FunctionsUnit.h"

#include <QCommandLineParser>

int main(int argc, char** argv)
{
    BrontleApplication app(argc, argv);
    app.setApplicationVersion(GetAppVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription("Editor for the Brontle MK3 octave-down pedal");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    auto windows = CreateEditorWindows();
    windows->main->show();
    return app.exec();
}
