#pragma once
#include <QUndoStack>
#include <QCheckBox>
#include <QPushButton>
#include <QVector>
#include <QWidget>

// The Note Cut window: up to two notes the pitch tracker ignores.
class TformNoteTrackingFilter : public QWidget {
    Q_OBJECT
public:
    explicit TformNoteTrackingFilter(QWidget* parent = nullptr);
    ~TformNoteTrackingFilter() override;

    // The player's note choices, for Undo and Redo.
    QUndoStack* undoStack;
    QCheckBox* chkA2;
    QCheckBox* chkAdiesis2;
    QCheckBox* chkB2;
    QCheckBox* chkC3;
    QCheckBox* chkCdiesis3;
    QCheckBox* chkD3;
    QCheckBox* chkDdiesis3;
    QCheckBox* chkE3;
    QPushButton* btnSave;
    QPushButton* btnGet;

    // The eight boxes in their fixed order A2 .. E3.
    QVector<QCheckBox*> noteBoxes;
    int NoteCutCount = 0;

    void noteChanged(QCheckBox* box);
    // The boxes' change handlers by name.
    void chkA2Change() { noteChanged(chkA2); }
    void chkAdiesis2Change() { noteChanged(chkAdiesis2); }
    void chkB2Change() { noteChanged(chkB2); }
    void chkC3Change() { noteChanged(chkC3); }
    void chkCdiesis3Change() { noteChanged(chkCdiesis3); }
    void chkD3Change() { noteChanged(chkD3); }
    void chkDdiesis3Change() { noteChanged(chkDdiesis3); }
    void chkE3Change() { noteChanged(chkE3); }
    void btnSaveClick();
    // Switches every control that sends to the pedal; switched on, the
    // two-note limit applies again.
    void SetPedalControlsEnabled(bool status);
};

extern TformNoteTrackingFilter* formNoteTrackingFilter;
