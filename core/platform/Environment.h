#pragma once
#include <QString>
#include <functional>

namespace platform {

// Operating-system services other than dialogs and timing.
class Environment {
public:
    virtual ~Environment() = default;
    // The user's documents folder; empty when the system cannot report it.
    virtual QString documentsFolder() = 0;
    // The temporary folder, in long form.
    virtual QString tempFolder() = 0;
    // Opens a web address in the user's browser.
    virtual bool openUrl(const QString& url) = 0;
    // Starts a program with administrator rights, handing it `parameterLine`
    // as its command line (arguments in double quotes where they hold blanks).
    // Empty when it started; otherwise what failed, as a short phrase for a
    // message ("pkexec is not installed", "the request was refused").
    virtual QString startElevated(const QString& program, const QString& parameterLine) = 0;
    // Whether the maker's updater, a Windows program, can run here.  Where
    // it cannot, "Update Now" sends the player to the maker's package.
    virtual bool makersUpdaterRuns();
    // The full path of the running editor program file; its folder is where
    // the updater lives.
    virtual QString programFile();
};

Environment& environment();
// How the real environment opens a web address; the desktop front end
// installs its own (the system's opener by default).
void setUrlOpener(std::function<bool(const QString&)> opener);
void setEnvironment(Environment* replacement);  // nullptr restores the real one

}  // namespace platform
