#pragma once
#include <QString>
#include <QStringList>
#include <array>

// Instrument tuning and note filters for the pedal's pitch tracker.

QStringList GuitarTuningItems();       // index 0 "No Tuning Selected" .. 8 "Bass Guitar"
QStringList SemitoneVariationItems();  // "-5" .. "+3"
constexpr int MaxTuningIndex = 8;
constexpr int DefaultSemitoneItem = 5;  // "0"

// Item of cmbSemitonesVariation for a variation, or -1 outside -5..+3.
int SemitoneItemIndex(int variation);

// 6 hex digits: 09, tuning index, variation as a two's-complement byte.
QString ComposeTuningMessage(quint8 tuning, qint8 variation);

// Notes of the Note Cut window in their fixed order, with their codes.
struct NoteCutNote {
    const char* name;  // objectName of the check box
    const char* text;
    int x, y;
    quint8 code;
};
extern const std::array<NoteCutNote, 8> NoteCutNotes;
// 6 hex digits: 09, the first and second checked note in the fixed order
// (FF for an absent note).  A third checked note replaces the second.
QString ComposeNoteFilterMessage(const std::array<bool, 8>& checked);
