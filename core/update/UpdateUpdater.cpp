/*
 * Keeps the updater program current before an update runs. RefreshUpdater asks the server for the
 * updater's version through the installed UpdaterRequests; the completion handler compares that
 * version with the local file's and either downloads a new copy through DownloadUpdater or calls
 * done at once. The done callback waits in refreshDone between request and reply and is taken out
 * with std::exchange, so a reply that arrives with no refresh pending does nothing. Each WebGet is
 * parented to the form and deleted later once it has completed.
 */
#include "update/UpdateUpdater.h"

#include "platform/ConsoleLog.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "update/UpdateServer.h"
#include "update/VersionText.h"
#include "update/WebRequest.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include "settings/FunctionsUnit.h"

QString serverUpdaterVersion;
QString currentUpdaterVersion;

namespace {
// A QPointer reads as null once the installed object is destroyed, so the refresh then reports
// false.
QPointer<UpdaterRequests> installedRequests;
}  // namespace

UpdaterRequests::UpdaterRequests(QObject* parent) : QObject(parent)
{
    // Two managers, one for the version query and one for the download, both owned by this object.
    NetHTTPClient1 = new QNetworkAccessManager(this);
    NetHTTPClient1->setObjectName("NetHTTPClient1");
    NetHTTPClient2 = new QNetworkAccessManager(this);
    NetHTTPClient2->setObjectName("NetHTTPClient2");
}

void SetUpdaterRequests(UpdaterRequests* requests)
{
    installedRequests = requests;
}

QString UpdaterProgramPath()
{
    // The editor's own folder, whatever the current working folder is.
    return QFileInfo(platform::environment().programFile()).absoluteDir().filePath("Brontle_Win_Updater.exe");
}

QString DownloadedUpdaterPath()
{
    // The downloaded copy goes into the same folder as the updater program.
    return QFileInfo(UpdaterProgramPath()).dir().filePath("Brontle_Win_Updater_Update.exe");
}

void RefreshUpdater(UpdaterRefreshDone done)
{
    UpdaterRequests* form = installedRequests;
    // With no installed requests, done(false) is called at once and nothing is sent.
    if (!form) {
        done(false);
        return;
    }
    // A second refresh before the first reply replaces the stored callback, so only the newest
    // done is called and the earlier one never is.
    form->refreshDone = std::move(done);
    form->NetHTTPRequest1 = QNetworkRequest(UpdateServerUrl(UpdaterVersionPath));
    // The reply is capped at MaxVersionReply bytes and limited to the check time.
    auto* query = new WebGet(form->NetHTTPClient1, form->NetHTTPRequest1, webTimeLimits().checkMs, MaxVersionReply,
                             form);
    QObject::connect(query, &WebGet::completed, form, [form, query](const WebResponse& response) {
        query->deleteLater();
        form->NetHTTPRequest1RequestCompleted(response);
    });
}

void UpdaterRequests::NetHTTPRequest1RequestCompleted(const WebResponse& response)
{
    UpdaterRefreshDone done = std::exchange(refreshDone, nullptr);
    if (!done)
        return;
    // Without any answer from the server nothing can be refreshed or fetched.
    if (!response.failure.isEmpty()) {
        platform::ShowMessage("Error: " + response.failure);
        done(false);
        return;
    }
    // A non-200 answer is shown but does not stop the refresh: serverUpdaterVersion keeps its
    // earlier value and the local updater check still runs.
    if (response.statusCode != 200) {
        platform::ShowMessage("Error: " + (response.statusText.isEmpty() ? QString::number(response.statusCode)
                                                                         : response.statusText));
    } else {
        serverUpdaterVersion = QString::fromUtf8(response.body);
        ConsolePrint("updater version on server: " + serverUpdaterVersion);
    }

    const QString local = UpdaterProgramPath();
    // A missing local updater is downloaded whatever the versions are.
    if (!QFileInfo(local).isFile()) {
        ConsolePrint("Local updater not found, proceed with download...");
        DownloadUpdater(std::move(done));
        return;
    }
    ConsolePrint("local updater exists, check version...");
    currentUpdaterVersion = ReadFileVersion(local);
    ConsolePrint("currentUpdaterVersion: " + currentUpdaterVersion);
    ConsolePrint(VersionDigits(serverUpdaterVersion));
    ConsolePrint(VersionDigits(currentUpdaterVersion));
    if (!IsVersionText(serverUpdaterVersion) || !IsVersionText(currentUpdaterVersion)) {
        // Nothing to compare: the updater in place does the update.
        ConsolePrint("The updater versions cannot be compared; the local updater is kept.");
        done(true);
        return;
    }
    // When IsNewerVersion holds for the server's version, a download follows; otherwise done(true)
    // keeps the local updater.
    if (IsNewerVersion(serverUpdaterVersion, currentUpdaterVersion)) {
        ConsolePrint("New version of the updater found on server, downloading the new updater...");
        DownloadUpdater(std::move(done));
        return;
    }
    done(true);
}

void DownloadUpdater(UpdaterRefreshDone done)
{
    UpdaterRequests* form = installedRequests;
    if (!form) {
        done(false);
        return;
    }
    form->NetHTTPRequest2 = QNetworkRequest(UpdateServerUrl(UpdaterDownloadPath));
    auto* download = new WebGet(form->NetHTTPClient2, form->NetHTTPRequest2, webTimeLimits().downloadMs,
                                MaxUpdaterBytes, form);
    QObject::connect(download, &WebGet::completed, form,
                     [download, done = std::move(done)](const WebResponse& response) {
                         download->deleteLater();
                         // Both paths are worked out again at completion time.
                         const QString problem = StoreDownloadedUpdater(response, DownloadedUpdaterPath(), UpdaterProgramPath());
                         if (!problem.isEmpty()) {
                             platform::ShowMessage("Download failed: " + problem);
                             done(false);
                             return;
                         }
                         platform::ShowMessage("New updater downloaded! Click OK to proceed with the update.");
                         done(true);
                     });
}

namespace {

// Writes `bytes` to `path` whole or not at all, executable; why not, or empty.
QString SaveExecutable(const QByteArray& bytes, const QString& path)
{
    if (const QString reason = WriteWholeFile(path, bytes); !reason.isEmpty())
        return reason;
    // The execute bits for all classes are added to the file's existing permissions.
    const QFileDevice::Permissions executable =
        QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QFile::setPermissions(path, QFile::permissions(path) | executable);
    return {};
}

}  // namespace

QString StoreDownloadedUpdater(const WebResponse& response, const QString& downloadPath,
                               const QString& updaterPath)
{
    // Checks run in order (reply problem, empty body, size above MaxUpdaterBytes), and the first
    // one that fails is returned.
    if (!response.ok())
        return response.problem();
    if (response.body.isEmpty())
        return QStringLiteral("the server sent an empty file");
    // E.g. a body of 70 MiB exceeds the 64 MiB cap, and nothing is written.
    if (response.body.size() > MaxUpdaterBytes)
        return QStringLiteral("the file is larger than %1 bytes").arg(MaxUpdaterBytes);
    // The download name is what the updater side looks for; the copy in place
    // is what gets started, so the new updater runs even where none was before.
    QString problem = SaveExecutable(response.body, downloadPath);
    // The copy in place is written only after the download copy succeeded; if the second save
    // fails, the download copy stays written.
    if (problem.isEmpty())
        problem = SaveExecutable(response.body, updaterPath);
    return problem;
}

void ResetUpdateUpdaterUnit()
{
    // Both version texts go back to empty.
    serverUpdaterVersion.clear();
    currentUpdaterVersion.clear();
}
