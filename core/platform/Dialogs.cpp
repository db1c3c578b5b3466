#include "platform/Dialogs.h"

#include <cstdio>

#include "platform/ConsoleLog.h"

namespace platform {
namespace {

// Before a front end installs its dialogs: messages go to the log and to
// the error stream, every question is answered No (nothing is done that was
// not agreed to) and no file is chosen.
class UnattendedDialogs : public Dialogs {
public:
    void message(const QString& text) override
    {
        ConsolePrint("message: " + text);
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool question(const QString& text, DefaultAnswer) override
    {
        ConsolePrint("question answered No (no one to ask): " + text);
        return false;
    }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }
};

UnattendedDialogs unattended;
Dialogs* real = &unattended;
Dialogs* current = &unattended;

}  // namespace

Dialogs& dialogs() { return *current; }
void setDialogs(Dialogs* replacement) { current = replacement ? replacement : real; }
void setRealDialogs(Dialogs* frontEnds)
{
    const bool following = current == real;
    real = frontEnds ? frontEnds : &unattended;
    if (following) current = real;
}

void ShowMessage(const QString& text) { dialogs().message(text); }
bool AskYesNo(const QString& text, DefaultAnswer defaultAnswer) { return dialogs().question(text, defaultAnswer); }

}  // namespace platform
