/*
 * Builds the window that owns the updater requests, mirrors their two network clients in its
 * fields and registers window and requests globally; its completion slot only forwards to the
 * requests.
 */
#include "update/UpdateUpdaterUnit.h"

TformUpdateUpdater* formUpdateUpdater = nullptr;

TformUpdateUpdater::TformUpdateUpdater(QWidget* parent) : QWidget(parent, Qt::Window)
{
    formUpdateUpdater = this;
    setObjectName("formUpdateUpdater");
    setWindowTitle("UpdateUpdater");
    requests = new UpdaterRequests(this);
    NetHTTPClient1 = requests->NetHTTPClient1;
    NetHTTPClient2 = requests->NetHTTPClient2;
    SetUpdaterRequests(requests);
}

TformUpdateUpdater::~TformUpdateUpdater()
{
    // Left alone when another window has since taken over the global.
    if (formUpdateUpdater == this) formUpdateUpdater = nullptr;
}

void TformUpdateUpdater::NetHTTPRequest1RequestCompleted(const WebResponse& response)
{
    requests->NetHTTPRequest1RequestCompleted(response);
}
