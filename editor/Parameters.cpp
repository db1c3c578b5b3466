/*
 * Holds the effect parameters' names and storage, and converts between dial angles, 32-bit
 * parameter values and pedal messages. EffectParameters keeps the first ten indices in standards
 * and the rest in assignables, and each accessor picks the array by index. The dial functions map
 * an angle to a 10-bit level placed above the value's low 13 bits, and back. The message helpers
 * build hex write and bypass commands and unpack a report's big-endian values.
 */
#include "editor/Parameters.h"

#include <cmath>

namespace {

// Indexed by parameter number; the constructor gives indices 0 to 9 to the standard parameters and
// 10 to 19 to the assignable ones.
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
    // No range check: k must be a valid parameter index.
    return QString::fromLatin1(parameterNames[k]);
}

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

int SnapDialAngle(int angle)
{
    // Angles strictly between -135 and -45 form the dial's dead zone and snap to its nearer end:
    // -100 gives -135, -60 gives -45, and -90 itself goes to -135.
    if (angle > -135 && angle < -45) return angle <= -90 ? -135 : -45;
    return angle;
}

int DialAngleToLevel(int angle)
{
    int position = 0;
    // Position counts degrees from the dial's low end at -135: -135 is 0, -179 and 180 are both
    // 44, 0 is 224, and -45 is 269.
    if (angle >= -179 && angle <= -135)
        position = -(angle + 135);
    else if (angle >= 0 && angle <= 180)
        position = 224 - angle;
    else if (angle >= -45 && angle <= -1)
        position = 224 - angle;
    else
        position = angle <= -90 ? 0 : 269;  // an unsnapped dead-zone angle: its nearer end
    // Scales positions 0 to 269 onto levels 0 to 1023; 1076 is 4 times 269, so 269 gives exactly
    // 1023, and 224 gives 852.
    return static_cast<int>(std::lround(position * 4.0 * 1023.0 / 1076.0));
}

quint32 DialAngleToValue(int angle)
{
    // The 10-bit level sits above 13 zero bits, so level 1023 gives 0x7FE000.
    return static_cast<quint32>(DialAngleToLevel(angle)) << 13;
}

int ValueToDialAngle(quint32 value, quint32 scale)
{
    quint32 x = 0;
    // With the dial scale, or none, the level is the value's bits above bit 13; another scale
    // first multiplies by 8192/scale in integer division, then drops three bits.
    if (scale == DialValueScale || scale == 0)
        x = value >> 13;
    else
        x = static_cast<quint32>((8192u / scale) * value) >> 3;
    if (x >= 1023) x = 1023;
    struct Segment {
        int x0, x1, y0, y1;
    };
    // Each segment maps levels x0 to x1 linearly onto angles y0 to y1, walking from -135 through
    // -179 and 180 round to -45: level 0 gives -135 and level 1023 gives -45.
    static constexpr Segment segments[] = {
        {0, 169, -135, -179}, {170, 339, 180, 135}, {340, 511, 136, 90},
        {512, 680, 89, 45},   {681, 850, 44, 0},    {851, 1023, -1, -45},
    };
    const int level = static_cast<int>(x);
    for (const Segment& s : segments) {
        if (level >= s.x0 && level <= s.x1) return s.y0 + (level - s.x0) * (s.y1 - s.y0) / (s.x1 - s.x0);
    }
    return -45;
}

const std::array<quint32, 25> HarmonicPitchTable{
    0x00200000, 0x0022AAA8, 0x00255558, 0x00280000, 0x002AAAA8, 0x002D5558, 0x00300000, 0x0032AAA8, 0x00355558,
    0x00380000, 0x003AAAA8, 0x003D5558, 0x00400000, 0x00455558, 0x004AAAA8, 0x00500000, 0x00555558, 0x005AAAA8,
    0x00600000, 0x00655558, 0x006AAAA8, 0x00700000, 0x00755558, 0x007AAAA8, 0x00800000,
};

int HarmonicPitchIndex(quint32 value)
{
    // Exact match only; a value between table entries gives -1.
    for (int i = 0; i < static_cast<int>(HarmonicPitchTable.size()); ++i)
        if (HarmonicPitchTable[i] == value) return i;
    return -1;
}

QString ParameterWriteMessage(quint16 address, quint32 value)
{
    return "01" + Hex4(address) + Hex8(value);
}

QString BypassMessage(bool on)
{
    return on ? QStringLiteral("0D01") : QStringLiteral("0D00");
}

std::optional<std::array<quint32, ParameterCount>> ReportedParameterValues(const QVector<quint8>& reply, int offset)
{
    // Needs four bytes per parameter from offset on; a shorter reply or a negative offset yields
    // no values at all rather than a partial set.
    if (offset < 0 || reply.size() < offset + 4 * ParameterCount) return std::nullopt;
    std::array<quint32, ParameterCount> values{};
    for (int k = 0; k < ParameterCount; ++k) {
        const int i = offset + 4 * k;
        // Big-endian: the first of each four bytes is the value's top byte.
        values[k] = (quint32(reply[i]) << 24) | (quint32(reply[i + 1]) << 16) | (quint32(reply[i + 2]) << 8) |
                    quint32(reply[i + 3]);
    }
    return values;
}

QStringList ReportedValueLogLines(const EffectParameters& parameters)
{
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
        // The last three parameters have no fixed label and are logged under the name held in
        // parameters.
        const QString label =
            k < ParameterCount - 3 ? QString::fromLatin1(labels[k]) : parameters.name(k) + ": " + "\t";
        lines << label + Hex8(parameters.value(k));
    }
    return lines;
}
