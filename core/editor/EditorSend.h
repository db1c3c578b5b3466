#pragma once
#include <QString>
#include <functional>

// The one door through which the editor's windows send a composed message
// (hex text, two digits per byte) to the pedal.  In the program it is the
// link's SendHexMessage, with the transmit queue purged first where a
// command asks for it; tests may put a recorder in its place.
using MessageSink = std::function<void(const QString& hex, bool purgeFirst)>;

// False when nothing was written (link busy, text not hex, driver failure).
bool SendEditorMessage(const QString& hex, bool purgeFirst = false);
// nullptr (an empty function) restores the link.
void SetMessageSink(MessageSink sink);
