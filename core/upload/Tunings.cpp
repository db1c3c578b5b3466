/*
 * Computes the tuning bytes once, designing one note filter per note of each band in kBands and
 * collecting each filter's byte texts. BuildTuningData and TuningDataMessage then join them, the
 * latter behind a leading "0E".
 */
#include "upload/Tunings.h"

#include "upload/CoefficientCalculator.h"
#include "platform/ConsoleLog.h"

QString TuningDataText;

namespace {

struct TuningBand {
    int firstNote;  // index in the note list
    int groups;
    double boostDb;
    double q;
};

// Each band covers `groups` consecutive notes from firstNote, all designed with the same boost and
// Q.
constexpr TuningBand kBands[] = {
    {5, 18, -6.0, 11.0},
    {15, 14, -20.0, 12.0},
};

}  // namespace

const QStringList& TuningTable()
{
    // The lambda runs once, at the first call, and the result is kept for later calls.
    static const QStringList table = [] {
        QStringList texts;
        for (const TuningBand& band : kBands) {
            for (int g = 0; g < band.groups; ++g) {
                // The note list index minus ReferenceNoteIndex gives the semitone offset from A2;
                // index 5 gives -7.
                const double f0 = NoteFrequencyOfOffset(band.firstNote + g - ReferenceNoteIndex);
                texts += FilterByteTexts(DesignNoteFilter(f0, band.q, band.boostDb));
            }
        }
        return texts;
    }();
    return table;
}

void BuildTuningData()
{
    TuningDataText.clear();
    for (const QString& text : TuningTable()) TuningDataText += text;
    ConsolePrint("tuning data: " + TuningDataText);
}

QString TuningDataMessage()
{
    QString text = QStringLiteral("0E");
    for (const QString& byte : TuningTable()) text += byte;
    return text;
}
