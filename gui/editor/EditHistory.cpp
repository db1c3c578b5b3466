/*
 * Gives a window Ctrl+Z for undo and Ctrl+Shift+Z or Ctrl+Y for redo on its undo stack, and
 * empties the stacks of the effect settings and Note Cut windows.
 */
#include "editor/EditHistory.h"

#include <QAction>
#include <QUndoStack>
#include <QWidget>

#include "editor/FXsettings.h"
#include "editor/NoteTrackingFilter.h"

void AddUndoShortcuts(QWidget* window, QUndoStack* stack)
{
    QAction* undo = stack->createUndoAction(window);
    undo->setObjectName("actUndo");
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    // With window context a shortcut fires only in its own window, so each window's keys work on
    // that window's stack alone.
    undo->setShortcutContext(Qt::WindowShortcut);
    QAction* redo = stack->createRedoAction(window);
    redo->setObjectName("actRedo");
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    redo->setShortcutContext(Qt::WindowShortcut);
    window->addAction(undo);
    window->addAction(redo);
}

void ClearEditHistory()
{
    // Either window may not exist, so each pointer is checked before its stack is cleared.
    if (formFXsettings) formFXsettings->undoStack->clear();
    if (formNoteTrackingFilter) formNoteTrackingFilter->undoStack->clear();
}
