// The dial geometry, the read-back, the pitch table, the address table and
// the report's value block.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/Parameters.h"

// SnapDialAngle moves angles strictly between -135 and -45 (the dead zone, -134 to -46 in these
// cases) to the nearer end. -90 is the tie and goes to -135. -135, -45 and every angle outside
// that span come back unchanged, including -136 and -44 just beyond the ends.
TEST(SnapDialAngle, DeadZoneGoesToTheNearerEndAndTheTravelIsKept)
{
    const struct {
        int angle, snapped;
    } cases[] = {
        {-90, -135}, {-89, -45},   {-134, -135}, {-46, -45}, {-100, -135}, {-60, -45},   {-135, -135},
        {-45, -45},  {-136, -136}, {-44, -44},   {0, 0},     {180, 180},   {-179, -179}, {90, 90},
    };
    for (const auto& c : cases) EXPECT_EQ(SnapDialAngle(c.angle), c.snapped) << c.angle;
}

// Each value is the dial's level from 0 to 1023 shifted left 13 bits, e.g. 0 degrees is level 852,
// and 852 << 13 = 0x006A8000. The travel starts at -135 (level 0), passes 180 at level 167 and 90
// at level 510, and ends at -45 (level 1023, 0x007FE000).
TEST(DialAngleToValue, WorkedValuesOfTheDialGeometry)
{
    const struct {
        int angle, level;
        quint32 value;
    } cases[] = {
        {-135, 0, 0x00000000}, {180, 167, 0x0014E000},  {-179, 167, 0x0014E000}, {90, 510, 0x003FC000},
        {0, 852, 0x006A8000},  {-45, 1023, 0x007FE000}, {-1, 856, 856u << 13},   {-136, 4, 4u << 13},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DialAngleToLevel(c.angle), c.level) << c.angle;
        EXPECT_EQ(DialAngleToValue(c.angle), c.value) << c.angle;
    }
    // Snapped dead-zone angles land on the ends.
    EXPECT_EQ(DialAngleToValue(SnapDialAngle(-90)), 0x00000000u);
    // -89 is nearer -45, so it snaps to the top of the travel and gives level 1023.
    EXPECT_EQ(DialAngleToValue(SnapDialAngle(-89)), 0x007FE000u);
}

// Walks all 271 degrees of travel clockwise from -135. Travel t gives angle -135 - t, wrapped by
// adding 360 once it reaches -180, so travel 44 is -179, 45 is 180 and 270 is -45.
TEST(DialAngleToValue, LevelGrowsStrictlyAlongTheTravel)
{
    int previous = -1;
    for (int travel = 0; travel <= 270; ++travel) {
        int angle = -135 - travel;
        if (angle <= -180) angle += 360;
        const int level = DialAngleToLevel(angle);
        // Travel 45 lands on 180, the same dial position as travel 44's -179, so its level must
        // equal the previous one and it is not a step of its own.
        if (travel == 45) {
            EXPECT_EQ(level, previous) << "-179 and 180 are the same position";
            continue;
        }
        EXPECT_GT(level, previous) << angle;
        previous = level;
    }
    // The walk must end on the top level, so no level past 1023 and no gap at the end.
    EXPECT_EQ(previous, 1023);
}

// The second field is the scale of the stored value. With DialValueScale a dial value is read
// back, and with a small scale such as 24, 16 or 22 a step number is. 0 maps to -135, the scale
// itself to -45, half of it (12 of 24) to 90, and anything above the scale clamps to -45.
TEST(ValueToDialAngle, ReadBackOfDialValuesAndStepNumbers)
{
    const struct {
        quint32 value, scale;
        int angle;
    } cases[] = {
        {0x003FC000, DialValueScale, 90},   // 90 degrees comes back as 90
        {0x0014E000, DialValueScale, 180},  // and 180 as 180
        {0x00000000, DialValueScale, -135},
        {DialAngleToValue(89), DialValueScale, 89},
        {0x007FE000, DialValueScale, -45},
        {0x00800000, DialValueScale, -45},  // clamps to level 1023
        {24, 24, -45},
        {16, 16, -45},
        {22, 22, -45},
        {0, 24, -135},
        {0, 16, -135},
        {0, 22, -135},
        {12, 24, 90},
        {25, 24, -45},  // a dial value stored for Low Pass clamps
        {0x006A8000, 24, -45},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueToDialAngle(c.value, c.scale), c.angle)
            << std::hex << c.value << " scale " << std::dec << c.scale;
}

