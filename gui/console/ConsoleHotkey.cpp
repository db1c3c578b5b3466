/*
 * Shows the debug console from any registered window when the console key is pressed. A single
 * application-wide event filter is created on the first InstallConsoleHotkey call, and each call
 * adds one window to its list. For a key event whose target's top-level window is in that list,
 * the filter accepts the ShortcutOverride so that no shortcut takes the key. It then consumes the
 * KeyPress and shows and raises formPrint, if one exists.
 */
#include "console/ConsoleHotkey.h"

#include "console/PrintConsole.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>

namespace {

class HotkeyFilter : public QObject {
public:
    // QPointer entries turn null when their window is destroyed, and a null entry never matches.
    QList<QPointer<QWidget>> windows;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!IsConsoleHotkey(key->key(), key->modifiers()))
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        // Key events arrive for child widgets, so the test uses the top-level window. That covers
        // every child of a registered window.
        QWidget* top = widget->window();
        bool ours = false;
        for (const auto& w : std::as_const(windows))
            ours = ours || (w && w == top);
        if (!ours)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // keep the key for the KeyPress below
            return true;
        }
        if (formPrint) {
            // A minimised console would stay out of sight after show().
            if (formPrint->isMinimized())
                formPrint->setWindowState(formPrint->windowState() & ~Qt::WindowMinimized);
            formPrint->show();
            formPrint->raise();
        }
        return true;
    }
};

// Created on first use and shared by every registered window; it has no parent.
HotkeyFilter* filter = nullptr;

}  // namespace

bool IsConsoleHotkey(int key, Qt::KeyboardModifiers modifiers)
{
    return key == Qt::Key_P && modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::ShiftModifier);
}

void InstallConsoleHotkey(QWidget* window)
{
    // The filter is installed on qApp only once. Later calls just append, and a window added twice
    // still matches only once per event.
    if (!filter) {
        filter = new HotkeyFilter;
        qApp->installEventFilter(filter);
    }
    filter->windows.append(window);
}
