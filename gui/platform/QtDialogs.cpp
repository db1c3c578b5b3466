#include "platform/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QSpacerItem>

namespace platform {
namespace {

// The window that asked: the one the player works in.  When the editor is
// not the active application (or under a platform without activation), the
// window of the last focused control, else the main window; never the whole
// screen while an editor window is shown.
QWidget* dialogParent()
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window()->isVisible()) return focus->window();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(top) && top->isVisible()) return top;
    return nullptr;
}

// A message box wide enough that the window manager can show its whole
// title beside the title bar's icon and buttons; a short message would
// otherwise give a box whose title is cut ("Bron...itor").
void fitTitle(QMessageBox& box)
{
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int titleBarRoom = 4 * QFontMetrics(titleFont).height() + 48;  // icon, three buttons, margins
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + titleBarRoom;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

int execCentred(QMessageBox& box)
{
    fitTitle(box);
    // A parented dialog opens centred on its parent's window.
    return box.exec();
}

class QtDialogs final : public Dialogs {
public:
    void message(const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                        dialogParent());
        execCentred(box);
    }
    bool question(const QString& text, DefaultAnswer defaultAnswer) override
    {
        QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                        QMessageBox::Yes | QMessageBox::No, dialogParent());
        box.setDefaultButton(defaultAnswer == DefaultAnswer::No ? QMessageBox::No : QMessageBox::Yes);
        return execCentred(box) == QMessageBox::Yes;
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
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
};

}  // namespace

Dialogs& qtDialogs()
{
    static QtDialogs dialogs;
    return dialogs;
}

}  // namespace platform
