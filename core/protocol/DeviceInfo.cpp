#include "protocol/DeviceInfo.h"

#include <optional>

#include "protocol/MainState.h"
#include "platform/FrontEnd.h"
#include "platform/ConsoleLog.h"
#include "editor/EffectEditor.h"
#include "upload/EffectList.h"
#include "editor/Parameters.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "protocol/PedalSettings.h"
#include "protocol/PeriodicRead.h"
#include "usb/D2XXUnit.h"
#include "usb/Link.h"

namespace {

bool lastReportApplied = false;

const QString FirmwareUpgradeSteps =
    "If current firmware is below 9 follow legacy firmware upgrade mode:\r\n"
    "1) close editor application and disconnect pedal from USB\r\n"
    "2) hold shift button while connecting pedal to USB\r\n"
    "3) start application, check Firmware Upgrade Mode in Firmware Upgrade menu\r\n"
    "4) clink Link under Connection menu\r\n"
    "5) go to Firmware Upgrade menu again and select Firmware Upgrade\r\n\r\n"
    "If current firmware is 9 or above go to Firmware Upgrade menu and follow instructions.";

void closeEffectWindow()
{
    frontEnd().closeEffectView();
}

// A request that could not be applied leaves the editor as usable as before
// it: change events send again and the periodic read drains the link.
void endUnappliedRequest()
{
    mainState.LoadingFromPedal = false;
    if (mainState.DeviceLinked && !mainState.FirmwareUpgradeMode) StartPeriodicRead();
}

// The effect list row of the reported effect number, or nullopt (shown).
std::optional<int> reportedEffectRow()
{
    const int row = StrToInt(mainState.DeviceEffectNumber);
    if (row < 0 || row >= frontEnd().effectCount()) {
        platform::ShowMessage("The pedal reports effect number " + mainState.DeviceEffectNumber +
                              ", which is not in the effect list.");
        return std::nullopt;
    }
    return row;
}

void selectEffect(int row)
{
    SelectEffectRow(row);
}

}  // namespace

QString DeviceInfoRequestMessage()
{
    return QStringLiteral("0200");
}

void ApplyDeviceInfoReply(const QVector<quint8>& reply, bool replied)
{
    lastReportApplied = false;
    if (!replied || reply.isEmpty()) {
        platform::ShowMessage("No reply from the pedal.");
        endUnappliedRequest();
        return;
    }
    // More values than a report holds: bytes of an earlier reply glued to
    // this one.  Which value is which cannot be told, so none is used.
    if (reply.size() > DeviceInfoValueCount) {
        platform::ShowMessage(QStringLiteral("The pedal's reply holds %1 values, more than the %2 of its report; "
                                             "nothing was applied.")
                                  .arg(reply.size())
                                  .arg(DeviceInfoValueCount));
        endUnappliedRequest();
        return;
    }

    mainState.DeviceFirmwareVersion = QString::number(reply[infoFirmware]);
    frontEnd().showFirmwareVersion("Device Firmware: " + mainState.DeviceFirmwareVersion);
    ConsolePrint("Firmware Version: " + mainState.DeviceFirmwareVersion);
    if (reply.size() > infoAlgorithm + 1) {
        mainState.DeviceAlgorithmVersion = Hex2(reply[infoAlgorithm]) + Hex2(reply[infoAlgorithm + 1]);
        ConsolePrint("Algorithm version: " + mainState.DeviceAlgorithmVersion);
        frontEnd().showAlgorithmVersion("Device Algorithm: " + mainState.DeviceAlgorithmVersion);
    }
    ConsolePrint("Current device firmware: " + mainState.DeviceFirmwareVersion);
    ConsolePrint("Most recent firmware: " + QString::number(mainState.RequiredFirmwareVersion));
    if (reply.size() > infoEffect) {
        mainState.DeviceEffectNumber = Hex2(reply[infoEffect]);
        ConsolePrint("Effect Number: " + mainState.DeviceEffectNumber);
    }
    if (reply.size() < DeviceInfoValueCount) {
        platform::ShowMessage(QStringLiteral("The pedal's reply holds %1 of %2 values; nothing was applied.")
                                  .arg(reply.size())
                                  .arg(DeviceInfoValueCount));
        endUnappliedRequest();
        return;
    }

    // Firmware gate.
    if (StrToInt(mainState.DeviceFirmwareVersion) < mainState.RequiredFirmwareVersion) {
        closeEffectWindow();
        platform::ShowMessage("A firmware upgrade is required. Upgrade to Firmware " +
                              QString::number(mainState.RequiredFirmwareVersion));
        platform::ShowMessage(FirmwareUpgradeSteps);
        frontEnd().pedalCommandsEnabled(false);
        return;
    }
    frontEnd().pedalCommandsEnabled(true);

    int algorithm = 0;
    std::optional<int> row;
    try {
        algorithm = StrToInt(mainState.DeviceAlgorithmVersion);
        // Algorithm gate.
        if (algorithm < mainState.RequiredAlgorithmNumber) {
            closeEffectWindow();
            platform::ShowMessage("Upload the latest version of Brontle MK3 algorithm:\r\nUpload Brontle MK3 00" +
                                  QString::number(mainState.RequiredAlgorithmNumber));
            if (const auto known = reportedEffectRow()) selectEffect(*known);
            frontEnd().deviceButtonsEnabled(false);
            return;
        }
        row = reportedEffectRow();
    } catch (const EditorError& error) {
        // Digits that are no decimal number: nothing is applied with an
        // address table that may not be the pedal's.
        closeEffectWindow();
        frontEnd().deviceButtonsEnabled(false);
        endUnappliedRequest();
        platform::ShowMessage(error.message());
        return;
    }
    if (!row) {
        closeEffectWindow();
        frontEnd().deviceButtonsEnabled(false);
        endUnappliedRequest();
        return;
    }

    // Both gates passed.
    selectEffect(*row);
    if (!frontEnd().effectViewShown()) {
        frontEnd().showEffectView();  // opening it loads the effect's addresses
    } else {
        // The open view may hold another effect's addresses: the values
        // below must go to the reported effect's, and the caption name it.
        LoadParameterAddresses();
        frontEnd().effectViewFollows();
    }
    ApplyReportedFootswitchMode(reply, infoFootswitchMode);
    ApplyReportedTuning(reply, infoTuning);
    ApplyReportedAssignments(reply, infoAssignments);
    getBypassStatus(reply, infoBypass);
    ApplyBypassStoring(reply, infoBypassStoring);
    ApplyInstrumentRange(reply, infoInstrumentRange);
    ApplyMidiChannel(reply, infoMidiChannel);
    ApplyReportedValues(reply, infoParameterValues);
    frontEnd().pedalCommandsEnabled(true);
    mainState.LoadingFromPedal = false;
    lastReportApplied = true;
    StartPeriodicRead();
}

