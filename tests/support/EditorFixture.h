#pragma once
#include "Doubles.h"
#include "app/Windows.h"

#include <QAction>
#include <gtest/gtest.h>
#include <memory>

// Builds the seven windows the way the program entry does, with scripted
// dialogs, a virtual clock and a temporary documents folder, so that a test
// reads like a user's session.
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the program's start-up (create the windows).  Tests that need files
    // in place before start-up write them first, then call this.
    void startEditor();
    // The same as the program entry starts a run: the windows, the report
    // request at link time, and the main window shown.
    void startEditorRun();

    // Every run-time state of the program back to its start values.
    static void resetProgramState();

    // Finds a named child of any of the windows.
    template <typename T>
    T* find(const QString& name) const
    {
        for (QWidget* top : topWindows()) {
            if (top->objectName() == name)
                if (auto* self = qobject_cast<T*>(top))
                    return self;
            if (auto* child = top->findChild<T*>(name))
                return child;
        }
        return nullptr;
    }
    QAction* action(const QString& name) const;
    // Triggers a menu item as a click does (check items toggle first).
    void click(const QString& actionName);
    void clickButton(const QString& buttonName);
    QList<QWidget*> topWindows() const;

    QString settingsPath(const QString& fileName) const;
    QString makerPath(const QString& fileName) const;
    static QByteArray readFile(const QString& path);
    static void writeFile(const QString& path, const QByteArray& bytes);

    ScriptedDialogs dialogs;
    VirtualTiming timing;
    TempEnvironment environment;
    std::unique_ptr<EditorWindows> windows;

private:
    bool updateServerWasSet = false;
    QByteArray updateServerBefore;
};
