/*
 * Calculates peaking-filter coefficients for a note, a boost and a Q, and prints them as 32-bit
 * fixed-point byte texts in source-code form. The edit handlers fill the shared calculator state
 * with a note offset, Q and boost. PrintFilterCoefficients designs the filter from the state's
 * noteFrequency, q and boost. It rejects a zero Q or non-finite coefficients, then stores the
 * coefficients and their words and prints the lines. Note names and frequencies count in semitones
 * from a reference note.
 */
#include "upload/CoefficientCalculator.h"

#include <cfenv>
#include <cmath>
#include <numbers>

#include "platform/ConsoleLog.h"
#include "platform/Convert.h"

CalculatorState calculator;

const QStringList& NoteNames()
{
    static const QStringList names = [] {
        static const char* const pitch[] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
        QStringList list;
        int octave = 1;
        for (int i = 0; i < NoteCount; ++i) {
            // Names start at A1, and the octave number rises at each C: A1, A#1, B1, C2 and so on.
            if (i % 12 == 3)  // the octave number rises at each C
                ++octave;
            list.append(QString::fromLatin1(pitch[i % 12]) + QString::number(octave));
        }
        return list;
    }();
    return names;
}

double NoteFrequencyOfOffset(int offset)
{
    // Equal temperament: offset 12 doubles the reference frequency and offset -12 halves it.
    return ReferenceNoteFrequency * std::pow(2.0, offset / 12.0);
}

NoteFilter DesignNoteFilter(double f0, double q, double boostDb)
{
    const double outputGainDb = 0.0;
    // A = 10^(dB/40): 6 dB gives about 1.41; 0 dB gives 1, and the filter is flat.
    const double A = std::pow(10.0, boostDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * f0 / CalculatorSampleRate;
    // A Q of 0 would divide by zero here; PrintFilterCoefficients refuses it before calling.
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha / A;
    // Every coefficient is normalised by a0; with 0 dB output gain the extra factor is 1.
    const double g = std::pow(10.0, outputGainDb / 20.0) / a0;
    NoteFilter f;
    f.b0 = (1.0 + alpha * A) * g;
    f.b1 = -2.0 * std::cos(w0) * g;
    f.b2 = (1.0 - alpha * A) * g;
    // The feedback coefficients carry the opposite sign to a0's, so the filter adds them.
    f.a1 = 2.0 * std::cos(w0) / a0;
    f.a2 = -(1.0 - alpha / A) / a0;
    return f;
}

quint32 ToFixedPointWord(double coefficient)
{
    const int previous = std::fegetround();
    // The current rounding mode is set to nearest and restored afterwards, so the result does not
    // depend on it; halves round to even.
    std::fesetround(FE_TONEAREST);
    // Scaled by 2^23: 1.0 gives 8388608, 0x00800000.
    const double rounded = std::nearbyint(coefficient * 8388608.0);
    std::fesetround(previous);
    // The low 32 bits of the rounded value, also for values beyond 32 bits
    // (fmod is exact).
    double low = std::fmod(rounded, 4294967296.0);
    // A negative value wraps to its two's complement; for example -1.0 becomes 0xFF800000.
    if (low < 0) low += 4294967296.0;
    return static_cast<quint32>(low);
}

QStringList FilterByteTexts(const NoteFilter& filter)
{
    QStringList texts;
    for (double c : filter.asArray()) {
        const quint32 w = ToFixedPointWord(c);
        // Each coefficient gives four bytes, most significant first, as two uppercase hex digits:
        // 20 texts for the five coefficients.
        for (int shift = 24; shift >= 0; shift -= 8)
            texts.append(QStringLiteral("%1").arg((w >> shift) & 0xFF, 2, 16, QLatin1Char('0')).toUpper());
    }
    return texts;
}

QString CalculatorNumberText(double value, const QLocale& locale)
{
    // The text ends up in source code: ASCII digits and minus sign in every
    // locale (QLocale would write native digits in some); only the decimal
    // separator is the locale's.
    QString text = QString::number(value, 'g', 15);
    // For example, 1.5 with a comma locale becomes "1,5".
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

double CalculatorTextToNumber(const QString& text, const QLocale& locale)
{
    QLocale l = locale;
    // Rejecting group separators makes "1,000" fail in an English locale rather than read as 1000.
    l.setNumberOptions(l.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = l.toDouble(text.trimmed(), &ok);
    // An empty or blank text is refused explicitly and throws.
    if (!ok || text.trimmed().isEmpty())
        throw EditorError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

QStringList FilterCoefficientLines(const QString& noteName, double boostDb, double q, const NoteFilter& filter,
                                   const QLocale& locale)
{
    const QStringList bytes = FilterByteTexts(filter);
    QStringList lines;
    // For example, note "C4", boost -3 and Q 0.7 give "C4_3db_cut_Q0.7 : array[0..19] of string
    // =".
    lines.append(noteName + "_" + CalculatorNumberText(std::fabs(boostDb), locale) + "db_" +
                 (boostDb < 0 ? "cut" : "boost") + "_Q" + CalculatorNumberText(q, locale) +
                 " : array[0..19] of string =");
    // Five lines of four byte texts each; the first opens with "(" and the last ends with ");".
    for (int c = 0; c < 5; ++c) {
        QString line = c == 0 ? QStringLiteral("(") : QString();
        for (int i = 0; i < 4; ++i) {
            line += "'" + bytes[c * 4 + i] + "'";
            line += (c == 4 && i == 3) ? QStringLiteral(");") : QStringLiteral(", ");
        }
        lines.append(line);
    }
    return lines;
}

void ResetCalculator()
{
    calculator = CalculatorState{};
}

double NoteFrequency()
{
    return NoteFrequencyOfOffset(calculator.noteOffset);
}

bool PrintFilterCoefficients()
{
    if (calculator.q == 0.0) {
        ConsolePrint("Q must not be 0: no coefficients calculated");
        return false;
    }
    const NoteFilter filter = DesignNoteFilter(calculator.noteFrequency, calculator.q, calculator.boost);
    for (double c : filter.asArray()) {
        if (!std::isfinite(c)) {
            ConsolePrint("the filter has no finite coefficients for these values: nothing calculated");
            return false;
        }
    }
    calculator.filter = filter;
    const std::array<double, 5> values = filter.asArray();
    for (int i = 0; i < 5; ++i) calculator.words[i] = ToFixedPointWord(values[i]);

    const int index = calculator.noteOffset + ReferenceNoteIndex;
    // An offset outside the note list prints an empty name.
    const QString name = index >= 0 && index < NoteCount ? NoteNames()[index] : QString();
    for (const QString& line : FilterCoefficientLines(name, calculator.boost, calculator.q, filter)) ConsolePrint(line);
    return true;
}

void CalculatorNotePicked(int index)
{
    // Converts a position in NoteNames into a semitone offset from the reference note.
    calculator.noteOffset = index - ReferenceNoteIndex;
}

void CalculatorQEdited(const QString& text)
{
    // A bad text throws EditorError before the assignment, leaving q unchanged.
    calculator.q = CalculatorTextToNumber(text);
    ConsolePrint("Q: " + CalculatorNumberText(calculator.q));
}

void CalculatorBoostEdited(const QString& text)
{
    calculator.boost = CalculatorTextToNumber(text);
    ConsolePrint("boost: " + CalculatorNumberText(calculator.boost));
}
