/*
 * Checks the coefficient arithmetic and the calculator window built on it: the rounding of a
 * coefficient to a 32-bit fixed-point word, the 48 note names and their frequencies, the design of
 * the note filter, and the window's handling of its boxes. The window tests run through
 * EditorFixture and share its global `calculator` state: editing a box stores the value and logs
 * it to the console, calc() clears the console and clicks the button, and the printed array is
 * read back with ConsoleLines(). SetUp and TearDown both reset the default locale to C, so a test
 * that switches to German or Persian cannot leak its decimal separator into the next one.
 */
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <cmath>

#include "EditorFixture.h"
#include "upload/CoefficientCalculator.h"
#include "console/PrintConsole.h"
#include "platform/Convert.h"
#include "upload/Tunings.h"

namespace {

struct WordCase {
    double coefficient;
    quint32 word;
};

// gtest prints a failing parameter with this; only the coefficient is shown.
void PrintTo(const WordCase& c, std::ostream* os)
{
    *os << c.coefficient;
}

class FixedPointWordTest : public ::testing::TestWithParam<WordCase> {};

// One unit is 2^-23, so 1.0 becomes 0x00800000. Halves go to the even word (1.5 and 2.5 units both
// give 2, 2.6 gives 3), negatives are two's complement (-1.5 units gives 0xFFFFFFFE), and large
// values wrap modulo 2^32: 256.0 is 2^31 = 0x80000000, 512.0 wraps to 0, and -300.0 is 2^32 -
// 0x96000000 = 0x6A000000.
TEST_P(FixedPointWordTest, RoundsToNearestEvenAndKeepsLow32Bits)
{
    EXPECT_EQ(ToFixedPointWord(GetParam().coefficient), GetParam().word)
        << std::hex << ToFixedPointWord(GetParam().coefficient);
}

// 8388608 is 2^23, one unit of the word's fraction.
constexpr double lsb = 1.0 / 8388608.0;

INSTANTIATE_TEST_SUITE_P(Cases, FixedPointWordTest,
                         ::testing::Values(WordCase{1.0, 0x00800000}, WordCase{-1.0, 0xFF800000}, WordCase{0.0, 0},
                                           WordCase{0.5 * lsb, 0}, WordCase{1.5 * lsb, 2}, WordCase{2.5 * lsb, 2},
                                           WordCase{-0.5 * lsb, 0}, WordCase{-1.5 * lsb, 0xFFFFFFFE},
                                           WordCase{-2.5 * lsb, 0xFFFFFFFE}, WordCase{2.6 * lsb, 3},
                                           WordCase{255.0, 0x7F800000}, WordCase{256.0, 0x80000000},
                                           WordCase{300.0, 0x96000000}, WordCase{-300.0, 0x6A000000},
                                           WordCase{512.0, 0}, WordCase{513.0, 0x00800000}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// An octave number changes at C, so B1 (index 2) is followed by C2; A2 is at 12 and A4 at 36, and
// index minus 12 gives the offset NoteFrequencyOfOffset takes.
TEST(NoteList, FortyEightNamesFromA1ToGSharp5)
{
    const QStringList& names = NoteNames();
    ASSERT_EQ(names.size(), 48);
    EXPECT_EQ(names.first(), "A1");
    EXPECT_EQ(names[2], "B1");
    EXPECT_EQ(names[3], "C2");
    EXPECT_EQ(names[5], "D2");
    EXPECT_EQ(names[12], "A2");
    EXPECT_EQ(names[22], "G3");
    EXPECT_EQ(names[28], "C#4");
    EXPECT_EQ(names[36], "A4");
    EXPECT_EQ(names[47], "G#5");
}

// Offsets count semitones from A2 at 110 Hz: -12 gives 55 Hz, 24 gives 440 Hz, and 35 (G#5) gives
// 110 * 2^(35/12), about 830.61 Hz.
TEST(NoteList, FrequenciesFromA2)
{
    EXPECT_DOUBLE_EQ(NoteFrequencyOfOffset(-12), 55.0);
    EXPECT_DOUBLE_EQ(NoteFrequencyOfOffset(0), 110.0);
    EXPECT_DOUBLE_EQ(NoteFrequencyOfOffset(24), 440.0);
    EXPECT_NEAR(NoteFrequencyOfOffset(35), 830.61, 0.01);
}

// With 0 dB boost b0 is exactly 1.0 and the feed-forward terms mirror the negated feedback terms
// word for word.
TEST(NoteFilterDesign, ZeroBoostIsTransparentBetweenFeedForwardAndFeedback)
{
    const NoteFilter f = DesignNoteFilter(440.0, 1.41, 0.0);
    EXPECT_EQ(ToFixedPointWord(f.b0), 0x00800000u);
    EXPECT_EQ(ToFixedPointWord(f.b1), ToFixedPointWord(-f.a1));
    EXPECT_EQ(ToFixedPointWord(f.b2), ToFixedPointWord(-f.a2));
}

class CalculatorWindowTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // The C locale is set before the editor starts, so the boxes begin with "1.41" and "0"
        // written with a point.
        QLocale::setDefault(QLocale::c());
        startEditor();
        print = windows->print.get();
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        EditorFixture::TearDown();
    }
    // setText alone does not emit editingFinished; emitting it runs the window's handler as when
    // the user leaves the box.
    void edit(QLineEdit* box, const QString& text)
    {
        box->setText(text);
        emit box->editingFinished();
    }
    void calc()
    {
        // Clearing first leaves only this calculation's output in ConsoleLines().
        print->btnClearClick();
        print->btnGetNoteFrequency->click();
    }
    TformPrint* print = nullptr;
};

// The calculator starts from A1 (offset -12), Q 11 and -6 dB, not from the 1.41 and 0 the boxes
// show; a box is read only once it is edited, and the frequency stays 0 until a calculation.
TEST_F(CalculatorWindowTest, StartsWithA1Q11AndMinus6dBWhateverTheBoxesShow)
{
    EXPECT_EQ(print->cmbNotePicker->count(), 48);
    EXPECT_EQ(print->cmbNotePicker->currentText(), "A1");
    EXPECT_FALSE(print->cmbNotePicker->isVisibleTo(print));
    EXPECT_EQ(print->btnGetNoteFrequency->text(), "Calc Coeff.");
    EXPECT_EQ(print->edtQ->text(), "1.41");
    EXPECT_EQ(print->edtBoost->text(), "0");
    EXPECT_EQ(calculator.noteOffset, -12);
    EXPECT_EQ(calculator.q, 11.0);
    EXPECT_EQ(calculator.boost, -6.0);
    EXPECT_EQ(calculator.noteFrequency, 0.0);
}

TEST_F(CalculatorWindowTest, A4AtQ141And0dBPrintsTheSixLines)
{
    print->cmbNotePicker->setCurrentIndex(36);
    edit(print->edtQ, "1.41");
    edit(print->edtBoost, "0");
    // Each edit logs the value it took, so the last two console lines are the Q and boost just
    // entered.
    EXPECT_EQ(ConsoleLines().mid(ConsoleLines().size() - 2), (QStringList{"Q: 1.41", "boost: 0"}));

    calc();

    EXPECT_DOUBLE_EQ(calculator.noteFrequency, 440.0);
    // Five coefficients of four bytes each, most significant byte first, give array[0..19]; the
    // first row, 00 80 00 00, is b0 = 1.0 as the zero-boost test shows.
    EXPECT_EQ(ConsoleLines(), (QStringList{"A4_0db_boost_Q1.41 : array[0..19] of string =", "('00', '80', '00', '00', ",
                                           "'FF', '05', '89', '82', ", "'00', '7A', 'E0', 'FD', ",
                                           "'00', 'FA', '76', '7E', ", "'FF', '85', '1F', '03');"}));
}

// D2 at index 5 with the start values, Q 11 and -6 dB ("6db_cut"); once the header is dropped and
// everything but hex digits is stripped, the printed bytes must equal the first 20 entries of the
// tuning table.
TEST_F(CalculatorWindowTest, D2WithStartValuesPrintsTheFirstTuningGroup)
{
    print->cmbNotePicker->setCurrentIndex(5);
    calc();
    const QStringList lines = ConsoleLines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "D2_6db_cut_Q11 : array[0..19] of string =");
    QString printed = lines.mid(1).join(QString());
    printed.remove(QRegularExpression("[^0-9A-F]"));
    EXPECT_EQ(printed, TuningTable().mid(0, 20).join(QString()));
    EXPECT_TRUE(lines[1].startsWith("('00', '7F', 'F5', 'EC'"));
}

