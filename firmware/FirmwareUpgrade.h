/*
 * Declares the firmware upgrade window class and the global pointer to its instance.
 */
#pragma once
#include <QWidget>

// The firmware upgrade window.
class TformFirmwareUpgrade : public QWidget {
    Q_OBJECT
public:
    explicit TformFirmwareUpgrade(QWidget* parent = nullptr);
    ~TformFirmwareUpgrade() override;
};

extern TformFirmwareUpgrade* formFirmwareUpgrade;
