// Whatever arrives, the pedal model neither crashes nor stops listening.
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "TestImages.h"
#include "pedal/PedalModel.h"

using namespace pedal;
using namespace testimages;

TEST(PedalRobustness, RandomBytesInBurstsLeaveThePedalAnswering)
{
    // The fixed seed makes every run draw the same bursts, so the round number printed by a
    // failing assertion points to a burst sequence that can be replayed.
    QRandomGenerator random(20261212);
    for (int round = 0; round < 200; ++round) {
        ModelDriver pedal;
        // bounded(6) yields 0 to 5, so each round sends between 1 and 6 bursts.
        const int bursts = 1 + int(random.bounded(6));
        for (int b = 0; b < bursts; ++b) {
            // bounded(1, 700) yields lengths 1 to 699, so a burst is never empty and burst[0]
            // below always exists.
            QByteArray burst(int(random.bounded(1, 700)), '\0');
            for (char& c : burst) c = char(random.bounded(256));
            // About one burst in four has its first byte forced, since bounded(4) is 0 a quarter
            // of the time.
            if (random.bounded(4) == 0) burst[0] = 0x00;  // an upload with a random length
            pedal.send(burst);
            // Half the gaps are longer than kMessageGapUs, so the model sees a finished message;
            // the other half use a fixed 1000 between bursts.
            pedal.wait(random.bounded(2) ? PedalModel::kMessageGapUs + 1 : 1000);
        }
        // A last gap longer than kMessageGapUs comes before collecting, so whatever the final
        // burst left open has had its gap.
        pedal.wait(PedalModel::kMessageGapUs + 1);
        pedal.collect();
        // After any mix of bursts the model must still be in firmware mode and give a device
        // information reply of full length.
        ASSERT_EQ(pedal.model.mode(), PedalMode::Firmware) << "round " << round;
        ASSERT_EQ(pedal.info().size(), PedalModel::kReplyValues) << "round " << round;
    }
}

TEST(PedalRobustness, RandomBytesInTheBootloaderNeverBreakIt)
{
    QRandomGenerator random(7);
    for (int round = 0; round < 200; ++round) {
        // A fresh model each round, so no round inherits another's bootloader state.
        PedalModel pedal(14, 0);
        pedal.enterBootloader();
        qint64 t = 0;
        QByteArray burst(int(random.bounded(1, 600)), '\0');
        for (char& c : burst) c = char(random.bounded(256));
        // Every burst opens with 0x7F, the same byte that after the power cycle must be answered
        // with 79.
        burst[0] = 0x7F;
        // The clock t only grows, 100 per byte, so the receive times stay increasing across the
        // power cycle below.
        for (char c : burst) pedal.receive(quint8(c), t += 100);
        // The output caused by the random bytes is thrown away, so the assertion below sees only
        // the answer to the single 0x7F.
        pedal.takeOutput();
        // Whatever happened, a power cycle into the bootloader gets a fresh one.
        pedal.setShiftHeld(true);
        pedal.powerCycle();
        pedal.receive(0x7F, t += 100);
        const auto out = pedal.takeOutput();
        ASSERT_EQ(out.size(), 1u) << "round " << round;
        ASSERT_EQ(out[0].bytes, QByteArray::fromHex("79"));
    }
}

TEST(PedalDefaults, LooksLikeARealPedal)
{
    PedalModel pedal;
    const auto info = pedal.deviceInformation();
    EXPECT_EQ(info[0], 14);
    if (!BuiltInAlgorithm(15)) GTEST_SKIP() << "the program carries no image 0015 yet";
    EXPECT_EQ(info[1], 0x00);
    EXPECT_EQ(info[2], 0x15);
    EXPECT_EQ(pedal.state().parameterMemory.size(), 200u);
    // The first 4256 bytes of the EEPROM must match the built-in image for algorithm 15 byte for
    // byte.
    EXPECT_EQ(pedal.eepromBytes().left(4256), BuiltInAlgorithm(15)->bytes);
}

// The record of what was received and sent stays small however long the
// pedal runs: memory dumps are 16 KiB each.
TEST(PedalRobustness, EventRecordStaysBoundedInBytes)
{
    ModelDriver pedal;
    // Each command must be answered with 1 + eeprom::kSize bytes; 2000 such dumps of about 16 KiB
    // add up to some 32 MiB, far more than the record may keep.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(pedal.sendHex("0C5000000000").size(), 1 + eeprom::kSize);
    qint64 bytes = 0;
    // The sum covers only the bytes of the events still held after the run.
    for (const auto& e : pedal.model.events()) bytes += e.bytes.size();
    EXPECT_LE(bytes, PedalModel::kEventBytesLimit);
    ASSERT_FALSE(pedal.model.events().isEmpty());
    EXPECT_EQ(pedal.model.events().last().bytes.size(), 1 + eeprom::kSize) << "the newest events are kept";
}
