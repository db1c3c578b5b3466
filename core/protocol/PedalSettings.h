#pragma once
#include <QString>
#include <QVector>
#include <QtGlobal>

// Settings the pedal keeps for every effect: MIDI channel, bypass-status
// storing, instrument range and the range limit.  The messages are composed
// here; the main window's Settings menu sends them.

constexpr quint8 InstrumentStandard = 255;  // "Standard: Guitar or other instrument with similar range"
constexpr quint8 InstrumentLow = 186;       // "Low: Bass Guitar, Baritone, tuned down guitar etc."

// "07" and the channel; the caption is "OMNI" or "1" .. "16".  Raises the
// general conversion failure for a caption that is no number.
QString MidiChannelMessage(const QString& caption);
QString BypassStoringMessage(bool store);  // 1001 or 10FF
QString RangeLimitMessage(bool on);        // 1101 or 11FF
// The instrument message without its checksum: 0F, the code, five fixed bytes.
QString InstrumentMessageBody(quint8 code);

// Index of the MIDI channel item a reported value checks: 0 OMNI (0 or 255),
// 1..16, or -1 for none.
int MidiChannelItemOf(quint8 reported);

// What the pedal last reported of its pedal-wide settings (the instrument
// range is mainState.InstrumentRangeCode).
struct PedalWideSettings {
    bool bypassStoringKnown = false;
    bool bypassStoring = false;
    bool midiChannelKnown = false;
    quint8 midiChannel = 0;  // 0 or 255 OMNI, 1..16
};
extern PedalWideSettings pedalWideSettings;

// Reply handlers: take ReplyValues[index] and have the front end show it
// (the Settings menu marks).  They
// take the reply explicitly; an index past its end changes nothing.
void ApplyBypassStoring(const QVector<quint8>& reply, int index);
void ApplyInstrumentRange(const QVector<quint8>& reply, int index);
void ApplyMidiChannel(const QVector<quint8>& reply, int index);
// The same on the last reply (ReplyValues).
void ApplyBypassStoring(int index);
void ApplyInstrumentRange(int index);
void ApplyMidiChannel(int index);
