#pragma once
// The updater refresh under its unit's name: RefreshUpdater, DownloadUpdater
// and the window that holds their requests.
#include "update/UpdateUpdater.h"
