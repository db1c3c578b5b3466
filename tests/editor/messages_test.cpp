// Messages of the assignments, the footswitch presses, the tuning and the
// note filter, and the decoding of the report's assignment block.
#include <gtest/gtest.h>

#include "editor/Assignments.h"
#include "editor/Tuning.h"

namespace {
// Splits the hex text into two-character bytes joined by spaces, so "0401" becomes "04 01"; a
// trailing odd character is dropped by the i + 1 bound.
QString spaced(const QString& hex)
{
    QStringList bytes;
    for (int i = 0; i + 1 < hex.size(); i += 2) bytes << hex.mid(i, 2);
    return bytes.join(' ');
}
}  // namespace

TEST(AssignMessage, FlagsAddressesAndRemoteCode)
{
    const struct {
        std::array<bool, 5> flags;
        std::array<quint16, 4> addresses;
        int remoteItem;
        const char* expected;
    } cases[] = {
        {{false, false, false, false, false},
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
         0,
         "04 00 00 00 00 00 FF FF FF FF FF FF FF FF FF FF"},
        {{true, false, false, false, true},
         {0x000B, 0xFFFF, 0xFFFF, 0xFFFF},
         2,
         "04 01 00 00 00 01 00 0B FF FF FF FF FF FF FF FD"},
        // The same parameter on Controls I and II goes twice.
        {{true, true, true, false, true},
         {0x0027, 0x0027, 0x0031, 0xFFFF},
         1,
         "04 01 01 01 00 01 00 27 00 27 00 31 FF FF FF FE"},
    };
    for (const auto& c : cases) {
        const QString text = ComposeAssignMessage(c.flags, c.addresses, RemoteCode(c.remoteItem));
        // Sixteen bytes as hex give the 32 characters.
        EXPECT_EQ(text.size(), 32);
        EXPECT_EQ(spaced(text), c.expected);
    }
}

TEST(AssignItems, ItemsOfTheFiveBoxes)
{
    // Item positions are the numbers the report decoder returns: Wave Clip is 3 and Attack is 5,
    // as the decoding tests below expect.
    EXPECT_EQ(AssignItems(assignCtrlI), QStringList({"Not Assigned", "Input Level", "1st Harmonic Pitch", "Wave Clip",
                                                     "Dry HPF", "Noise Gate Threshold"}));
    EXPECT_EQ(AssignItems(assignCtrlII), AssignItems(assignCtrlI));
    EXPECT_EQ(AssignItems(assignCtrlIII), QStringList({"Not Assigned", "Dominant Notes Cut", "High Notes Cut",
                                                       "Limit Range UP", "Noise Gate Status", "Attack"}));
    EXPECT_EQ(AssignItems(assignCtrlIV), AssignItems(assignCtrlIII));
    EXPECT_EQ(AssignItems(assignRemote), QStringList({"Not Assigned", "Bypass", "Preset"}));
}

TEST(FootswitchMessage, PressesAndReportedModes)
{
    EXPECT_EQ(ComposeFootswitchMessage(false, false), "080000");  // default: short Bypass, long Change Preset
    EXPECT_EQ(ComposeFootswitchMessage(true, true), "080101");
    EXPECT_EQ(ComposeFootswitchMessage(false, true), "080001");
    EXPECT_EQ(ComposeFootswitchMessage(true, false), "080100");
    // The reported mode is 2 x short + long of the same message.
    for (int mode = 0; mode < 4; ++mode) {
        const auto presses = DecodeFootswitchMode(mode);
        ASSERT_TRUE(presses.has_value());
        EXPECT_EQ(ComposeFootswitchMessage(presses->shortChangePreset, presses->longBypass),
                  "08" + Hex2(mode >> 1) + Hex2(mode & 1));
    }
    // Only modes 0 to 3 decode; 4, 7 and 255 give no presses.
    EXPECT_FALSE(DecodeFootswitchMode(4).has_value());
    EXPECT_FALSE(DecodeFootswitchMode(7).has_value());
    EXPECT_FALSE(DecodeFootswitchMode(255).has_value());
}

TEST(TuningMessage, TuningAndTwosComplementVariation)
{
    // The variation is one two's complement byte: -1 gives FF and -5 gives FB.
    EXPECT_EQ(ComposeTuningMessage(1, -1), "0901FF");
    EXPECT_EQ(ComposeTuningMessage(8, 3), "090803");
    EXPECT_EQ(ComposeTuningMessage(0, 0), "090000");
    EXPECT_EQ(ComposeTuningMessage(2, -5), "0902FB");
    const struct {
        int variation, item;
    } items[] = {{-5, 0}, {-4, 1}, {-3, 2}, {-2, 3}, {-1, 4},  {0, 5},
                 {1, 6},  {2, 7},  {3, 8},  {4, -1}, {-6, -1}, {127, -1}};
    for (const auto& c : items) EXPECT_EQ(SemitoneItemIndex(c.variation), c.item) << c.variation;
    EXPECT_EQ(GuitarTuningItems().size(), 9);
    EXPECT_EQ(GuitarTuningItems()[8], "Bass Guitar");
    EXPECT_EQ(SemitoneVariationItems()[DefaultSemitoneItem], "0");
}

