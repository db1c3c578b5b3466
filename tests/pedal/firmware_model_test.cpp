/*
 * Tests the pedal firmware in PedalModel through ModelDriver, which sends message bytes and
 * returns the replies. Its info() decodes the device-information reply into kReplyValues values.
 * Each test checks a message against that report, the model's state, the EEPROM bytes, or the list
 * of dropped messages in which refused input is recorded. A message or upload cut short is only
 * settled after kMessageGapUs of silence, and power cycles show which settings come back from the
 * EEPROM and which are lost.
 */
#include <gtest/gtest.h>

#include "TestImages.h"
#include "pedal/PedalModel.h"

using namespace pedal;
using namespace testimages;

namespace {

// Report index of parameter k's first byte.
constexpr int P(int k)
{
    // Parameters start at index 26, four bytes each, so parameter 19 fills indexes 102–105, the
    // last of the 106 values.
    return 26 + 4 * k;
}

quint32 reported(const QList<int>& v, int k)
{
    // Joins the four bytes big-endian. v must hold index P(k) + 3.
    return (quint32(v[P(k)]) << 24) | (quint32(v[P(k) + 1]) << 16) | (quint32(v[P(k) + 2]) << 8) | quint32(v[P(k) + 3]);
}

}  // namespace

TEST(PedalFirmware, DeviceInformationHas106ValuesInTheReplyForm)
{
    ModelDriver pedal;
    const QByteArray reply = pedal.sendHex("0200");
    // Values are decimal text, each ending in CR LF. The third value, 21, matches the default
    // algorithm number 0x0015.
    EXPECT_TRUE(reply.startsWith("14\r\n0\r\n21\r\n0\r\n")) << reply.left(20).toStdString();
    EXPECT_TRUE(reply.endsWith("\r\n"));
    bool clean = false;
    const QList<int> v = DecodeValues(reply, &clean);
    ASSERT_TRUE(clean);
    ASSERT_EQ(v.size(), PedalModel::kReplyValues);
    EXPECT_EQ(v[24], 255);  // instrument range: standard
    // Index 24 is the instrument range and indexes 12–21 are the unassigned address bytes, all 255
    // by default.
    for (int i = 12; i <= 21; ++i) EXPECT_EQ(v[i], 255) << "unassigned address byte " << i;
    // Parameters come from parameter memory at the algorithm's address words.
    EXPECT_EQ(reported(v, 0), 0x1010u);   // Dry at 0x0010
    // Each parameter's report equals its parameter memory word, which in this image is 0x1000 plus
    // the address. Low Pass is reported as a step instead.
    EXPECT_EQ(reported(v, 10), 0x1019u);  // Input Level at 0x0019
    EXPECT_EQ(reported(v, 19), 0x1022u);  // Attack at 0x0022
    EXPECT_EQ(reported(v, 5), 0u);        // Low Pass as a step number
}

TEST(PedalFirmware, ParameterWritesShowInTheNextReport)
{
    ModelDriver pedal;
    // A parameter write is code 01, a 2-byte address, then a 4-byte value, so Dry becomes
    // 0x006A8000.
    pedal.sendHex("010010006A8000");  // Dry
    pedal.sendHex(
        "0100220000080"
        "0");  // Attack on
    const QList<int> v = pedal.info();
    EXPECT_EQ(reported(v, 0), 0x006A8000u);
    EXPECT_EQ(reported(v, 19), 0x00000800u);
    EXPECT_EQ(pedal.model.state().parameterMemory.at(0x0010), 0x006A8000u);
}

// The DSP has 1024 parameter words; a write elsewhere (for example to the
// editor's placeholder address 0xFFFF) changes nothing and is recorded.
TEST(PedalFirmware, ParameterWriteOutsideParameterMemoryIsDropped)
{
    // 0xFFFF, 0x0400 (one past the last word, 0x03FF) and 0x081C all lie outside the 1024 words.
    for (const char* message : {"01FFFF00400000", "01040000400000", "01081C0000001C"}) {
        ModelDriver pedal;
        const auto memoryBefore = pedal.model.state().parameterMemory;
        pedal.model.clearEvents();
        pedal.sendHex(message);
        EXPECT_EQ(pedal.model.state().parameterMemory, memoryBefore) << message;
        ASSERT_EQ(pedal.model.dropped().size(), 1) << message;
        EXPECT_EQ(pedal.model.dropped()[0].bytes, QByteArray::fromHex(message));
    }
    ModelDriver pedal;
    pedal.sendHex("0103FF00400000");  // the last parameter word
    EXPECT_EQ(pedal.model.state().parameterMemory.at(0x03FF), 0x00400000u);
    EXPECT_TRUE(pedal.model.dropped().isEmpty());
}

