#pragma once
#include <QString>
#include <QVector>
#include <array>

#include "editor/Assignments.h"
#include "editor/Parameters.h"

// The effect editor's state without its window: the twenty parameters the
// pedal runs, the tuning and assignment choices, the dial-write throttle's
// staged message, and the intake of the pedal's report into them.  The
// front end shows what the intake applied (FrontEnd::reportedValuesApplied
// and the calls beside it).

// Module state of the effect editor: the tuning the user picked, the
// assignment flags, and the dial-write throttle.  One place, reset with the
// parameters.
struct EffectEditorState {
    quint8 CurrentTuning = 0;
    qint8 SemitoneVariation = 0;
    std::array<bool, AssignEntryCount> AssignmentFlags{};
    bool SendNow = false;
    QString PendingDialWrite;  // hex text of the staged 7-byte dial write
};
extern EffectEditorState editorState;
void ResetEffectEditorState();

// The one set of parameter objects of a run (the effect settings window's
// `parameters`).
EffectParameters& effectParameters();
// Back to new parameter objects (the effect window's creation, tests).
void ResetEffectParameters();

// Reads the selected effect's address words into the parameters; nothing
// selected, or no image, keeps them.
void LoadParameterAddresses();
// The same from line 1 of an algorithm text; false (addresses kept, the
// reason shown) when the table cannot be read.
bool LoadParameterAddressesFrom(const QString& line1);

// Report intake: each takes the reply values and the index of its first
// value, and changes nothing when the reply does not reach that far.  The
// front end is told what changed.
void getBypassStatus(const QVector<quint8>& reply, int index);
void ApplyReportedValues(const QVector<quint8>& reply, int offset);
void ApplyReportedFootswitchMode(const QVector<quint8>& reply, int offset);
void ApplyReportedTuning(const QVector<quint8>& reply, int offset);
void ApplyReportedAssignments(const QVector<quint8>& reply, int offset);

// The last report's bypass state and footswitch presses (for a front end
// that shows them later).
struct ReportedPedalState {
    bool bypassKnown = false;
    bool bypass = false;
    bool footswitchKnown = false;
    FootswitchPresses footswitch{false, false};
};
extern ReportedPedalState reportedPedalState;

// Writes `value` to parameter k at once (console line "Send <name> string
// (standard par): ..." or "(assignable par)"); the parameter's value is the
// caller's to set.  False when the message did not go out.
bool SendParameterValue(quint32 value, int k);

// Bypass command 0D 01 (on) / 0D 00 (off), sent at once; no log line.
void SetPedalBypass(bool on);
