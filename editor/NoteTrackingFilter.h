#pragma once
#include <QWidget>

// The Note Cut window: which notes the pitch tracker ignores.
class TformNoteTrackingFilter : public QWidget {
    Q_OBJECT
public:
    explicit TformNoteTrackingFilter(QWidget* parent = nullptr);
    ~TformNoteTrackingFilter() override;
};

extern TformNoteTrackingFilter* formNoteTrackingFilter;