TEST(PedalFirmware, LowPassHighPassAndRangeAreReportedAsSteps)
{
    // 0x007FE000 is the dial's top and 0x003FE000 is level 511, which gives about half the steps.
    // Values past the top, up to 0x7FFFFFFF, give the top steps 24, 16 and 22.
    const struct {
        quint32 value;
        int lowPass, highPass, range;
    } table[] = {
        {0x00000000, 0, 0, 0},    {0x007FE000, 24, 16, 22},  // top of the dial
        {0x003FE000, 12, 8, 11},                             // level 511
        {0x00800000, 24, 16, 22},                            // past the dial's top: clamped
        {0x7FFFFFFF, 24, 16, 22},
    };
    for (const auto& row : table) {
        ModelDriver pedal;
        // The value becomes eight hex digits placed after code 01 and the address.
        const QByteArray value = QByteArray::number(row.value, 16).rightJustified(8, '0');
        pedal.send(QByteArray::fromHex("010015" + value));  // Low Pass
        pedal.send(QByteArray::fromHex("010016" + value));  // High Pass
        pedal.send(QByteArray::fromHex("010000" + value));  // Range lives at 0x0000
        const QList<int> v = pedal.info();
        EXPECT_EQ(reported(v, 5), quint32(row.lowPass)) << std::hex << row.value;
        EXPECT_EQ(reported(v, 6), quint32(row.highPass)) << std::hex << row.value;
        EXPECT_EQ(reported(v, 9), quint32(row.range)) << std::hex << row.value;
    }
}

TEST(PedalFirmware, SettingMessagesShowInTheReport)
{
    // 0x09 sets the tuning and a signed semitone variation, so -1 shows as 255 at index 6. The two
    // bytes of 0x08 combine into the single value at index 4.
    const struct {
        const char* message;
        std::vector<std::pair<int, int>> expected;  // report index, value
    } table[] = {
        {"070A", {{25, 10}}},
        {"0700", {{25, 0}}},
        {"080101", {{4, 3}}},
        {"080001", {{4, 1}}},
        {"0901FF", {{5, 1}, {6, 255}}},
        {"090803", {{5, 8}, {6, 3}}},
        {"0401000000010019FFFFFFFFFFFFFFFD",
         {{7, 1}, {11, 1}, {12, 0x00}, {13, 0x19}, {14, 255}, {20, 0xFF}, {21, 0xFD}}},
        {"0D01", {{22, 1}}},
        {"1001", {{23, 1}}},
        {"0FBA0203040506B3", {{24, 186}}},
    };
    for (const auto& row : table) {
        ModelDriver pedal;
        pedal.sendHex(row.message);
        const QList<int> v = pedal.info();
        for (const auto& [index, value] : row.expected) EXPECT_EQ(v[index], value) << row.message << " index " << index;
        EXPECT_TRUE(pedal.model.dropped().isEmpty()) << row.message;
    }
}

TEST(PedalFirmware, BadSettingValuesAreDroppedAndRecorded)
{
    const char* table[] = {
        "0FBA0203040506B4",  // instrument checksum wrong
        "0F1201020304051C",  // right checksum, unknown range code
        "0711",              // MIDI channel 17
        "080200",            // footswitch action 2
        "0D02",              // bypass 2
        "1002",              // bypass storing 2
        "1100",              // range limit 0
        "0201",              // unknown request
        "0909FF",            // tuning 9 is neither a tuning nor a note filter
    };
    for (const char* message : table) {
        ModelDriver pedal;
        const QList<int> before = pedal.info();
        pedal.model.clearEvents();
        // A refused setting gets no reply, leaves one dropped record holding its exact bytes, and
        // leaves the report as it was.
        EXPECT_TRUE(pedal.sendHex(message).isEmpty()) << message;
        ASSERT_EQ(pedal.model.dropped().size(), 1) << message;
        EXPECT_EQ(pedal.model.dropped()[0].bytes, QByteArray::fromHex(message));
        EXPECT_EQ(pedal.info(), before) << message;
    }
}

