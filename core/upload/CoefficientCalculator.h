#pragma once
#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>

// Note-filter design for the pedal's DSP: one second-order peaking filter
// (the Audio EQ Cookbook's peaking equaliser at 48 kHz) centred on a note,
// with coefficients as 5.23 fixed-point words.  Used by the debug console's
// calculator and by the built-in tuning table.

constexpr double CalculatorSampleRate = 48000.0;
constexpr double ReferenceNoteFrequency = 110.0;  // A2
constexpr int ReferenceNoteIndex = 12;            // A2 in the note list
constexpr int NoteCount = 48;                     // A1 .. G#5

// The note list: "A1", "A#1", "B1", "C2", ... "G#5".
const QStringList& NoteNames();

// Frequency of the note `offset` semitones from A2: 110 * 2^(offset/12) Hz.
double NoteFrequencyOfOffset(int offset);

// b0, b1, b2, a1, a2 normalised by a0; a1 and a2 carry the DSP's sign (the
// output adds a1*y[n-1] and a2*y[n-2]).
struct NoteFilter {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    std::array<double, 5> asArray() const { return {b0, b1, b2, a1, a2}; }
};
NoteFilter DesignNoteFilter(double f0, double q, double boostDb);

// coefficient * 2^23 rounded to the nearest integer, ties to even, keeping
// the low 32 bits.  The coefficient must be finite.
quint32 ToFixedPointWord(double coefficient);

// The 20 two-digit texts of a filter: five words in the order b0 b1 b2 a1 a2,
// each most significant byte first.
QStringList FilterByteTexts(const NoteFilter& filter);

// A number in its shortest general form with up to 15 significant digits and
// the locale's decimal separator, without digit grouping; digits and minus
// sign are ASCII whatever the locale.
QString CalculatorNumberText(double value, const QLocale& locale = QLocale());
// Text to number in the locale's format; raises EditorError on anything else.
double CalculatorTextToNumber(const QString& text, const QLocale& locale = QLocale());

// The six console lines of a filter: the array declaration title, then the
// bytes of b0 (opening the list), b1, b2, a1, and a2 (closing it).
QStringList FilterCoefficientLines(const QString& noteName, double boostDb, double q, const NoteFilter& filter,
                                   const QLocale& locale = QLocale());

// The calculator's state, program-wide.
struct CalculatorState {
    int noteOffset = -12;  // semitones from A2; A1 picked
    double q = 11.0;
    double boost = -6.0;  // dB
    double noteFrequency = 0.0;
    NoteFilter filter;
    std::array<quint32, 5> words{};
};
extern CalculatorState calculator;
void ResetCalculator();

// Frequency of the picked note in Hz.
double NoteFrequency();
// Designs the filter for the current state and prints its six lines.
// A Q of 0, or a design whose coefficients are not finite, is refused with a
// console line and prints nothing; returns whether the lines were printed.
bool PrintFilterCoefficients();

// Change events of the calculator's controls, without the window.
void CalculatorNotePicked(int index);
void CalculatorQEdited(const QString& text);      // logs "Q: ..."
void CalculatorBoostEdited(const QString& text);  // logs "boost: ..."
