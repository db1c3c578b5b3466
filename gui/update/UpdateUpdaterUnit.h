#pragma once
#include <QWidget>

// The updater refresh under its unit's name: RefreshUpdater, DownloadUpdater
// (the core's) and the window that holds their requests.
#include "update/UpdateUpdater.h"

// Holds the updater refresh's web requests; never shown.
class TformUpdateUpdater : public QWidget {
    Q_OBJECT
public:
    explicit TformUpdateUpdater(QWidget* parent = nullptr);
    ~TformUpdateUpdater() override;

    UpdaterRequests* requests;
    QNetworkAccessManager* NetHTTPClient1;  // updater version query (the requests')
    QNetworkAccessManager* NetHTTPClient2;  // updater download
    void NetHTTPRequest1RequestCompleted(const WebResponse& response);
};

extern TformUpdateUpdater* formUpdateUpdater;