TEST(PedalFirmware, InstrumentRangeNeedsItsChecksum)
{
    ModelDriver pedal;
    pedal.sendHex("0FBA0203040506B3");
    EXPECT_EQ(pedal.model.state().instrumentRange, 0xBA);
    // F0 instead of F1 leaves the earlier range 0xBA in place.
    pedal.sendHex("0FFF0102030405F0");  // checksum off by one bit
    EXPECT_EQ(pedal.model.state().instrumentRange, 0xBA);
    pedal.sendHex("0FFF0102030405F1");
    EXPECT_EQ(pedal.model.state().instrumentRange, 0xFF);
}

TEST(PedalFirmware, StoreMessageLandsInTheMemoryDump)
{
    ModelDriver pedal;
    QByteArray store = QByteArray::fromHex("03");
    // The 40 stored bytes are 1 to 40.
    for (int i = 0; i < 40; ++i) store.append(char(i + 1));
    pedal.send(store);
    // A dump of the EEPROM at device 0x50 returns one 0xAB byte followed by the whole EEPROM.
    const QByteArray dump = pedal.sendHex("0C5000000000");
    ASSERT_EQ(dump.size(), 1 + eeprom::kSize);
    EXPECT_EQ(quint8(dump[0]), 0xAB);
    // The first four stored bytes, 01 02 03 04, also become the live word at 0x0019.
    EXPECT_EQ(dump.mid(1 + eeprom::kStoredParameters, 40), store.mid(1));
    // The stored algorithm sits at the start of the memory.
    EXPECT_EQ(dump.mid(1, TestImage().size()), TestImage());
    // And the stored values are live at the assignable parameters' addresses.
    EXPECT_EQ(pedal.model.state().parameterMemory.at(0x0019), 0x01020304u);
}

TEST(PedalFirmware, EraseThenDumpIsAllFF)
{
    ModelDriver pedal;
    // The 80 '1' characters are hex text for forty 0x11 bytes.
    pedal.sendHex("03" + QByteArray(80, '1'));  // something stored
    pedal.sendHex("0B50000000");
    const QByteArray dump = pedal.sendHex("0C5000000000");
    ASSERT_EQ(dump.size(), 1 + eeprom::kSize);
    EXPECT_EQ(quint8(dump[0]), 0xAB);
    EXPECT_EQ(dump.count(char(0xFF)), eeprom::kSize);
}

TEST(PedalFirmware, NoEepromAtAddress51)
{
    ModelDriver pedal;
    // Both the erase and the dump name device 0x51, so both are dropped and the EEPROM keeps the
    // algorithm image.
    pedal.sendHex("0B51000000");
    EXPECT_TRUE(pedal.sendHex("0C5100000000").isEmpty());
    EXPECT_EQ(pedal.model.dropped().size(), 2);
    EXPECT_EQ(pedal.model.eepromBytes().left(TestImage().size()), TestImage());
}

TEST(PedalFirmware, SettingsSurviveARestartOnlyWhereStored)
{
    ModelDriver pedal;
    pedal.sendHex("0401000000010019FFFFFFFFFFFFFFFD");
    pedal.sendHex("070A");
    pedal.sendHex("0D01");            // bypass on, storing off: forgotten
    pedal.sendHex("0100100000ABCD");  // live write: forgotten
    // Stores forty bytes: a zero word, then 0x00500000, then zeros. The second word comes back as
    // parameter 11 after the restart.
    pedal.sendHex("03" + QByteArray(8, '0') + "00500000" + QByteArray(64, '0'));
    // After the restart the 0x04 assignment and the MIDI channel are back, bypass at index 22 is
    // off, and the live Dry write is lost.
    pedal.model.powerCycle();
    const QList<int> v = pedal.info();
    EXPECT_EQ(v[7], 1);
    EXPECT_EQ(v[13], 0x19);
    EXPECT_EQ(v[25], 10);
    EXPECT_EQ(v[22], 0);
    EXPECT_EQ(reported(v, 0), 0x1010u);       // Dry back to the algorithm's value
    EXPECT_EQ(reported(v, 11), 0x00500000u);  // 1st Harmonic Pitch as stored

    // With bypass storing on, a later bypass setting survives the restart.
    pedal.sendHex("1001");
    pedal.sendHex("0D01");
    pedal.model.powerCycle();
    EXPECT_EQ(pedal.info()[22], 1);
}

TEST(PedalFirmware, TuningDataIsKeptAndStored)
{
    ModelDriver pedal;
    QByteArray data(640, '\0');
    // i × 7, cut to a byte, gives varied bytes, so a misplaced byte would show.
    for (int i = 0; i < 640; ++i) data[i] = char(i * 7);
    pedal.send(QByteArray(1, 0x0E) + data);
    EXPECT_EQ(pedal.model.state().tuningData, data);
    EXPECT_EQ(pedal.model.eepromBytes().mid(eeprom::kTuningData, 640), data);
}

