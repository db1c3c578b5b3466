#pragma once
#include <QString>
#include <QStringList>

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
    // Starts a program with administrator rights; false when it could not start.
    virtual bool startElevated(const QString& program, const QStringList& arguments) = 0;
};

Environment& environment();
void setEnvironment(Environment* replacement);  // nullptr restores the real one

}  // namespace platform
