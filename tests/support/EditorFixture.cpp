/*
 * Drives the editor's windows inside a gtest fixture. SetUp resets every module's global state and
 * aims the web check at a local address. startEditor or startEditorRun builds the windows, and the
 * helpers find widgets and actions across all top-level windows and trigger them. TearDown
 * destroys the windows, flushes queued events, resets state again and restores the environment
 * variable, so global state does not carry from one test to the next. The path helpers place files
 * under the environment double's temporary documents folder.
 */
#include "EditorFixture.h"

#include "protocol/MainState.h"
#include "app/main.h"
#include "upload/CoefficientCalculator.h"
#include "console/PrintConsole.h"
#include "editor/FXsettings.h"
#include "editor/NoteTrackingFilter.h"
#include "firmware/FirmwareUpgrade.h"
#include "protocol/Communication.h"
#include "protocol/PeriodicRead.h"
#include "settings/FunctionsUnit.h"
#include "settings/Looks.h"
#include "upload/EffectList.h"
#include "update/NewVersionMsg.h"
#include "update/UpdateUpdaterUnit.h"
#include "update/VersionCheck.h"
#include "update/WebRequest.h"
#include "usb/D2XXUnit.h"
#include "usb/FtBackend.h"
#include "usb/Link.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

void EditorFixture::resetProgramState()
{
    ResetMainState();
    ResetFunctionsUnit();
    ResetLooks();
    ResetConsoleLog();
    ResetEffectList();
    ResetCalculator();
    ConsoleAutoScroll = true;
    ft::ResetDeviceLayer();
    ResetD2XXUnit();
    ResetCommunication();
    ResetPeriodicRead();
    ResetLink();
    ResetVersionCheck();
    ResetNewVersionMsg();
    ResetUpdateUpdaterUnit();
    ResetWebTimeLimits();
    // The style sheet is application-wide, so it would outlive the destroyed windows unless
    // cleared here.
    qApp->setStyleSheet(QString());
}

void EditorFixture::SetUp()
{
    resetProgramState();
    // The web check runs a second after start-up; unless the test points it at
    // a server of its own, it goes where nothing listens, so a test that lets
    // the clock run never reaches out to the network.
    updateServerWasSet = qEnvironmentVariableIsSet("BRONTLE_UPDATE_SERVER");
    updateServerBefore = qgetenv("BRONTLE_UPDATE_SERVER");
    if (!updateServerWasSet)
        qputenv("BRONTLE_UPDATE_SERVER", "https://127.0.0.1:9");
    // A fatal failure in SetUp makes gtest skip the test body.
    ASSERT_TRUE(environment.docs.isValid());
}

void EditorFixture::TearDown()
{
    // The windows go first so that deferred deletions they queued run in the next event round,
    // before the global state is reset beneath them.
    windows.reset();
    QCoreApplication::processEvents();
    resetProgramState();
    if (updateServerWasSet)
        qputenv("BRONTLE_UPDATE_SERVER", updateServerBefore);
    else
        qunsetenv("BRONTLE_UPDATE_SERVER");
}

void EditorFixture::startEditor() { windows = CreateEditorWindows(); }

void EditorFixture::startEditorRun() { windows = StartEditorRun(); }

QList<QWidget*> EditorFixture::topWindows() const
{
    QList<QWidget*> list;
    // Before startEditor this is empty, so find and action return null.
    if (!windows)
        return list;
    list << windows->main.get() << windows->firmwareUpgrade.get() << windows->print.get()
         << windows->fxSettings.get() << windows->noteTrackingFilter.get() << windows->newVersionMsg.get()
         << windows->updateUpdater.get();
    // Any of the window pointers may be empty, and removeAll drops those nulls so callers can
    // dereference every entry.
    list.removeAll(nullptr);
    return list;
}

QAction* EditorFixture::action(const QString& name) const
{
    // The windows are searched in list order, and the first match wins when a name repeats.
    for (QWidget* top : topWindows())
        if (auto* a = top->findChild<QAction*>(name))
            return a;
    return nullptr;
}

void EditorFixture::click(const QString& actionName)
{
    QAction* a = action(actionName);
    if (!a) {
        ADD_FAILURE() << "no menu item " << actionName.toStdString();
        return;
    }
    // The check is non-fatal, so the test goes on, but a disabled item is never triggered.
    EXPECT_TRUE(a->isEnabled()) << actionName.toStdString() << " is disabled";
    if (!a->isEnabled())
        return;
    a->trigger();
}

void EditorFixture::clickButton(const QString& buttonName)
{
    auto* b = find<QPushButton>(buttonName);
    if (!b) {
        ADD_FAILURE() << "no button " << buttonName.toStdString();
        return;
    }
    QTest::mouseClick(b, Qt::LeftButton);
}

QString EditorFixture::settingsPath(const QString& fileName) const
{
    // For example, settingsPath("a.ini") gives the documents folder, then two fixed subfolders,
    // then a.ini.
    return QDir(environment.documents).filePath("KAVRO/Brontle MK3/" + fileName);
}

QString EditorFixture::makerPath(const QString& fileName) const
{
    return QDir(environment.documents).filePath("KAVRO/" + fileName);
}

QByteArray EditorFixture::readFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file yields an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void EditorFixture::writeFile(const QString& path, const QByteArray& bytes)
{
    // Missing parent folders are created first. The ASSERT returns only from this helper; the
    // calling test keeps running.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