TEST(PedalFirmware, NoteFilterSharesTheTuningCode)
{
    ModelDriver pedal;
    pedal.sendHex("0901FF");  // Standard, -1
    EXPECT_EQ(pedal.model.state().tuning, 1);
    EXPECT_EQ(pedal.model.state().semitoneVariation, -1);
    // 0xFF is no tuning, so the two bytes go to the note filter and the tuning stays 1.
    pedal.sendHex("09FF03");  // no tuning has index 0xFF: a note filter
    EXPECT_EQ(pedal.model.state().tuning, 1);
    EXPECT_EQ(pedal.model.state().noteFilter[0], 0xFF);
    EXPECT_EQ(pedal.model.state().noteFilter[1], 0x03);
}

TEST(PedalFirmware, AlgorithmUploadAnswersLoadedAndStoresIt)
{
    ModelDriver pedal;
    const QByteArray image = BuildImage(0x0014, TestWords(), TestParameters(30));
    // Every byte is fed at the same timestamp, so any delay shows only in the answer's readyUs.
    for (char c : image) pedal.model.receive(quint8(c), pedal.now);
    const auto outputs = pedal.model.takeOutput();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].bytes, PedalModel::kAlgorithmLoaded);
    EXPECT_EQ(outputs[0].bytes.size(), 17);
    // The answer follows the EEPROM page writes.
    EXPECT_GE(outputs[0].readyUs - pedal.now, (image.size() / 64) * PedalModel::kEepromPageWriteUs);
    EXPECT_EQ(pedal.model.state().algorithmNumber, 0x0014);
    EXPECT_EQ(pedal.model.eepromBytes().left(image.size()), image);
    const QList<int> v = pedal.info();
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 0x14);
    EXPECT_EQ(reported(v, 10), 0x1019u);  // parameter memory of the new image
    // Thirty parameter words cover 0x0000–0x001D, so 0x0019 is present while 0x0022 reports 0.
    EXPECT_EQ(reported(v, 19), 0u);       // Attack's address 0x0022 is past its 30 words
}

TEST(PedalFirmware, DamagedUploadAnswersErrorAndChangesNothing)
{
    const std::function<void(QByteArray&)> damages[] = {
        [](QByteArray& b) { b[127] = 0x00; },               // header
        [](QByteArray& b) { b[128 + 5 + 18 + 3] = 0x07; },  // a message code in the stream
        [](QByteArray& b) { b[b.size() - 1] = 0x55; },      // padding
        [](QByteArray& b) { b[124] = 0x3C; },               // number not decimal
    };
    for (const auto& damage : damages) {
        ModelDriver pedal;
        const QByteArray eepromBefore = pedal.model.eepromBytes();
        QByteArray image = BuildImage(0x0014, TestWords(), TestParameters(40));
        damage(image);
        EXPECT_EQ(pedal.send(image), PedalModel::kAlgorithmError);
        // The default algorithm 0x0015 stays, the EEPROM is untouched, and exactly one dropped
        // record is kept.
        EXPECT_EQ(pedal.model.state().algorithmNumber, 0x0015);
        EXPECT_EQ(pedal.model.eepromBytes(), eepromBefore);
        EXPECT_EQ(pedal.model.dropped().size(), 1);
    }
}

TEST(PedalFirmware, UploadOfImpossibleLengthIsRefusedAtOnceAndItsRestIgnored)
{
    ModelDriver pedal;
    // The length field 0x000050 is 80, below the 128-byte header, so the error answer comes from
    // this burst alone.
    QByteArray bytes = QByteArray::fromHex("000050") + QByteArray(77, '\x02');  // 80 bytes: shorter than a header
    EXPECT_EQ(pedal.send(bytes), PedalModel::kAlgorithmError);
    // The rest of that burst is not read as messages (0x02 0x02... would be requests).
    pedal.wait(PedalModel::kMessageGapUs + 1000);
    EXPECT_EQ(pedal.info().size(), PedalModel::kReplyValues);
}

