// Parameter names and values as typed on the command line.
#include <gtest/gtest.h>

#include "ParameterInput.h"
#include "editor/Parameters.h"

namespace {

// Names match without case, with blanks, dashes and underscores alike or left out
// ("noisegatethreshold"); "1st-harmonic-pitch" is a name of its own, apart from "1st Harmonic".
TEST(CliParameterNames, MatchWithoutCaseAndWithBlanksDashesUnderscoresAlike)
{
    const struct {
        const char* typed;
        int index;
    } cases[] = {
        {"Noise Gate Threshold", parNoiseGateThreshold},
        {"noise-gate-threshold", parNoiseGateThreshold},
        {"NOISE_GATE_THRESHOLD", parNoiseGateThreshold},
        {"noisegatethreshold", parNoiseGateThreshold},
        {"-1 Oct", parMinus1Oct},
        {"-1-oct", parMinus1Oct},
        {"-2_oct", parMinus2Oct},
        {"1st Harmonic", par1stHarmonic},
        {"1st-harmonic-pitch", parHarmonicPitch},
        {"dry", parDry},
        {"Limit Range UP", parLimitRangeUp},
    };
    for (const auto& c : cases) {
        const auto k = ParameterIndexOfName(c.typed);
        ASSERT_TRUE(k.has_value()) << c.typed;
        EXPECT_EQ(*k, c.index) << c.typed;
    }
    // Only whole names are taken: empty or blank text, part of a name ("noise gate", "oct") and a
    // name with letters added ("dryer") all give no index.
    for (const char* unknown : {"", "  ", "dryer", "noise gate", "oct"})
        EXPECT_FALSE(ParameterIndexOfName(unknown).has_value()) << unknown;
}

// Hex needs the 0x prefix and percent runs over a parameter's range. Dry spans 0 to 0x00800000, so
// 12.5% is 0x00100000; Wave's 0% is 0x00400000, so its range starts there; Attack tops out at
// 0x00008000.
TEST(CliParameterValues, HexAndPercentWithinTheRangeAreTaken)
{
    const struct {
        int k;
        const char* typed;
        quint32 value;
    } cases[] = {
        {parDry, "0x0", 0},
        {parDry, "0x007FE000", 0x007FE000},
        {parDry, "0x800000", 0x00800000},
        {parDry, "50%", 0x00400000},
        {parDry, "100%", 0x00800000},
        {parDry, "12.5%", 0x00100000},
        {parNoiseGateThreshold, "0x00300000", 0x00300000},
        {parWave, "0%", 0x00400000},
        {parWave, "0x600000", 0x00600000},
        {parAttack, "100%", 0x00008000},
        {parSplit, "0x1", 1},
        {parHarmonicPitch, "0x00455558", 0x00455558},
        {parHarmonicPitch, "50%", 0x00500000},
    };
    for (const auto& c : cases) {
        const ParameterValueInput input = ParseParameterValue(c.k, c.typed);
        ASSERT_TRUE(input.value.has_value()) << c.typed << ": " << input.problem.toStdString();
        EXPECT_EQ(*input.value, c.value) << c.typed;
    }
}

// A bare "12", a negative percent, nine hex digits and a bad digit all count as no value; above
// 100% has its own reason, and Wave, Attack and Harmonic Pitch refuse values outside their allowed
// set.
TEST(CliParameterValues, ValuesOutsideTheRangeOrStatesAreRefusedWithTheReason)
{
    const struct {
        int k;
        const char* typed;
        const char* reason;
    } cases[] = {
        {parDry, "0x00800001", "outside the range of Dry"},
        {parDry, "101%", "above 100%"},
        {parDry, "0x123456789", "no value"},
        {parDry, "12", "no value"},
        {parDry, "-5%", "no value"},
        {parDry, "0xG0", "no value"},
        {parWave, "50%", "takes only"},
        {parWave, "0x0", "outside the range"},
        {parSplit, "0x2", "outside the range"},
        {parAttack, "0x1000", "takes only"},
        {parHarmonicPitch, "0x00450000", "takes only"},
    };
    for (const auto& c : cases) {
        const ParameterValueInput input = ParseParameterValue(c.k, c.typed);
        EXPECT_FALSE(input.value.has_value()) << c.typed;
        EXPECT_TRUE(input.problem.contains(c.reason)) << c.typed << ": " << input.problem.toStdString();
    }
}

// The inverse of percent input: 0x00100000 of Dry's 0x00800000 is 12.5%, printed without trailing
// zeros.
TEST(CliParameterValues, PercentShowsWhereAValueSitsInItsRange)
{
    EXPECT_EQ(PercentOfRange(parDry, 0x00400000), "50%");
    EXPECT_EQ(PercentOfRange(parDry, 0), "0%");
    EXPECT_EQ(PercentOfRange(parDry, 0x00100000), "12.5%");
    EXPECT_EQ(PercentOfRange(parAttack, 0x00008000), "100%");
}

}  // namespace

namespace {

// The pedal reports Low Pass, High Pass and Range as step numbers and takes
// dial values: a preset (which keeps the reported form) goes back as the dial
// value whose step the pedal reports again.
TEST(CliParameterValues, StepNumbersGoOutAsTheDialValueOfTheirStep)
{
    const struct {
        int k;
        int steps;
    } stepped[] = {{parLowPass, 24}, {parHighPass, 16}, {parRange, 22}};
    for (const auto& s : stepped) {
        // Each step must survive the way back: the written value shifted right by 13 gives a level
        // from 0 to 1023, and level times steps, rounded, over 1023 must be the step again. For
        // Low Pass (24 steps), step 12 passes for any level from 491 to 532.
        for (int step = 0; step <= s.steps; ++step) {
            const quint32 written = WritableValueOf(s.k, quint32(step));
            const quint32 level = qMin<quint32>(written >> 13, 1023);
            EXPECT_EQ(int((level * quint32(s.steps) + 511) / 1023), step) << ParameterName(s.k).toStdString() << " " << step;
        }
        EXPECT_EQ(WritableValueOf(s.k, 0x00400000), 0x00400000u) << "a dial value stays as it is";
    }
    // Dry is not stepped, so a small value goes out unchanged.
    EXPECT_EQ(WritableValueOf(parDry, 12), 12u);
    // For a stepped parameter the percent is of the step count: Low Pass step 18 of 24 is 75%.
    EXPECT_EQ(PercentOfRange(parLowPass, 18), "75%");
}

}  // namespace
