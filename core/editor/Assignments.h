#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <optional>

#include "editor/Parameters.h"

// Control assignments (Controls I-IV and the remote footswitch) and the
// footswitch press mode: item tables, messages and the report decoding.

enum AssignEntry : int { assignCtrlI = 0, assignCtrlII, assignCtrlIII, assignCtrlIV, assignRemote, AssignEntryCount };

// Parameters selectable on Controls I/II (continuous) and III/IV (on/off),
// in item order (item 1..5).
extern const std::array<int, 5> ContinuousAssignCandidates;
extern const std::array<int, 5> SwitchAssignCandidates;
const std::array<int, 5>& AssignCandidates(int entry);

// Items of the combo boxes.
QStringList AssignItems(int entry);

// Remote footswitch codes by item: 0 "Not Assigned", 1 "Bypass", 2 "Preset".
quint16 RemoteCode(int item);

// 32 hex digits: 04, five flags, four control addresses (FFFF when not
// assigned), the remote code.
QString ComposeAssignMessage(const std::array<bool, AssignEntryCount>& flags,
                             const std::array<quint16, 4>& controlAddresses, quint16 remoteCode);

// 6 hex digits: 08, short press (00 Bypass, 01 Change Preset), long press
// (00 Change Preset, 01 Bypass).
QString ComposeFootswitchMessage(bool shortChangePreset, bool longBypass);

// The reported footswitch mode (2 x short + long); nullopt for modes other
// than 0..3.
struct FootswitchPresses {
    bool shortChangePreset;
    bool longBypass;
};
std::optional<FootswitchPresses> DecodeFootswitchMode(int mode);

// What a report's assignment block selects: per entry the item to select, or
// -1 to leave the selection; and which parameters become `is_assigned`.
struct ReportedAssignments {
    std::array<int, AssignEntryCount> item{};
    std::array<bool, ParameterCount> assigned{};
};
// nullopt when the reply does not reach the end of the block.
std::optional<ReportedAssignments> DecodeReportedAssignments(const QVector<quint8>& reply, int offset,
                                                             const EffectParameters& parameters);
