/*
 * Links Controls I–IV and the remote footswitch to the items a user picks and back again.
 * AssignCandidates gives each control its five-parameter table, on which the item lists and report
 * decoding both rest. The compose functions turn choices into hex command text, and the decoders
 * turn a pedal report back into items and assigned flags.
 */
#include "editor/Assignments.h"

const std::array<int, 5> ContinuousAssignCandidates{parInputLevel, parHarmonicPitch, parWaveClip, parDryHPF,
                                                    parNoiseGateThreshold};
const std::array<int, 5> SwitchAssignCandidates{parDominantNotesCut, parHighNotesCut, parLimitRangeUp,
                                                parNoiseGateStatus, parAttack};

const std::array<int, 5>& AssignCandidates(int entry)
{
    // Controls III and IV get the on/off table. Every other entry, the remote included, gets the
    // continuous one.
    return entry == assignCtrlIII || entry == assignCtrlIV ? SwitchAssignCandidates : ContinuousAssignCandidates;
}

QStringList AssignItems(int entry)
{
    QStringList items{"Not Assigned"};
    // The remote has its own three items and never lists parameter names.
    if (entry == assignRemote)
        return items << "Bypass"
                     << "Preset";
    for (int k : AssignCandidates(entry)) items << ParameterName(k);
    return items;
}

// Item 0, and any item other than 1 or 2, gives FFFF.
quint16 RemoteCode(int item)
{
    switch (item) {
        case 1:
            return 0xFFFE;
        case 2:
            return 0xFFFD;
        default:
            return 0xFFFF;
    }
}

// Flags all false, four addresses of FFFF and remote FFFF give "04", ten zeros, sixteen F digits
// and "FFFF": 32 digits in all.
QString ComposeAssignMessage(const std::array<bool, AssignEntryCount>& flags,
                             const std::array<quint16, 4>& controlAddresses, quint16 remoteCode)
{
    QString text = "04";
    for (bool flag : flags) text += flag ? "01" : "00";
    for (quint16 address : controlAddresses) text += Hex4(address);
    return text + Hex4(remoteCode);
}

QString ComposeFootswitchMessage(bool shortChangePreset, bool longBypass)
{
    return QStringLiteral("08") + (shortChangePreset ? "01" : "00") + (longBypass ? "01" : "00");
}

std::optional<FootswitchPresses> DecodeFootswitchMode(int mode)
{
    if (mode < 0 || mode > 3) return std::nullopt;
    // Bit 1 is the short press and bit 0 the long press. Mode 2 gives short Change Preset and a
    // long press that is not Bypass.
    return FootswitchPresses{(mode & 2) != 0, (mode & 1) != 0};
}

std::optional<ReportedAssignments> DecodeReportedAssignments(const QVector<quint8>& reply, int offset,
                                                             const EffectParameters& parameters)
{
    // The block is 15 bytes: five flag bytes, then five big-endian address words. Entry e has its
    // flag at offset+e and its word at offset+5+2e.
    if (offset < 0 || reply.size() < offset + 15) return std::nullopt;
    ReportedAssignments result;
    result.item.fill(-1);
    for (int entry = 0; entry < AssignEntryCount; ++entry) {
        if (reply[offset + entry] == 0) {
            result.item[entry] = 0;
            continue;
        }
        // For entry 1 the address word is read from offset+7 and offset+8.
        const quint16 address = quint16(reply[offset + 5 + 2 * entry] << 8) | reply[offset + 6 + 2 * entry];
        // A remote with any other code keeps -1, so its selection stays as it was.
        if (entry == assignRemote) {
            if (address == 0xFFFE)
                result.item[entry] = 1;
            else if (address == 0xFFFD)
                result.item[entry] = 2;
            continue;
        }
        const auto& candidates = AssignCandidates(entry);
        int matched = -1;
        for (int i = 0; i < 5; ++i)
            if (parameters.address(candidates[i]) == address) matched = i;  // a later match overrides an earlier one
        // An address that matches no candidate keeps -1 and marks nothing.
        if (matched < 0) continue;
        result.item[entry] = matched + 1;
        const int k = candidates[matched];
        if (entry == assignCtrlI || entry == assignCtrlII || k == parDominantNotesCut) result.assigned[k] = true;
    }
    return result;
}
