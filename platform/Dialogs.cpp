/*
 * Implements the dialog seam with Qt message boxes and file dialogs, each parented to the window
 * active when it opens. A file-local Qt instance backs the seam until setDialogs installs a
 * replacement, and nullptr puts it back. ShowMessage and AskYesNo forward to whichever is current,
 * so a replacement sees every dialog raised through them.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace platform {
namespace {

QWidget* dialogParent() { return QApplication::activeWindow(); }

class QtDialogs final : public Dialogs {
public:
    void message(const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                        dialogParent());
        box.exec();
    }
    bool question(const QString& text) override
    {
        QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                        QMessageBox::Yes | QMessageBox::No, dialogParent());
        // Any result other than Yes, including a dismissed box, reads as No.
        return box.exec() == QMessageBox::Yes;
    }
    QString openFile(const QString& title, const QString& folder, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(dialogParent(), title, folder, filter);
    }
    QString saveFile(const QString& title, const QString& folder, const QString& filter,
                     const QString& defaultSuffix) override
    {
        QFileDialog dialog(dialogParent(), title, folder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(defaultSuffix);
        // An empty string means the dialog was cancelled or nothing was chosen; the default suffix
        // is added only when the typed name has none.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
};

QtDialogs realDialogs;
Dialogs* current = &realDialogs;

}  // namespace

Dialogs& dialogs() { return *current; }
void setDialogs(Dialogs* replacement) { current = replacement ? replacement : &realDialogs; }

void ShowMessage(const QString& text) { dialogs().message(text); }
bool AskYesNo(const QString& text) { return dialogs().question(text); }

}  // namespace platform
