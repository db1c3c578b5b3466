/*
 * Builds a small tool window with eight note check boxes and Save and Get buttons. It keeps a
 * running count of checked boxes, and at two it disables the unchecked ones, so the player cannot
 * click a third. Each click by the player pushes an undo entry that sets the box back. Save packs
 * the eight states, in box order, into a message, prints its parts and sends it. The constructor
 * registers the window in the global pointer, and the destructor clears it.
 */
#include "editor/NoteTrackingFilter.h"

#include "editor/EditHistory.h"

#include "console/PrintConsole.h"
#include "editor/EditorSend.h"
#include "editor/Tuning.h"
#include "platform/Timing.h"

// Null when no window exists.
TformNoteTrackingFilter* formNoteTrackingFilter = nullptr;

TformNoteTrackingFilter::TformNoteTrackingFilter(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    formNoteTrackingFilter = this;
    undoStack = new QUndoStack(this);
    AddUndoShortcuts(this, undoStack);
    setObjectName("formNoteTrackingFilter");
    setWindowTitle("Note Cut");
    setFixedSize(222, 115);

    // Listed in the same order as NoteCutNotes, so box i is stored both in its named member and at
    // index i of noteBoxes.
    QCheckBox** fields[8] = {&chkA2, &chkAdiesis2, &chkB2, &chkC3, &chkCdiesis3, &chkD3, &chkDdiesis3, &chkE3};
    for (int i = 0; i < 8; ++i) {
        const NoteCutNote& note = NoteCutNotes[i];
        auto* box = new QCheckBox(note.text, this);
        box->setObjectName(note.name);
        box->setGeometry(note.x, note.y, 55, 18);
        *fields[i] = box;
        noteBoxes << box;
        // toggled fires on every change, including undo, redo and setChecked, so the count follows
        // all of them. clicked fires only for the player, so only those changes push an entry. The
        // push runs redo, which sets the state the box already has and so toggles nothing.
        connect(box, &QCheckBox::toggled, this, [this, box] { noteChanged(box); });
        connect(box, &QCheckBox::clicked, this, [this, box](bool checked) {
            undoStack->push(new EditCommand(box->text(), [box, checked] { box->setChecked(!checked); },
                                            [box, checked] { box->setChecked(checked); }));
        });
    }
    btnSave = new QPushButton("Save", this);
    btnSave->setObjectName("btnSave");
    btnSave->setGeometry(16, 85, 80, 24);
    connect(btnSave, &QPushButton::clicked, this, &TformNoteTrackingFilter::btnSaveClick);
    btnGet = new QPushButton("Get", this);
    btnGet->setObjectName("btnGet");
    btnGet->setGeometry(128, 85, 80, 24);
}

TformNoteTrackingFilter::~TformNoteTrackingFilter()
{
    // The pointer is cleared only if it still names this window, so a newer window's registration
    // survives.
    if (formNoteTrackingFilter == this) formNoteTrackingFilter = nullptr;
}

void TformNoteTrackingFilter::noteChanged(QCheckBox* box)
{
    // For example, checking A2 and then C3 brings the count to 2 and disables the six unchecked
    // boxes; unchecking either brings it to 1 and enables them again.
    NoteCutCount += box->isChecked() ? 1 : -1;
    for (QCheckBox* other : noteBoxes)
        if (!other->isChecked()) other->setEnabled(NoteCutCount != 2);
}

void TformNoteTrackingFilter::SetPedalControlsEnabled(bool status)
{
    btnSave->setEnabled(status);
    btnGet->setEnabled(status);
    // With status true and two notes checked, the six unchecked boxes stay off; with status false
    // every box is off.
    for (QCheckBox* box : noteBoxes) box->setEnabled(status && (box->isChecked() || NoteCutCount != 2));
}

void TformNoteTrackingFilter::btnSaveClick()
{
    std::array<bool, 8> checked{};
    // The order of noteBoxes, A2 to E3, fixes which position each note takes in the message.
    for (int i = 0; i < 8; ++i) checked[i] = noteBoxes[i]->isChecked();
    const QString text = ComposeNoteFilterMessage(checked);
    // Each byte is two characters: characters 2–3 and 4–5 print as bytes 1 and 2, and half the
    // length prints as the byte count.
    ConsolePrint("byte 1: " + text.mid(2, 2));
    ConsolePrint("byte 2: " + text.mid(4, 2));
    ConsolePrint("Set note filters: " + text);
    ConsolePrint(QString::number(text.size() / 2));
    SendEditorMessage(text, true);
    platform::Sleep(100);
}
