/*
 * Turns what a user types for a parameter into a report index and a value, and turns a value back
 * into a percent. Names are compared only after normalised() has reduced both sides.
 * ParseParameterValue reads hex or a percent, checks the result against ParameterValueRange, then
 * checks it against discreteValues. PercentOfRange works the other way, using the pedal's reported
 * step count when the value lies within it.
 */
#include "ParameterInput.h"

#include <QRegularExpression>
#include <cmath>

#include "editor/Parameters.h"
#include "protocol/Communication.h"

namespace {

// Lowercases and drops blanks, dashes and underscores, so "Noise Gate", "noise-gate" and
// "NOISE_GATE" all become "noisegate".
QString normalised(const QString& name)
{
    QString out;
    for (const QChar c : name)
        if (c != ' ' && c != '-' && c != '_') out += c.toLower();
    return out;
}

// Parameters that take only a few values: the switches and check boxes, and
// the harmonic pitch's table.
QList<quint32> discreteValues(int k)
{
    if (k == parHarmonicPitch) return QList<quint32>(HarmonicPitchTable.begin(), HarmonicPitchTable.end());
    switch (k) {
        case parWave:
        case parSplit:
        case parDominantNotesCut:
        case parHighNotesCut:
        case parLimitRangeUp:
        case parNoiseGateStatus:
        case parAttack: {
            const auto [low, high] = ParameterValueRange(k);
            return {low, high};
        }
        default:
            return {};
    }
}

}  // namespace

std::optional<int> ParameterIndexOfName(const QString& name)
{
    const QString wanted = normalised(name);
    // A name made only of blanks, dashes or underscores normalises to empty and matches nothing.
    if (wanted.isEmpty()) return std::nullopt;
    // Linear search, so if two names normalise alike, the lower index wins.
    for (int k = 0; k < ParameterCount; ++k)
        if (normalised(ParameterName(k)) == wanted) return k;
    return std::nullopt;
}

ParameterValueInput ParseParameterValue(int k, const QString& text)
{
    const auto [low, high] = ParameterValueRange(k);
    const QString range = QStringLiteral("0x%1..0x%2").arg(Hex8(low), Hex8(high));
    const QString t = text.trimmed();
    quint64 value = 0;
    // At most eight hex digits, so the quint64 result always fits in quint32 before the range
    // check.
    static const QRegularExpression hex(QStringLiteral("^0[xX]([0-9A-Fa-f]{1,8})$"));
    static const QRegularExpression percent(QStringLiteral("^([0-9]{1,3}(\\.[0-9]+)?)%$"));
    if (const auto m = hex.match(t); m.hasMatch()) {
        value = m.captured(1).toULongLong(nullptr, 16);
    } else if (const auto p = percent.match(t); p.hasMatch()) {
        const double share = p.captured(1).toDouble();
        if (share > 100.0) return {std::nullopt, QStringLiteral("%1 is above 100%").arg(t)};
        // The result is rounded to the nearest value: with low 0 and high 0xFF, 50% gives 127.5,
        // which llround makes 128 (0x80).
        value = quint64(std::llround(double(low) + (double(high) - double(low)) * share / 100.0));
    } else {
        return {std::nullopt, QStringLiteral("'%1' is no value: give 0x followed by up to eight hexadecimal "
                                             "digits, or a percent of the range such as 50%")
                                  .arg(text)};
    }
    if (value < low || value > high)
        return {std::nullopt, QStringLiteral("0x%1 is outside the range of %2 (%3)")
                                  .arg(Hex8(quint32(value)), ParameterName(k), range)};
    // This check runs after the range check, so a percent on a switch (0 and 1) lands on an end:
    // 50% rounds to 1.
    const QList<quint32> allowed = discreteValues(k);
    if (!allowed.isEmpty() && !allowed.contains(quint32(value))) {
        QStringList texts;
        for (quint32 a : allowed) texts << "0x" + Hex8(a);
        return {std::nullopt, QStringLiteral("%1 takes only %2, not 0x%3")
                                  .arg(ParameterName(k), texts.join(QStringLiteral(", ")), Hex8(quint32(value)))};
    }
    return {quint32(value), {}};
}

QString PercentOfRange(int k, quint32 value)
{
    // Step numbers as the pedal reports them: their share of the steps.
    if (const int steps = ReportedStepCount(k); steps > 0 && value <= quint32(steps)) {
        const double share = double(value) * 100.0 / steps;
        return QString::number(share, 'f', share == std::floor(share) ? 0 : 1) + '%';
    }
    const auto [low, high] = ParameterValueRange(k);
    // A range of a single value would divide by zero below.
    if (high == low) return QStringLiteral("0%");
    const double share = (double(value) - double(low)) * 100.0 / (double(high) - double(low));
    return QString::number(share, 'f', share == std::floor(share) ? 0 : 1) + '%';
}
