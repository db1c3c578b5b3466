/*
 * Holds the twenty parameter names and objects, and the arithmetic between dial angles, dial
 * levels 0..1023 and the 32-bit values written to the pedal. An angle is snapped out of the dead
 * zone, turned into a position 0..269 along the travel, then into a level, and shifted left 13
 * bits to make a value. ValueToDialAngle goes back by finding the nearest position. Alongside sit
 * the value ranges, the three step-reported parameters, the message text and the decoding and
 * logging of a report's value block.
 */
#include "editor/Parameters.h"

#include <cmath>

namespace {

// The array index is the parameter number k; the constructor makes indexes 10..19 assignable
// parameters.
constexpr std::array<const char*, ParameterCount> parameterNames{
    "Dry",
    "Sub Mix",
    "-1 Oct",
    "-2 Oct",
    "Wave",
    "Low Pass",
    "High Pass",
    "1st Harmonic",
    "Split",
    "Range",
    "Input Level",
    "1st Harmonic Pitch",
    "Wave Clip",
    "Dominant Notes Cut",
    "High Notes Cut",
    "Dry HPF",
    "Limit Range UP",
    "Noise Gate Status",
    "Noise Gate Threshold",
    "Attack",
};

}  // namespace

QString ParameterName(int k)
{
    // k is not checked; it must be 0..ParameterCount-1.
    return QString::fromLatin1(parameterNames[k]);
}

// The first ten objects are standard and the last ten assignable, each named from ParameterName in
// index order.
EffectParameters::EffectParameters()
    : standards{standard_parameter(ParameterName(0)), standard_parameter(ParameterName(1)),
                standard_parameter(ParameterName(2)), standard_parameter(ParameterName(3)),
                standard_parameter(ParameterName(4)), standard_parameter(ParameterName(5)),
                standard_parameter(ParameterName(6)), standard_parameter(ParameterName(7)),
                standard_parameter(ParameterName(8)), standard_parameter(ParameterName(9))},
      assignables{assignable_parameter(ParameterName(10)), assignable_parameter(ParameterName(11)),
                  assignable_parameter(ParameterName(12)), assignable_parameter(ParameterName(13)),
                  assignable_parameter(ParameterName(14)), assignable_parameter(ParameterName(15)),
                  assignable_parameter(ParameterName(16)), assignable_parameter(ParameterName(17)),
                  assignable_parameter(ParameterName(18)), assignable_parameter(ParameterName(19))}
{
}

const QString& EffectParameters::name(int k) const
{
    return isAssignable(k) ? assignable(k).parameter_name : standards[k].parameter_name;
}

quint16 EffectParameters::address(int k) const
{
    return isAssignable(k) ? assignable(k).address : standards[k].address;
}

void EffectParameters::setAddress(int k, quint16 address)
{
    if (isAssignable(k))
        assignable(k).address = address;
    else
        standards[k].address = address;
}

quint32 EffectParameters::value(int k) const
{
    return isAssignable(k) ? assignable(k).value : standards[k].value;
}

void EffectParameters::setValue(int k, quint32 value)
{
    if (isAssignable(k))
        assignable(k).value = value;
    else
        standards[k].value = value;
}

// Angles strictly between -135 and -45 form the dead zone. -90 and below snap to -135, the rest to
// -45: -100 gives -135, -60 gives -45.
int SnapDialAngle(int angle)
{
    if (angle > -135 && angle < -45) return angle <= -90 ? -135 : -45;
    return angle;
}

// Positions run -135..-179 to 0..44, 180..0 to 44..224, and -1..-45 to 225..269. The level is then
// scaled so position 269 gives exactly 1023. Angle 0 is position 224, which gives
// round(224*4092/1076) = 852.
int DialAngleToLevel(int angle)
{
    int position = 0;
    if (angle >= -179 && angle <= -135)
        position = -(angle + 135);
    else if (angle >= 0 && angle <= 180)
        position = 224 - angle;
    else if (angle >= -45 && angle <= -1)
        position = 224 - angle;
    else
        position = angle <= -90 ? 0 : 269;  // an unsnapped dead-zone angle: its nearer end
    return static_cast<int>(std::lround(position * 4.0 * 1023.0 / 1076.0));
}

quint32 DialAngleToValue(int angle)
{
    // The top level, 1023, gives 1023<<13 = 0x7FE000.
    return static_cast<quint32>(DialAngleToLevel(angle)) << 13;
}

// HarmonicPitchIndex looks values up here by exact match, and ParameterValueRange takes the first
// and last entries as the range.
const std::array<quint32, 25> HarmonicPitchTable{
    0x00200000, 0x0022AAA8, 0x00255558, 0x00280000, 0x002AAAA8, 0x002D5558, 0x00300000, 0x0032AAA8, 0x00355558,
    0x00380000, 0x003AAAA8, 0x003D5558, 0x00400000, 0x00455558, 0x004AAAA8, 0x00500000, 0x00555558, 0x005AAAA8,
    0x00600000, 0x00655558, 0x006AAAA8, 0x00700000, 0x00755558, 0x007AAAA8, 0x00800000,
};

