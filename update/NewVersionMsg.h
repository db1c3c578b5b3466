/*
 * Declares the new-version notice window and the global pointer its constructor sets.
 */
#pragma once
#include <QWidget>

// The new-version notice.
class TformNewVersionMsg : public QWidget {
    Q_OBJECT
public:
    explicit TformNewVersionMsg(QWidget* parent = nullptr);
    ~TformNewVersionMsg() override;
};

extern TformNewVersionMsg* formNewVersionMsg;
