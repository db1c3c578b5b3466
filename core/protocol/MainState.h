#pragma once
#include <QString>
#include <QtGlobal>

// Run-time state of the main window's unit, shared by the subsystems.
// Nothing of it is saved; ResetMainState() restores the start values (tests).
struct MainRunState {
    bool DeviceLinked = false;
    bool FirmwareUpgradeMode = false;
    bool LegacyUpgradeMode = false;
    bool LoadingFromPedal = false;
    QString DeviceFirmwareVersion = "0";
    QString DeviceAlgorithmVersion;
    QString DeviceEffectNumber;
    qint32 RequiredFirmwareVersion = 0;
    qint32 RequiredAlgorithmNumber = 0;
    QString DeviceSerialNumber;
    quint8 InstrumentRangeCode = 0;
    bool ReportUSBErrors = false;
    bool AllParametersEnabled = false;  // "Enable All Parameters" (hidden menu item)
};

extern MainRunState mainState;
void ResetMainState();
