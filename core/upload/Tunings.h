#pragma once
#include <QString>
#include <QStringList>

// The built-in tuning data: 32 note filters for the pedal's pitch tracker,
// each five 5.23 fixed-point coefficients (b0 b1 b2 a1 a2) of four bytes.
//   groups 0-17:  notes D2 .. G3 (note list index 5 .. 22), -6 dB, Q 11
//   groups 18-31: notes C3 .. C#4 (index 15 .. 28),         -20 dB, Q 12

constexpr int TuningGroups = 32;
constexpr int TuningBytesPerGroup = 20;

// 640 texts of two upper-case hexadecimal digits, group by group, computed
// once with the console calculator's filter design.
const QStringList& TuningTable();

// The 640 texts joined: 1280 digits.  Rebuilt by BuildTuningData.
extern QString TuningDataText;

// Sets TuningDataText from TuningTable and logs "tuning data: " with it.
void BuildTuningData();

// The tuning data message as hexadecimal text: 0E, then the 640 table bytes
// (641 bytes).
QString TuningDataMessage();
