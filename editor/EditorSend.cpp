#include "editor/EditorSend.h"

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

void SendEditorMessage(const QString& hex, bool purgeFirst)
{
    if (installedSink()) {
        installedSink()(hex, purgeFirst);
        return;
    }
    // The link's send step is wired in here once the exchange layer exists.
    Q_UNUSED(hex);
    Q_UNUSED(purgeFirst);
}