TEST_F(CalculatorWindowTest, DecimalCommaLocaleReadsAndWritesCommas)
{
    // Under German rules the boxes read "1,5" as 1.5, and the log and the array name write the
    // comma back.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    print->cmbNotePicker->setCurrentIndex(36);
    edit(print->edtQ, "1,5");
    edit(print->edtBoost, "-3,25");
    EXPECT_EQ(calculator.q, 1.5);
    EXPECT_EQ(ConsoleLines().mid(ConsoleLines().size() - 2), (QStringList{"Q: 1,5", "boost: -3,25"}));
    calc();
    ASSERT_FALSE(ConsoleLines().isEmpty());
    EXPECT_EQ(ConsoleLines().first(), "A4_3,25db_cut_Q1,5 : array[0..19] of string =");
}

// The printed text is source text: its digits and minus sign stay ASCII in
// every locale; only the decimal separator follows the locale.
TEST_F(CalculatorWindowTest, NumberTextKeepsAsciiDigitsInEveryLocale)
{
    // Persian digits differ from ASCII, so this shows that only the decimal separator follows the
    // locale, while digits and the minus sign stay ASCII.
    const QLocale persian(QLocale::Persian, QLocale::Iran);
    const QString point = persian.decimalPoint();
    ASSERT_NE(point, ".");
    EXPECT_EQ(CalculatorNumberText(-6.5, persian), "-6" + point + "5");
    EXPECT_EQ(CalculatorNumberText(11, persian), "11");
    EXPECT_EQ(CalculatorNumberText(-3, QLocale(QLocale::Swedish, QLocale::Sweden)), "-3");

    QLocale::setDefault(persian);
    print->cmbNotePicker->setCurrentIndex(36);
    edit(print->edtQ, "1" + point + "5");
    edit(print->edtBoost, "-3" + point + "25");
    EXPECT_EQ(calculator.q, 1.5);
    EXPECT_EQ(calculator.boost, -3.25);
    EXPECT_EQ(ConsoleLines().mid(ConsoleLines().size() - 2),
              (QStringList{"Q: 1" + point + "5", "boost: -3" + point + "25"}));
    calc();
    ASSERT_FALSE(ConsoleLines().isEmpty());
    EXPECT_EQ(ConsoleLines().first(), "A4_3" + point + "25db_cut_Q1" + point + "5 : array[0..19] of string =");
}

