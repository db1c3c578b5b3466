#pragma once
#include "platform/Dialogs.h"

namespace platform {

// The windows' message boxes and file dialogs (Qt Widgets), centred on the
// window that asked.  The application installs them as the real dialogs.
Dialogs& qtDialogs();

}  // namespace platform
