/*
 * Creates the updater window and records the latest instance in formUpdateUpdater, which the
 * destructor clears only while it still points here.
 */
#include "update/UpdateUpdater.h"

TformUpdateUpdater* formUpdateUpdater = nullptr;

TformUpdateUpdater::TformUpdateUpdater(QWidget* parent) : QWidget(parent, Qt::Window)
{
    formUpdateUpdater = this;
    setObjectName("formUpdateUpdater");
    setWindowTitle("UpdateUpdater");
}

TformUpdateUpdater::~TformUpdateUpdater()
{
    if (formUpdateUpdater == this)
        formUpdateUpdater = nullptr;
}