// The message is 09, then the position in A2 to E3 order of the lowest checked note and of the
// next one, FF for each that is missing; A#2 and C3 give 0103, E3 alone gives 07FF.
TEST(NoteFilterMessage, FixedOrderWhateverTheCheckingOrder)
{
    const struct {
        std::array<bool, 8> checked;  // A2 A#2 B2 C3 C#3 D3 D#3 E3
        const char* expected;
    } cases[] = {
        {{false, true, false, true, false, false, false, false}, "090103"},  // C3 and A#2
        {{false, false, false, false, false, false, false, true}, "0907FF"},
        {{false, false, false, false, false, false, false, false}, "09FFFF"},
        {{true, false, false, false, false, false, false, true}, "090007"},
    };
    for (const auto& c : cases) EXPECT_EQ(ComposeNoteFilterMessage(c.checked), c.expected);
}

class ReportedAssignmentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every assignable parameter gets the distinct address 0x0030 + k, so a reported address
        // names its parameter.
        for (int k = FirstAssignableParameter; k < ParameterCount; ++k) parameters.setAddress(k, quint16(0x0030 + k));
    }
    // A reply whose assignment block starts at 7.
    QVector<quint8> reply(std::array<quint8, 5> flags, std::array<quint16, 5> addresses)
    {
        // Holds 106 values, the full count the short-reply message names; the five flags sit at 7
        // to 11 and the five big-endian addresses at 12 to 21.
        QVector<quint8> values(106, 0);
        for (int i = 0; i < 5; ++i) {
            values[7 + i] = flags[i];
            values[12 + 2 * i] = quint8(addresses[i] >> 8);
            values[13 + 2 * i] = quint8(addresses[i]);
        }
        return values;
    }
    EffectParameters parameters;
};

TEST_F(ReportedAssignmentsTest, AddressesSelectTheirItemsAndFlagZeroSelectsNotAssigned)
{
    // Control IV's flag is 2, yet it still selects its address's item, so a flag of 2 counts as
    // set too; the remote's 0xFFFD selects Preset.
    const auto decoded = DecodeReportedAssignments(
        reply({1, 0, 1, 2, 1}, {quint16(0x0030 + parWaveClip), quint16(0x0030 + parDryHPF), quint16(0x0030 + parAttack),
                                quint16(0x0030 + parDominantNotesCut), 0xFFFD}),
        7, parameters);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->item[assignCtrlI], 3);    // Wave Clip
    EXPECT_EQ(decoded->item[assignCtrlII], 0);   // flag 0, whatever the address
    EXPECT_EQ(decoded->item[assignCtrlIII], 5);  // Attack
    EXPECT_EQ(decoded->item[assignCtrlIV], 1);   // Dominant Notes Cut
    EXPECT_EQ(decoded->item[assignRemote], 2);   // Preset
    EXPECT_TRUE(decoded->assigned[parWaveClip]);
    EXPECT_FALSE(decoded->assigned[parDryHPF]);
    EXPECT_FALSE(decoded->assigned[parAttack]) << "only Dominant Notes Cut is marked on Controls III/IV";
    EXPECT_TRUE(decoded->assigned[parDominantNotesCut]);
}

TEST_F(ReportedAssignmentsTest, SharedAddressSelectsTheLastMatchAndUnknownLeavesTheBox)
{
    // Dominant Notes Cut, Noise Gate Status and Attack, items 1, 4 and 5 of Control III's list,
    // now share 0x0000.
    parameters.setAddress(parDominantNotesCut, 0x0000);
    parameters.setAddress(parNoiseGateStatus, 0x0000);
    parameters.setAddress(parAttack, 0x0000);
    const auto decoded =
        DecodeReportedAssignments(reply({0, 1, 1, 0, 1}, {0, 0x7777, 0x0000, 0, 0x1234}), 7, parameters);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->item[assignCtrlII], -1) << "an address of no candidate leaves the selection";
    EXPECT_EQ(decoded->item[assignCtrlIII], 5) << "Attack is the last of the three at 0x0000";
    EXPECT_EQ(decoded->item[assignRemote], -1);
}

TEST_F(ReportedAssignmentsTest, ShortReplyDecodesNothing)
{
    QVector<quint8> values = reply({1, 1, 1, 1, 1}, {0, 0, 0, 0, 0xFFFE});
    // With the block at 7, the last address ends at byte 21, so 21 values are one short and 22 are
    // enough.
    EXPECT_FALSE(DecodeReportedAssignments(values.mid(0, 21), 7, parameters).has_value());
    EXPECT_TRUE(DecodeReportedAssignments(values.mid(0, 22), 7, parameters).has_value());
}