namespace {

// Dial positions 0..269 along the travel, as DialAngleToLevel counts them.
constexpr int DialPositions = 270;

// The same rounding as DialAngleToLevel, so the search below can reproduce any level an angle
// gives.
int positionLevel(int position)
{
    return static_cast<int>(std::lround(position * 4.0 * 1023.0 / 1076.0));
}

int positionAngle(int position)
{
    // Inverse of DialAngleToLevel's position mapping.
    return position < 44 ? -135 - position : 224 - position;  // 44 is 180 (and -179)
}

}  // namespace

int ValueToDialAngle(quint32 value, quint32 scale)
{
    quint32 x = 0;
    // A scale of DialValueScale or 0 means the value is already in dial form, and its level is the
    // bits above 13. Any other scale is a step count: with scale 24 and value 12, (8192/24)*12 =
    // 4092 and 4092>>3 = 511.
    if (scale == DialValueScale || scale == 0)
        x = value >> 13;
    else
        x = static_cast<quint32>((8192u / scale) * value) >> 3;
    // Levels are clamped to the top of the dial.
    if (x >= 1023) x = 1023;
    // The position whose level is nearest: a value written from an angle
    // comes back at that angle, so reading back and writing again keeps it.
    int best = 0;
    int bestDistance = 1 << 30;
    // Scans all 270 positions; on equal distances the first position found is kept.
    for (int p = 0; p < DialPositions; ++p) {
        const int distance = std::abs(positionLevel(p) - static_cast<int>(x));
        if (distance < bestDistance) {
            best = p;
            bestDistance = distance;
        }
    }
    return positionAngle(best);
}

std::pair<quint32, quint32> ParameterValueRange(int k)
{
    // Ranges are in value units. Every parameter without a case here runs from 0 to
    // DialValueScale.
    switch (k) {
        case parWave:
            return {0x00400000, 0x00600000};
        case parSplit:
        case parDominantNotesCut:
        case parHighNotesCut:
        case parLimitRangeUp:
        case parNoiseGateStatus:
            return {0, 1};
        case parAttack:
            return {0x00000800, 0x00008000};
        case parHarmonicPitch:
            return {HarmonicPitchTable.front(), HarmonicPitchTable.back()};
        default:
            return {0, DialValueScale};
    }
}


// These three parameters may report a step number instead of a dial value; 0 means the parameter
// is not stepped.
int ReportedStepCount(int k)
{
    switch (k) {
        case parLowPass:
            return 24;
        case parHighPass:
            return 16;
        case parRange:
            return 22;
        default:
            return 0;
    }
}

quint32 WritableValueOf(int k, quint32 value)
{
    const int steps = ReportedStepCount(k);
    // A value above the step count is taken to be in dial form already and written as it is. Low
    // Pass step 12 gives level 511, nearest position 134, angle 90, level 510 again, and so the
    // value 510<<13.
    if (steps == 0 || value > quint32(steps)) return value;
    return DialAngleToValue(SnapDialAngle(ValueToDialAngle(value, quint32(steps))));
}

int HarmonicPitchIndex(quint32 value)
{
    for (int i = 0; i < static_cast<int>(HarmonicPitchTable.size()); ++i)
        if (HarmonicPitchTable[i] == value) return i;
    // -1 when the value is not exactly one of the table's entries.
    return -1;
}

QString ParameterWriteMessage(quint16 address, quint32 value)
{
    // The write command: 01, then the parameter's address and the value as hex text.
    return "01" + Hex4(address) + Hex8(value);
}

QString BypassMessage(bool on)
{
    return on ? QStringLiteral("0D01") : QStringLiteral("0D00");
}

std::optional<std::array<quint32, ParameterCount>> ReportedParameterValues(const QVector<quint8>& reply, int offset)
{
    // Needs 80 bytes from offset. Each value is four bytes, most significant first.
    if (offset < 0 || reply.size() < offset + 4 * ParameterCount) return std::nullopt;
    std::array<quint32, ParameterCount> values{};
    for (int k = 0; k < ParameterCount; ++k) {
        const int i = offset + 4 * k;
        values[k] = (quint32(reply[i]) << 24) | (quint32(reply[i + 1]) << 16) | (quint32(reply[i + 2]) << 8) |
                    quint32(reply[i + 3]);
    }
    return values;
}

QStringList ReportedValueLogLines(const EffectParameters& parameters)
{
    // Labels exist only for the first seventeen parameters; the last three use their own names.
    static const char* const labels[ParameterCount - 3] = {
        "Dry: \t",
        "Sub Mix: ",
        "Sub -1: \t",
        "Sub -2: \t",
        "Wave: \t",
        "LPF: \t",
        "HPF: \t",
        "1st Harmonic: \t",
        "Split: \t",
        "Range: \t",
        "Input Lvl: \t",
        "Harmonic pitch: \t",
        "Clip: \t",
        "Dominant notes cut: \t",
        "High notes cut: \t",
        "Dry HPF: \t",
        "Limit Range UP: \t",
    };
    QStringList lines;
    for (int k = 0; k < ParameterCount; ++k) {
        const QString label =
            k < ParameterCount - 3 ? QString::fromLatin1(labels[k]) : parameters.name(k) + ": " + "\t";
        lines << label + Hex8(parameters.value(k));
    }
    return lines;
}