// Reading a dial value back and writing it again keeps it: every angle's
// value shows at that angle (-179 and 180 share one value), and any level
// shows at the angle whose value is nearest.
TEST(ValueToDialAngle, AngleToValueToAngleIsStable)
{
    // Dead-zone angles are skipped, since a snapped dial never rests on them and so never holds
    // their values.
    for (int a = -179; a <= 180; ++a) {
        const int angle = SnapDialAngle(a);
        if (angle != a) continue;
        const quint32 value = DialAngleToValue(angle);
        const int back = ValueToDialAngle(value, DialValueScale);
        // -179 and 180 share one value, so -179 comes back as 180; the value must survive the
        // second trip unchanged.
        EXPECT_EQ(back, angle == -179 ? 180 : angle) << angle;
        EXPECT_EQ(DialAngleToValue(back), value) << angle;
    }
    // For each of the 1024 levels, the angle shown must have a level no farther from it than the
    // level of any angle a dial can rest on.
    for (int level = 0; level <= 1023; ++level) {
        const int shown = DialAngleToLevel(ValueToDialAngle(quint32(level) << 13, DialValueScale));
        for (int a = -179; a <= 180; ++a)
            if (SnapDialAngle(a) == a) EXPECT_LE(std::abs(shown - level), std::abs(DialAngleToLevel(a) - level)) << level;
    }
}

// 25 entries for -12 to +12 semitones; entry 12 (0x400000) is twice entry 0 and half of entry 24.
TEST(HarmonicPitchTable, RunsFromAQuarterToOneThroughOneHalf)
{
    ASSERT_EQ(HarmonicPitchTable.size(), 25u);
    EXPECT_EQ(HarmonicPitchTable[0], 0x00200000u);   // "-12"
    EXPECT_EQ(HarmonicPitchTable[1], 0x0022AAA8u);   // "-11"
    EXPECT_EQ(HarmonicPitchTable[2], 0x00255558u);   // "-10"
    EXPECT_EQ(HarmonicPitchTable[12], 0x00400000u);  // "0"
    EXPECT_EQ(HarmonicPitchTable[13], 0x00455558u);  // "+1"
    EXPECT_EQ(HarmonicPitchTable[23], 0x007AAAA8u);  // "+11"
    EXPECT_EQ(HarmonicPitchTable[24], 0x00800000u);  // "+12"
    // Linear on each half, rounded to the nearest multiple of 8.
    for (int i = 0; i < 25; ++i) {
        // The lower half steps by 0x200000/12 and the upper by 0x400000/12, e.g. entry 1 is
        // exactly 2271914.67 and is stored as 0x22AAA8 = 2271912, a multiple of 8 within 4 of it.
        const double exact = i <= 12 ? 0x200000 + i * (0x200000 / 12.0) : 0x400000 + (i - 12) * (0x400000 / 12.0);
        EXPECT_EQ(HarmonicPitchTable[i] % 8, 0u) << i;
        EXPECT_LE(std::abs(double(HarmonicPitchTable[i]) - exact), 4.0) << i;
        EXPECT_EQ(HarmonicPitchIndex(HarmonicPitchTable[i]), i);
    }
    // A value one above a table entry matches none, so the index is -1.
    EXPECT_EQ(HarmonicPitchIndex(0x00400001), -1);
}

