/*
 * A fixed-size top-level firmware upgrade window that records itself in formFirmwareUpgrade. The
 * destructor clears that pointer only if it still points here, so a newer window's pointer is
 * kept.
 */
#include "firmware/FirmwareUpgrade.h"

TformFirmwareUpgrade* formFirmwareUpgrade = nullptr;

TformFirmwareUpgrade::TformFirmwareUpgrade(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    formFirmwareUpgrade = this;
    setObjectName("formFirmwareUpgrade");
    setWindowTitle("Firmware Upgrade");
    setFixedSize(196, 140);
}

TformFirmwareUpgrade::~TformFirmwareUpgrade()
{
    if (formFirmwareUpgrade == this)
        formFirmwareUpgrade = nullptr;
}
