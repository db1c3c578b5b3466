#include "editor/EffectEditor.h"

#include "platform/FrontEnd.h"
#include "platform/ConsoleLog.h"
#include "editor/EditorSend.h"
#include "editor/Tuning.h"
#include "platform/Dialogs.h"
#include "platform/Resources.h"
#include "protocol/Communication.h"
#include "upload/AlgorithmImage.h"
#include "upload/EffectList.h"

// Globals shared by every intake and writer. ResetEffectEditorState puts both back to their
// defaults together.
EffectEditorState editorState;
ReportedPedalState reportedPedalState;

void ResetEffectEditorState()
{
    editorState = EffectEditorState{};
    reportedPedalState = ReportedPedalState{};
}

// A function-local static, built on first use. ResetEffectParameters replaces it whole, which
// drops any addresses already loaded into it.
EffectParameters& effectParameters()
{
    static EffectParameters parameters;
    return parameters;
}

void ResetEffectParameters()
{
    effectParameters() = EffectParameters();
}

void LoadParameterAddresses()
{
    // Nothing selected yet: the addresses stay as they are.
    if (SelectedEffectName.isEmpty()) return;
    const QString name = ResourceNameOf(SelectedEffectName);
    ConsolePrint("resource name: " + name);
    if (!platform::ResourceExists(name)) {
        // Selecting the effect has already reported the missing image; a
        // second box for the same fault would tell the player nothing new.
        ConsolePrint("no algorithm image " + name + "; parameter addresses kept");
        return;
    }
    // Only the first resource line is used for the addresses.
    if (!LoadResourceLines(name)) return;  // reported by the loader; the addresses keep their values
    LoadParameterAddressesFrom(ResourceLines.value(0));
}

bool LoadParameterAddressesFrom(const QString& line1)
{
    // 256 hex characters are the first 128 bytes, as the label says.
    ConsolePrint("filecontent (first 128 bytes): " + line1.left(256));
    QString error;
    const auto image = ParseAlgorithmImage(line1, &error);
    if (!image) {
        // A damaged table gives no parameter an address from it.
        platform::ShowMessage("The effect's parameter addresses cannot be read: " + error);
        return false;
    }
    EffectParameters& parameters = effectParameters();
    for (int k = 0; k < ParameterCount; ++k)
        if (const auto address = image->parameterAddress(k)) parameters.setAddress(k, *address);
    return true;
}

void getBypassStatus(const QVector<quint8>& reply, int index)
{
    // Out-of-range indexes are ignored. A byte other than 0 or 1 is ignored too, so the last known
    // bypass state is not overwritten.
    if (index < 0 || index >= reply.size()) return;
    if (reply[index] > 1) return;
    reportedPedalState.bypassKnown = true;
    reportedPedalState.bypass = reply[index] == 1;
    frontEnd().bypassReported(reportedPedalState.bypass);
}

void ApplyReportedValues(const QVector<quint8>& reply, int offset)
{
    // nullopt when the reply is too short, so either all twenty values are set or none is.
    const auto values = ReportedParameterValues(reply, offset);
    if (!values) return;
    EffectParameters& parameters = effectParameters();
    for (int k = 0; k < ParameterCount; ++k) parameters.setValue(k, (*values)[k]);
    for (const QString& line : ReportedValueLogLines(parameters)) ConsolePrint(line);
    frontEnd().reportedValuesApplied();
}

void ApplyReportedFootswitchMode(const QVector<quint8>& reply, int offset)
{
    if (offset < 0 || offset >= reply.size()) return;
    const int mode = reply[offset];
    // The mode is logged before decoding, so an out-of-range mode still appears on the console
    // while changing nothing.
    ConsolePrint("Footswitch Mode: " + QString::number(mode));
    const auto presses = DecodeFootswitchMode(mode);
    if (!presses) return;
    reportedPedalState.footswitchKnown = true;
    reportedPedalState.footswitch = *presses;
    frontEnd().footswitchModeReported(*presses);
}

void ApplyReportedTuning(const QVector<quint8>& reply, int offset)
{
    // Needs two bytes: the tuning and the signed semitone variation.
    if (offset < 0 || offset + 1 >= reply.size()) return;
    const quint8 tuning = reply[offset];
    // The byte is read as signed, so 0xFE becomes -2.
    const qint8 variation = static_cast<qint8>(reply[offset + 1]);
    ConsolePrint("Current Tuning: " + QString::number(tuning));
    ConsolePrint("Semitones variation: " + Hex2(reply[offset + 1]));
    // Values the boxes have no item for leave them (and the state they
    // mirror) as they were.
    int tuningItem = -1;
    // Tuning and variation are judged separately. An item of -1 tells the front end to leave that
    // box as it was.
    if (tuning <= MaxTuningIndex) {
        editorState.CurrentTuning = tuning;
        tuningItem = tuning;
    } else {
        ConsolePrint("Reported tuning " + QString::number(tuning) + " has no entry; the tuning is left as it was");
    }
    const int item = SemitoneItemIndex(variation);
    if (item >= 0) {
        editorState.SemitoneVariation = variation;
    } else {
        ConsolePrint("Reported semitone variation " + QString::number(variation) +
                     " is outside -5..+3; the variation is left as it was");
    }
    frontEnd().tuningReported(tuningItem, item);
}

void ApplyReportedAssignments(const QVector<quint8>& reply, int offset)
{
    EffectParameters& parameters = effectParameters();
    const auto reported = DecodeReportedAssignments(reply, offset, parameters);
    if (!reported) return;
    // Every parameter from FirstAssignableParameter on is overwritten with the decode, so one not
    // reported as assigned becomes false.
    for (int k = FirstAssignableParameter; k < ParameterCount; ++k)
        parameters.assignable(k).is_assigned = reported->assigned[k];
    frontEnd().assignmentsReported(*reported);
}

void SetPedalBypass(bool on)
{
    // The front end shows what the pedal now does, without sending again.
    if (SendEditorMessage(BypassMessage(on))) frontEnd().bypassSet(on);
}

bool SendParameterValue(quint32 value, int k)
{
    const EffectParameters& parameters = effectParameters();
    // Uses the parameter's current address, so LoadParameterAddresses has to have run for the
    // selected effect.
    const QString text = ParameterWriteMessage(parameters.address(k), value);
    ConsolePrint("Send " + parameters.name(k) +
                 (parameters.isAssignable(k) ? " string (assignable par): " : " string (standard par): ") + text);
    return SendEditorMessage(text);
}
