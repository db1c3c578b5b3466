/*
 * Provides the tuning and semitone combo box items and composes the six-hex-digit "09" messages
 * for tuning and note-cut filters.
 */
#include "editor/Tuning.h"

#include "editor/Parameters.h"

QStringList GuitarTuningItems()
{
    return {"No Tuning Selected", "Standard (EADGBE)", "Drop D (DADGBE)", "DADGAD",     "open D (DADF#AD)",
            "Blues G (DGDGBD)",   "Open A (EAC#EAE)",  "Open C (CGCGCE)", "Bass Guitar"};
}

QStringList SemitoneVariationItems()
{
    return {"-5", "-4", "-3", "-2", "-1", "0", "+1", "+2", "+3"};
}

int SemitoneItemIndex(int variation)
{
    // Maps -5..+3 onto item indices 0..8 in the order of SemitoneVariationItems: -5 gives 0, 0
    // gives 5, +3 gives 8.
    if (variation < -5 || variation > 3) return -1;
    return variation + 5;
}

QString ComposeTuningMessage(quint8 tuning, qint8 variation)
{
    // The cast gives the two's-complement byte: Standard (1) with -2 gives "0901FE".
    return "09" + Hex2(tuning) + Hex2(static_cast<quint8>(variation));
}

const std::array<NoteCutNote, 8> NoteCutNotes{{
    {"chkA2", "A2", 8, 8, 0x00},
    {"chkAdiesis2", "A#2", 8, 26, 0x01},
    {"chkB2", "B2", 8, 44, 0x02},
    {"chkC3", "C3", 8, 62, 0x03},
    {"chkCdiesis3", "C#3", 65, 8, 0x04},
    {"chkD3", "D3", 65, 26, 0x05},
    {"chkDdiesis3", "D#3", 65, 44, 0x06},
    {"chkE3", "E3", 65, 62, 0x07},
}};

QString ComposeNoteFilterMessage(const std::array<bool, 8>& checked)
{
    QString first = "FF";
    QString second = "FF";
    // Checked notes are scanned in fixed order, and each one after the first overwrites the second
    // slot. With A2, C3 and E3 checked the message is "090007"; with none checked it is "09FFFF".
    for (int i = 0; i < 8; ++i) {
        if (!checked[i]) continue;
        if (first == "FF")
            first = Hex2(NoteCutNotes[i].code);
        else
            second = Hex2(NoteCutNotes[i].code);
    }
    return "09" + first + second;
}
