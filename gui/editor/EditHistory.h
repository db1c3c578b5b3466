#pragma once
#include <QUndoCommand>
#include <functional>

class QUndoStack;
class QWidget;

// The player's edits in the effect settings and Note Cut windows, for Undo
// (Ctrl+Z) and Redo (Ctrl+Shift+Z, Ctrl+Y).  An edit is pushed once it has
// happened; undoing or redoing it sets the control as a player would, so the
// value goes to the pedal through the same handlers, throttle and rules.

class EditCommand : public QUndoCommand {
public:
    EditCommand(const QString& text, std::function<void()> undo, std::function<void()> redo)
        : QUndoCommand(text), undoing(std::move(undo)), redoing(std::move(redo))
    {
    }
    void undo() override { undoing(); }
    // The first redo is the push: the edit has already happened.
    void redo() override
    {
        if (pushed) redoing();
        pushed = true;
    }

private:
    std::function<void()> undoing;
    std::function<void()> redoing;
    bool pushed = false;
};

// Gives `window` its Undo and Redo shortcuts for `stack`.
void AddUndoShortcuts(QWidget* window, QUndoStack* stack);
// Forgets every edit of both windows: after a new link, an unlink, a report
// intake or a firmware upgrade the pedal's state no longer matches them.
void ClearEditHistory();