TEST(PedalFirmware, TruncatedMessagesAreDroppedAfterAPause)
{
    ModelDriver pedal;
    pedal.sendHex("010010");  // parameter write cut short
    // One microsecond past the gap is enough to settle the cut-short write as dropped.
    pedal.wait(PedalModel::kMessageGapUs + 1);
    EXPECT_EQ(pedal.info().size(), PedalModel::kReplyValues);
    ASSERT_EQ(pedal.model.dropped().size(), 1);
    EXPECT_EQ(pedal.model.dropped()[0].bytes, QByteArray::fromHex("010010"));
    EXPECT_EQ(pedal.model.state().parameterMemory.at(0x0010), 0x1010u);

    // An upload cut short is answered with the error text.
    const QByteArray image = TestImage(0x0014);
    ASSERT_GT(image.size(), 300);
    // 300 bytes of a longer image end in the error text once the gap passes, and the algorithm
    // stays 0x0015.
    pedal.send(image.left(300));
    pedal.wait(PedalModel::kMessageGapUs + 1);
    EXPECT_EQ(pedal.collect(), PedalModel::kAlgorithmError);
    EXPECT_EQ(pedal.model.state().algorithmNumber, 0x0015);
}

TEST(PedalFirmware, UnknownCommandByteIsDroppedAndTheNextMessageUnderstood)
{
    ModelDriver pedal;
    // The unknown 0x05 is dropped alone, and the 02 00 after it is answered as a
    // device-information request.
    const QByteArray reply = pedal.sendHex("050200");
    EXPECT_EQ(DecodeValues(reply).size(), PedalModel::kReplyValues);
    ASSERT_EQ(pedal.model.dropped().size(), 1);
    EXPECT_EQ(pedal.model.dropped()[0].bytes, QByteArray::fromHex("05"));
}

TEST(PedalFirmware, BootloaderEntryOnlyWithShiftHeld)
{
    ModelDriver pedal;
    pedal.send(PedalModel::kBootloaderEntry);
    EXPECT_EQ(pedal.model.mode(), PedalMode::Firmware);
    EXPECT_EQ(pedal.model.dropped().size(), 1);

    pedal.model.setShiftHeld(true);
    // With shift held, a sequence whose last byte is wrong leaves the firmware running. Only the
    // exact entry sequence switches to the bootloader and its link format.
    pedal.sendHex("7325397959298324");  // last byte wrong
    EXPECT_EQ(pedal.model.mode(), PedalMode::Firmware);
    pedal.send(PedalModel::kBootloaderEntry);
    EXPECT_EQ(pedal.model.mode(), PedalMode::Bootloader);
    EXPECT_EQ(pedal.model.expectedFormat(), (LinkFormat{8, 0, 2}));
    EXPECT_EQ(pedal.sendHex("7F"), QByteArray::fromHex("79"));
}

TEST(PedalFirmware, ReplyFaults)
{
    {
        ModelDriver pedal;
        // Truncates the report to 26 values, so it ends just before the parameters.
        pedal.model.faults().shortReply = 26;
        EXPECT_EQ(pedal.info().size(), 26);
    }
    {
        ModelDriver pedal;
        // Spoils value 0, so it reads "1?" and DecodeValues flags the reply as not clean.
        pedal.model.faults().garbledValue = 0;
        const QByteArray reply = pedal.sendHex("0200");
        EXPECT_TRUE(reply.startsWith("1?\r\n")) << reply.left(8).toStdString();
        bool clean = true;
        DecodeValues(reply, &clean);
        EXPECT_FALSE(clean);
    }
    {
        ModelDriver pedal;
        // Value 2 is replaced by the four digits 1234.
        pedal.model.faults().fourDigitValue = 2;
        EXPECT_TRUE(pedal.sendHex("0200").startsWith("14\r\n0\r\n1234\r\n0\r\n"));
    }
    {
        ModelDriver pedal;
        // Silent suppresses replies only, so settings still apply.
        pedal.model.faults().silent = true;
        EXPECT_TRUE(pedal.sendHex("0200").isEmpty());
        pedal.sendHex("070A");  // still heard
        EXPECT_EQ(pedal.model.state().midiChannel, 10);
    }
}

TEST(PedalFirmware, ErasedPedalRestartsWithoutAnAlgorithm)
{
    ModelDriver pedal;
    pedal.sendHex("0B50000000");
    // Erasing the EEPROM leaves the running algorithm in place. After the restart, the algorithm
    // number bytes and the MIDI channel read 0.
    EXPECT_EQ(pedal.model.state().algorithmNumber, 0x0015);  // the DSP keeps running until a restart
    pedal.model.powerCycle();
    const QList<int> v = pedal.info();
    ASSERT_EQ(v.size(), PedalModel::kReplyValues);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(v[25], 0);
}
