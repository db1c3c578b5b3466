#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>
#include <array>
#include <optional>
#include <utility>

#include "protocol/Communication.h"

// The effect parameters the DSP algorithm exposes, their DSP addresses and
// the conversions between a dial's angle and the 32-bit value written to the
// DSP.  Nothing here needs a window.

class standard_parameter {
public:
    standard_parameter(const QString& name, quint16 address = 0x0000, quint8 addresses = 1)
        : num_of_addresses(addresses), parameter_name(name), address(address)
    {
    }
    bool is_assigned = false;
    quint8 num_of_addresses = 1;
    QString parameter_name;
    quint8 parameter_type = 0;
    bool control_type = false;
    quint32 value = 0;
    quint16 address = 0x0000;
};

class assignable_parameter {
public:
    assignable_parameter(const QString& name, quint16 address = 0xFFFF, bool assigned = false)
        : address(address), is_assigned(assigned), parameter_name(name)
    {
    }
    quint16 address = 0xFFFF;
    bool is_assigned = false;
    QString parameter_name;
    bool control_type = false;
    quint32 value = 0;
};

// Report order of the twenty parameters: the order of the values in the
// pedal's report, in preset files and (assignable ones) in the store message.
enum ParameterIndex : int {
    parDry = 0,
    parSubMix,
    parMinus1Oct,
    parMinus2Oct,
    parWave,
    parLowPass,
    parHighPass,
    par1stHarmonic,
    parSplit,
    parRange,
    parInputLevel,  // first assignable parameter
    parHarmonicPitch,
    parWaveClip,
    parDominantNotesCut,
    parHighNotesCut,
    parDryHPF,
    parLimitRangeUp,
    parNoiseGateStatus,
    parNoiseGateThreshold,
    parAttack,
    ParameterCount
};
constexpr int FirstAssignableParameter = parInputLevel;

// The twenty parameter objects, ten of each class, addressed by report order.
class EffectParameters {
public:
    EffectParameters();

    bool isAssignable(int k) const { return k >= FirstAssignableParameter; }
    const QString& name(int k) const;
    quint16 address(int k) const;
    void setAddress(int k, quint16 address);
    quint32 value(int k) const;
    void setValue(int k, quint32 value);

    standard_parameter& standard(int k) { return standards[k]; }
    assignable_parameter& assignable(int k) { return assignables[k - FirstAssignableParameter]; }
    const assignable_parameter& assignable(int k) const { return assignables[k - FirstAssignableParameter]; }

private:
    std::array<standard_parameter, FirstAssignableParameter> standards;
    std::array<assignable_parameter, ParameterCount - FirstAssignableParameter> assignables;
};

// Display names, in report order.
QString ParameterName(int k);

// Dial geometry: whole degrees in (-180, 180], 0 right, 90 up.  The travel
// runs clockwise from -135 (lower left) over the top to -45 (lower right);
// the 90 degrees around -90 are a dead zone.
int SnapDialAngle(int angle);
// Dial level 0..1023 of a snapped angle.
int DialAngleToLevel(int angle);
// The 32-bit dial value (level << 13) of a snapped angle.
quint32 DialAngleToValue(int angle);
// Angle that shows a reported value; scale 0x800000 for dial values, or the
// number of steps (24, 16, 22) for the step-numbered parameters.
int ValueToDialAngle(quint32 value, quint32 scale);
constexpr quint32 DialValueScale = 0x800000;
// The values a parameter can hold, lowest and highest: the dial values up to
// 1.0 (0x00800000), the on/off pairs, the harmonic pitch table.
std::pair<quint32, quint32> ParameterValueRange(int k);

// Low Pass, High Pass and Range are reported (and kept in presets) as step
// numbers 0..24, 0..16 and 0..22, but written as dial values.  The number of
// steps of parameter k, or 0 for the others.
int ReportedStepCount(int k);
// The value to write for a value in the reported form: a step number becomes
// the dial value the effect window's dial writes for it; anything else is
// written as it is.
quint32 WritableValueOf(int k, quint32 value);

// Values of the "1st Harmonic Pitch" items "-12" .. "+12".
extern const std::array<quint32, 25> HarmonicPitchTable;
// Item index whose table entry equals the value, or -1.
int HarmonicPitchIndex(quint32 value);

// Hex text of the 7-byte parameter write: 01, address, value.
QString ParameterWriteMessage(quint16 address, quint32 value);
// Hex text of the bypass command: 0D 01 (on) or 0D 00 (off).
QString BypassMessage(bool on);

// The twenty values of the pedal's report starting at `offset`; nullopt when
// the reply is too short to hold them all.
std::optional<std::array<quint32, ParameterCount>> ReportedParameterValues(const QVector<quint8>& reply, int offset);
// Console lines of the reported values, one per parameter ("Dry: \t006A8000").
QStringList ReportedValueLogLines(const EffectParameters& parameters);

// Hex text helpers: upper-case digits, zero-padded.
