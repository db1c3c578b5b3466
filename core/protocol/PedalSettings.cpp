/*
 * Builds the hex text of the pedal-wide settings messages and turns the matching slices of a
 * device report into stored state and front-end marks. The index-only Apply overloads forward to
 * the explicit-reply ones with ReplyValues, so both go through the same checks. Each handler
 * checks the index against the reply's size first, so a reply too short for that slice changes
 * neither pedalWideSettings nor mainState.
 */
#include "protocol/PedalSettings.h"

#include <QDir>

#include "protocol/MainState.h"
#include "platform/FrontEnd.h"
#include "platform/ConsoleLog.h"
#include "editor/EditorSend.h"
#include "editor/Parameters.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "protocol/Communication.h"
#include "settings/FunctionsUnit.h"
#include "usb/Link.h"

QString MidiChannelMessage(const QString& caption)
{
    // OMNI is sent as channel 0; any other caption goes through the number conversion, e.g. "5"
    // becomes "07" followed by Hex2 of 5.
    if (caption == "OMNI") return "0700";
    return "07" + Hex2(static_cast<quint32>(StrToInt(caption)));
}

QString BypassStoringMessage(bool store)
{
    return store ? QStringLiteral("1001") : QStringLiteral("10FF");
}

QString RangeLimitMessage(bool on)
{
    return on ? QStringLiteral("1101") : QStringLiteral("11FF");
}

QString InstrumentMessageBody(quint8 code)
{
    // Only InstrumentStandard gets the first set of five trailing bytes; InstrumentLow and any
    // other code get the second.
    return "0F" + Hex2(code) + (code == InstrumentStandard ? "0102030405" : "0203040506");
}

int MidiChannelItemOf(quint8 reported)
{
    // Both 0 and 255 map to the OMNI item 0, 1..16 map to their own item, and 17..254 give -1 so
    // that no item is checked.
    if (reported == 0 || reported == 255) return 0;
    if (reported <= 16) return reported;
    return -1;
}

void ApplyBypassStoring(int index)
{
    ApplyBypassStoring(ReplyValues, index);
}
void ApplyInstrumentRange(int index)
{
    ApplyInstrumentRange(ReplyValues, index);
}
void ApplyMidiChannel(int index)
{
    ApplyMidiChannel(ReplyValues, index);
}

PedalWideSettings pedalWideSettings;

void ApplyBypassStoring(const QVector<quint8>& reply, int index)
{
    // An out-of-range index returns before any state changes.
    if (index < 0 || index >= reply.size()) return;
    const quint8 v = reply[index];
    // Only 0 and 1 are accepted; any other value returns early, so an earlier known value stays as
    // it was.
    if (v != 0 && v != 1) return;
    pedalWideSettings.bypassStoringKnown = true;
    pedalWideSettings.bypassStoring = v == 1;
    frontEnd().bypassStoringReported(v == 1);
}

void ApplyInstrumentRange(const QVector<quint8>& reply, int index)
{
    if (index < 0 || index >= reply.size()) return;
    const quint8 v = reply[index];
    // The raw code is stored even when it is neither Standard nor Low; the front end is told only
    // for those two, with true meaning Standard.
    mainState.InstrumentRangeCode = v;
    if (v == InstrumentStandard || v == InstrumentLow) frontEnd().instrumentRangeReported(v == InstrumentStandard);
}

void ApplyMidiChannel(const QVector<quint8>& reply, int index)
{
    if (index < 0 || index >= reply.size()) return;
    const quint8 v = reply[index];
    // Unlike bypass storing, any value is stored and marked known; a value above 16 reaches the
    // front end as item -1.
    pedalWideSettings.midiChannelKnown = true;
    pedalWideSettings.midiChannel = v;
    frontEnd().midiChannelReported(MidiChannelItemOf(v));
    ConsolePrint("MIDI channel: " + QString::number(v));
}

