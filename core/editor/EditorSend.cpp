/*
 * Routes each composed hex message either to the installed sink, which always counts as sent, or
 * to the link, with the transmit queue purged first when asked.
 */
#include "editor/EditorSend.h"

#include "protocol/Communication.h"
#include "usb/D2XXUnit.h"

namespace {
MessageSink& installedSink()
{
    static MessageSink sink;
    return sink;
}
}  // namespace

void SetMessageSink(MessageSink sink)
{
    installedSink() = std::move(sink);
}

bool SendEditorMessage(const QString& hex, bool purgeFirst)
{
    if (installedSink()) {
        installedSink()(hex, purgeFirst);
        return true;
    }
    if (purgeFirst) UsbPurgeTx();
    return SendHexMessage(hex);
}
