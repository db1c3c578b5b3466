// The main window's part of the update check: the web version check once
// after start-up, the Info menu's items and "Update Now".
#include "app/main.h"
#include "platform/ConsoleLog.h"
#include "platform/Environment.h"
#include "settings/FunctionsUnit.h"
#include "update/NewVersionMsg.h"
#include "update/UpdateServer.h"
#include "update/VersionCheck.h"
#include "update/VersionText.h"
#include "update/WebRequest.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// The item's own text, before the check has said anything.
const QString NewVersionItemText = QStringLiteral("New version available:");

QPointer<WebGet> runningCheck;

}  // namespace

void TformMain::ConnectUpdateCommands()
{
    connect(TimerCheckWebVersion, &QTimer::timeout, this, &TformMain::checkmostrecentversiononwebsite);
    // A click on "Info" opens its menu; triggering the item itself counts too.
    connect(menuInfo, &QMenu::aboutToShow, this, &TformMain::menuInfoClick);
    connect(menuInfo->menuAction(), &QAction::triggered, this, &TformMain::menuInfoClick);
    connect(menuSupport, &QAction::triggered, this, &TformMain::menuSupportClick);
    connect(menuShowUpdateMsg, &QAction::triggered, this, &TformMain::menuShowUpdateMsgClick);
    connect(menuUpdateNow, &QAction::triggered, this, &TformMain::menuUpdateNowClick);
}

void TformMain::PrepareWebVersionCheck()
{
    NetHTTPRequest1 = QNetworkRequest(UpdateServerUrl(EditorVersionPath));
    TimerCheckWebVersion->start();
}

void TformMain::checkmostrecentversiononwebsite()
{
    // Once per run: the first tick stops the timer for good.
    TimerCheckWebVersion->stop();
    if (runningCheck)
        return;
    // The address as it is now (prepared at start-up; the same in a normal run).
    NetHTTPRequest1.setUrl(UpdateServerUrl(EditorVersionPath));
    // The window goes on handling its events while the server answers; the
    // menu says the answer is still to come.
    menuNewAppVersion->setText(QStringLiteral("Checking for updates…"));
    runningCheck = new WebGet(NetHTTPClient1, NetHTTPRequest1, webTimeLimits().checkMs, MaxVersionReply, this);
    connect(runningCheck, &WebGet::completed, this, [this, check = runningCheck.data()](const WebResponse& response) {
        check->deleteLater();
        WebRequestCompleted(response);
    });
}

void TformMain::WebRequestCompleted(const WebResponse& response)
{
    // A check that cannot be made says so in the menu and the console only:
    // it runs at start-up, where a box would be a nuisance, and claims nothing.
    auto couldNotCheck = [this](const QString& reason) {
        menuNewAppVersion->setText(CouldNotCheckText);
        menuUpdateNow->setEnabled(false);
        ConsolePrint(CouldNotCheckText + ": " + reason);
    };
    const VersionCheckOutcome outcome = JudgeVersionReply(response);
    if (outcome.kind == VersionCheckOutcome::CouldNotCheck) {
        couldNotCheck(outcome.reason);
        return;
    }
    if (outcome.kind == VersionCheckOutcome::NewVersion) {
        menuNewAppVersion->setText(NewVersionItemText + " " + newAppVersion);
        if (ShowMessageVersionAtStartup && formNewVersionMsg)
            formNewVersionMsg->show();
        menuUpdateNow->setEnabled(true);
    } else {
        menuNewAppVersion->setText("No update available");
        menuUpdateNow->setEnabled(false);
    }
}

void TformMain::menuInfoClick() { ConsolePrint("current app version: " + currentAppVersion); }

void TformMain::menuSupportClick() { OpenURL(UpdateServerUrl(SupportPath).toString()); }

void TformMain::menuShowUpdateMsgClick()
{
    // Takes effect at the next start; only an existing file is rewritten.
    const QString path = QDir(SettingsFolder()).filePath("ShowMessageVersionAtStartup.txt");
    if (QFileInfo::exists(path))
        WriteSettingText(path, menuShowUpdateMsg->isChecked() ? "YES" : "NO");
}

void TformMain::menuUpdateNowClick() { LaunchUpdate(); }

void TformMain::OpenURL(const QString& url) { platform::environment().openUrl(url); }
