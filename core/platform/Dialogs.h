#pragma once
#include <QString>

namespace platform {

// Which answer Enter gives in a Yes/No question: No where Yes destroys what
// the pedal stores.
enum class DefaultAnswer { Yes, No };

// The modal boxes and file dialogs the editor shows.  Each front end installs
// its own (message boxes, terminal prompts); tests install a scripted double.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal message box with an OK button.
    virtual void message(const QString& text) = 0;
    // A modal Yes/No question; true for Yes.  Enter gives `defaultAnswer`.
    virtual bool question(const QString& text, DefaultAnswer defaultAnswer) = 0;
    // File dialogs; an empty result means the user cancelled.  `filter` uses
    // Qt's "Description (*.ext)" form.
    virtual QString openFile(const QString& title, const QString& folder, const QString& filter) = 0;
    virtual QString saveFile(const QString& title, const QString& folder, const QString& filter,
                             const QString& defaultSuffix) = 0;
};

Dialogs& dialogs();
// Installs a replacement (tests); nullptr restores the real dialogs.
void setDialogs(Dialogs* replacement);
// The front end's own dialogs (the windows' boxes, the command line's
// prompts); until one is installed, messages are logged and questions
// answered No.
void setRealDialogs(Dialogs* frontEnds);

// Short forms used throughout the program.
void ShowMessage(const QString& text);
bool AskYesNo(const QString& text, DefaultAnswer defaultAnswer = DefaultAnswer::Yes);

}  // namespace platform