bool DeviceInfoApplied()
{
    return lastReportApplied;
}

void RequestDeviceInfo()
{
    ExchangeLock lock("Request");
    // Refused while another command waits for the pedal (console line).  The
    // flag is left alone: it may belong to a request that is still waiting.
    if (!lock.acquired()) return;
    lastReportApplied = false;
    StopPeriodicRead();
    UsbPurgeTx();
    // The reply must hold only what the pedal sends after the request: bytes
    // that came since the last periodic read go now.
    UsbPurgeRx();
    if (!SendHexMessage(DeviceInfoRequestMessage())) {
        endUnappliedRequest();
        return;
    }
    // Let the whole reply queue up before the first read.
    platform::Sleep(200);
    const ReplyResult reply = ReadReplyValues();
    switch (reply.status) {
        case ReplyStatus::Ok:
            ApplyDeviceInfoReply(ReplyValues, true);
            return;
        case ReplyStatus::NoReply:
            // A pedal pulled during the wait gets its own message, once.
            if (DeviceGone()) {
                endUnappliedRequest();
                return;
            }
            // A pedal left in its bootloader by a cut upgrade answers no report.
            if (LinkRequestRunning() && SilentPedalAtLinkHook && SilentPedalAtLinkHook()) {
                endUnappliedRequest();
                return;
            }
            ApplyDeviceInfoReply({}, false);
            return;
        case ReplyStatus::Malformed:
            // A bootloader synchronised before (an upgrade that failed, the
            // pedal not restarted since) answers the request with NOT ACK.
            if (reply.bootloaderAnswer) {
                if (LinkRequestRunning() && SilentPedalAtLinkHook && SilentPedalAtLinkHook()) {
                    endUnappliedRequest();
                    return;
                }
                ReportMalformedReply(reply.problem.section(QStringLiteral(": "), 1, -1));
            }
            endUnappliedRequest();  // otherwise the exchange layer has shown its box
            return;
        case ReplyStatus::Busy:
            endUnappliedRequest();
            return;
    }
}

void InstallDeviceInfoRequest()
{
    RequestDeviceInfoHook = &RequestDeviceInfo;
}

