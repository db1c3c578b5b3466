#pragma once
#include <QWidget>

// Holds the updater refresh's web requests; never shown.
class TformUpdateUpdater : public QWidget {
    Q_OBJECT
public:
    explicit TformUpdateUpdater(QWidget* parent = nullptr);
    ~TformUpdateUpdater() override;
};

extern TformUpdateUpdater* formUpdateUpdater;
