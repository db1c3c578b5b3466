#pragma once
#include <QNetworkRequest>
#include <QObject>
#include <functional>

class QNetworkAccessManager;
struct WebResponse;

// Called when the updater refresh is over: true when the update may go on to
// start the updater, false when it stops here (the reason was shown).
using UpdaterRefreshDone = std::function<void(bool goOn)>;

// The updater refresh's web requests and the handling of the server's
// replies.  Its owner (the never-shown TformUpdateUpdater window) installs
// it with SetUpdaterRequests; without one nothing is refreshed.
class UpdaterRequests : public QObject {
    Q_OBJECT
public:
    explicit UpdaterRequests(QObject* parent = nullptr);

    QNetworkAccessManager* NetHTTPClient1;  // updater version query
    QNetworkRequest NetHTTPRequest1;
    QNetworkAccessManager* NetHTTPClient2;  // updater download
    QNetworkRequest NetHTTPRequest2;

    void NetHTTPRequest1RequestCompleted(const WebResponse& response);

private:
    friend void RefreshUpdater(UpdaterRefreshDone done);
    friend void DownloadUpdater(UpdaterRefreshDone done);
    UpdaterRefreshDone refreshDone;
};
void SetUpdaterRequests(UpdaterRequests* requests);

// The updater's version on the server, as received; the local updater's
// file version.
extern QString serverUpdaterVersion;
extern QString currentUpdaterVersion;

// The updater program: "Brontle_Win_Updater.exe" in the editor's program folder.
QString UpdaterProgramPath();
// Where a downloaded updater is kept for the updater side to take into use:
// "Brontle_Win_Updater_Update.exe" in the editor's program folder.
QString DownloadedUpdaterPath();

// Asks the server for the updater's version and downloads the updater when
// the local one is missing or older; `done` follows, also after a failure.
void RefreshUpdater(UpdaterRefreshDone done);
// Fetches the updater and, only when it arrived whole, stores it under the
// download name and puts it in place of the local one, both executable.
// `done` gets false after a failed download.
void DownloadUpdater(UpdaterRefreshDone done);

// Stores a downloaded updater at `downloadPath` and then at `updaterPath`:
// only a whole reply with status 200 and a body is written, each through a
// save that replaces the old file only once the new one is complete.  Returns
// why it was not stored, or empty.
QString StoreDownloadedUpdater(const WebResponse& response, const QString& downloadPath,
                               const QString& updaterPath);

// The largest updater the editor accepts.
constexpr qint64 MaxUpdaterBytes = 64 * 1024 * 1024;

// Back to the start values (tests).
void ResetUpdateUpdaterUnit();