// "01", the 16-bit address as 4 hex digits, then the 32-bit value as 8: seven bytes, most
// significant first, e.g. address 0xFF00 with value 1 gives 01 FF00 00000001.
TEST(ParameterWriteMessage, SevenBytesBigEndian)
{
    EXPECT_EQ(ParameterWriteMessage(0x0000, 0x0014E000),
              "01000000"
              "14E000");
    EXPECT_EQ(ParameterWriteMessage(0x00AB, 0x007FE000), "0100AB007FE000");
    EXPECT_EQ(ParameterWriteMessage(0xFF00, 1), "01FF0000000001");
    // Bypass is its own two-byte command, not a parameter write.
    EXPECT_EQ(BypassMessage(true), "0D01");
    EXPECT_EQ(BypassMessage(false), "0D00");
}

// Fresh parameters: the first ten are standard with address 0x0000, the rest assignable with
// 0xFFFF and not assigned, and every value starts at 0.
TEST(EffectParameters, ClassesNamesAndStartAddresses)
{
    EffectParameters parameters;
    const char* names[ParameterCount] = {"Dry",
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
                                         "Attack"};
    for (int k = 0; k < ParameterCount; ++k) {
        EXPECT_EQ(parameters.name(k), names[k]);
        EXPECT_EQ(parameters.isAssignable(k), k >= 10);
        EXPECT_EQ(parameters.address(k), k >= 10 ? 0xFFFF : 0x0000) << k;
        EXPECT_EQ(parameters.value(k), 0u);
    }
    EXPECT_EQ(parameters.standard(parDry).num_of_addresses, 1);
    EXPECT_FALSE(parameters.assignable(parAttack).is_assigned);
}

// Word k is read from offset + 4k, most significant byte first. Twenty words from offset 26 need
// 26 + 80 = 106 bytes, so the 105-byte reply gives no values at all.
TEST(ReportedParameterValues, TwentyBigEndianWordsFromTheOffset)
{
    QVector<quint8> reply(106, 0);
    for (int k = 0; k < ParameterCount; ++k) {
        reply[26 + 4 * k] = quint8(k);
        reply[26 + 4 * k + 1] = 0x40;
        reply[26 + 4 * k + 2] = 0x00;
        reply[26 + 4 * k + 3] = quint8(0xF0 + k % 16);
    }
    const auto values = ReportedParameterValues(reply, 26);
    ASSERT_TRUE(values.has_value());
    for (int k = 0; k < ParameterCount; ++k)
        EXPECT_EQ((*values)[k], (quint32(k) << 24) | 0x00400000u | quint32(0xF0 + k % 16));
    EXPECT_FALSE(ReportedParameterValues(reply.mid(0, 105), 26).has_value());
}

// The log labels do not always match the parameter names ("Sub -1", "Harmonic pitch"), the Sub Mix
// line has no tab, and every value is printed as 8 hex digits.
TEST(ReportedValueLogLines, LabelsOfTheReport)
{
    EffectParameters parameters;
    parameters.setValue(parDry, 0x006A8000);
    parameters.setValue(parAttack, 0x800);
    const QStringList lines = ReportedValueLogLines(parameters);
    ASSERT_EQ(lines.size(), ParameterCount);
    EXPECT_EQ(lines[0], "Dry: \t006A8000");
    EXPECT_EQ(lines[1], "Sub Mix: 00000000");
    EXPECT_EQ(lines[2], "Sub -1: \t00000000");
    EXPECT_EQ(lines[9], "Range: \t00000000");
    EXPECT_EQ(lines[11], "Harmonic pitch: \t00000000");
    EXPECT_EQ(lines[16], "Limit Range UP: \t00000000");
    EXPECT_EQ(lines[17], "Noise Gate Status: \t00000000");
    EXPECT_EQ(lines[18], "Noise Gate Threshold: \t00000000");
    EXPECT_EQ(lines[19], "Attack: \t00000800");
}