TEST_F(CalculatorWindowTest, TextThatIsNoNumberIsReportedAndKeepsTheValue)
{
    // Each bad text, including "1,5" under the C locale from SetUp, throws an EditorError with the
    // quoted text, and Q keeps its start value of 11.
    for (const char* bad : {"abc", "", "1.5.2", "1,5"}) {
        try {
            CalculatorQEdited(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EditorError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid floating point value").arg(bad));
        }
        EXPECT_EQ(calculator.q, 11.0);
    }
}

TEST_F(CalculatorWindowTest, EnterOnABadNumberGoesToTheGeneralErrorReport)
{
    // Return in a box routes the error to the editor's general message report instead of throwing
    // out of the handler, and boost keeps -6; the valid "-12" that follows is taken with no new
    // message.
    dialogs.expectMessages();
    print->edtBoost->setText("-6 dB");
    QTest::keyClick(print->edtBoost, Qt::Key_Return);
    EXPECT_EQ(dialogs.messages, QStringList{"'-6 dB' is not a valid floating point value"});
    EXPECT_EQ(calculator.boost, -6.0);

    print->edtBoost->setText("-12");
    QTest::keyClick(print->edtBoost, Qt::Key_Return);
    EXPECT_EQ(calculator.boost, -12.0);
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(CalculatorWindowTest, QOfZeroIsRefusedAndPrintsNothing)
{
    // Q 0 is stored as typed; only calc() refuses it, printing one line and no array.
    edit(print->edtQ, "0");
    EXPECT_EQ(calculator.q, 0.0);
    calc();
    const QStringList lines = ConsoleLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains("Q must not be 0"));
    EXPECT_FALSE(lines.first().contains("array"));
}

}  // namespace
