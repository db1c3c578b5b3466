#pragma once
#include <QString>
#include <QVector>
#include <QtGlobal>

// The pedal's report of its whole state (request 02 00) and the two version
// gates: a firmware older than the editor needs blocks everything, an
// algorithm older than the effect list's blocks all but the upload.

constexpr int DeviceInfoValueCount = 106;

// Report layout: index of the first value of each slice.
enum DeviceInfoIndex : int {
    infoFirmware = 0,
    infoAlgorithm = 1,
    infoEffect = 3,
    infoFootswitchMode = 4,
    infoTuning = 5,
    infoAssignments = 7,
    infoBypass = 22,
    infoBypassStoring = 23,
    infoInstrumentRange = 24,
    infoMidiChannel = 25,
    infoParameterValues = 26,
};

QString DeviceInfoRequestMessage();  // "0200"

// Sends the request, reads the 106 values and hands them to the windows.
void RequestDeviceInfo();
// Makes the link's call site (after Scan And Link) run RequestDeviceInfo.
void InstallDeviceInfoRequest();

// Everything after the read: labels, console lines, gates, selection of the
// pedal's effect, the effect settings window, the slices in their order.
// `replied` is false when no reply came; a reply shorter than 106 values
// sets the labels it covers, says how many values came and applies nothing.
void ApplyDeviceInfoReply(const QVector<quint8>& reply, bool replied = true);

// True when the last report passed both gates and was applied whole; false
// from the start of every request until then.
bool DeviceInfoApplied();
