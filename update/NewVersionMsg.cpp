/*
 * Builds the new-version notice as a fixed-size window at a set position, and keeps the global
 * formNewVersionMsg pointing at the most recently constructed notice.
 */
#include "update/NewVersionMsg.h"

TformNewVersionMsg* formNewVersionMsg = nullptr;

TformNewVersionMsg::TformNewVersionMsg(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    formNewVersionMsg = this;
    setObjectName("formNewVersionMsg");
    setWindowTitle("New Version");
    setFixedSize(268, 151);
    move(81, 318);
}

TformNewVersionMsg::~TformNewVersionMsg()
{
    // Clears the global only if no later notice has replaced it.
    if (formNewVersionMsg == this)
        formNewVersionMsg = nullptr;
}
