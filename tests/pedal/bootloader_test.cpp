/*
 * Drives Stm32Bootloader byte by byte through its serial protocol. After a 0x7F sync, each command
 * is sent as a byte and its complement, with 4-byte addresses and data blocks each closed by an
 * XOR checksum, and each step is answered with 0x79 (ACK) or 0x1F (NACK). The Boot helper owns the
 * simulated memory and sums each byte's answer and delay, so tests can check the bytes returned,
 * the programming time and the flash contents. Later tests run the same protocol through
 * PedalModel to see Go and power cycles start or refuse firmware, and they check Stm32Memory's
 * vector-table rules and its reads outside the flash.
 */
#include <gtest/gtest.h>

#include "TestImages.h"
#include "pedal/PedalModel.h"
#include "pedal/Stm32Bootloader.h"

using namespace pedal;

namespace {

// Address frame: the 32-bit address big-endian, then the XOR of its four bytes. For example,
// 0x08000100 gives 08 00 01 00 09.
QByteArray addressFrame(quint32 a)
{
    QByteArray f;
    for (int s = 24; s >= 0; s -= 8) f.append(char((a >> s) & 0xFF));
    f.append(char(f[0] ^ f[1] ^ f[2] ^ f[3]));
    return f;
}

// Data frame: the byte count minus one, then the data, then the XOR of the count byte and every
// data byte. For example, 11 22 33 44 gives 03 11 22 33 44 47. Data must hold 1 to 256 bytes for
// the count to fit in one byte.
QByteArray dataFrame(const QByteArray& data)
{
    QByteArray f(1, char(data.size() - 1));
    f += data;
    quint8 sum = quint8(data.size() - 1);
    for (char c : data) sum ^= quint8(c);
    f.append(char(sum));
    return f;
}

struct Boot {
    Stm32Memory memory;
    Stm32Bootloader boot{memory};
    qint64 lastDelayUs = 0;

    // Flash starts fully erased (0xFF), which the refusal and erase tests compare against.
    Boot() { memory.flash.fill(char(0xFF)); }

    // Feeds the bytes one at a time, joining every answer and summing the delays the bootloader
    // reports. lastDelayUs covers only this call.
    QByteArray send(const QByteArray& bytes)
    {
        QByteArray answer;
        lastDelayUs = 0;
        for (char c : bytes) {
            const auto a = boot.receive(quint8(c));
            answer += a.bytes;
            lastDelayUs += a.delayUs;
        }
        return answer;
    }
    QByteArray hex(const char* h) { return send(QByteArray::fromHex(h)); }
    void sync() { ASSERT_EQ(hex("7F"), QByteArray::fromHex("79")); }
};

const QByteArray ACK = QByteArray::fromHex("79");
const QByteArray NACK = QByteArray::fromHex("1F");

}  // namespace

TEST(Bootloader, ListensOnlyForSynchronisationFirst)
{
    Boot b;
    // A Get ID and a write command sent before 0x7F draw no answer at all.
    EXPECT_TRUE(b.hex("0002FD310011").isEmpty());
    EXPECT_FALSE(b.boot.synchronised());
    b.sync();
    EXPECT_TRUE(b.boot.synchronised());
}

TEST(Bootloader, IdentifiesAsAnF103WithItsCommands)
{
    Boot b;
    b.sync();
    // Get returns the version byte and the accepted command codes 00 01 02 11 21 31 43 between
    // ACKs. 0x44 is absent, which is why extended erase is refused below.
    EXPECT_EQ(b.hex("00FF"), QByteArray::fromHex("79072200010211213143"
                                                 "79"));
    EXPECT_EQ(b.hex("01FE"), QByteArray::fromHex("7922000079"));
    EXPECT_EQ(b.hex("02FD"), QByteArray::fromHex("7901041079"));
}

TEST(Bootloader, WritesTheVersionRecordAsTheEditorSendsIt)
{
    Boot b;
    b.sync();
    EXPECT_EQ(b.hex("31CE"), ACK);
    // 08 01 FC 00 XOR to F5. The 8-byte block ends in 0x0E, and its checksum is 07 XOR 0E = 09.
    EXPECT_EQ(b.hex("0801FC00F5"), ACK);
    EXPECT_EQ(b.hex("07000000000000000E09"), ACK);
    // Eight bytes program as four half-words, each costing kHalfWordProgramUs.
    EXPECT_EQ(b.lastDelayUs, 4 * Stm32Bootloader::kHalfWordProgramUs);
    EXPECT_EQ(b.memory.versionRecord(), 14);
}

TEST(Bootloader, ReadsBackWhatWasWritten)
{
    Boot b;
    b.sync();
    const QByteArray data = QByteArray::fromHex("0050002015010008");
    b.send(QByteArray::fromHex("31CE") + addressFrame(0x08000100) + dataFrame(data));
    // 07 F8 asks for 8 bytes, sent as the count minus one and then its complement. Three ACKs
    // cover the command, the address and the count before the data arrives.
    EXPECT_EQ(b.send(QByteArray::fromHex("11EE") + addressFrame(0x08000100) + QByteArray::fromHex("07F8")),
              ACK + ACK + ACK + data);
    // Option bytes: read protection off.
    EXPECT_EQ(b.send(QByteArray::fromHex("11EE") + addressFrame(0x1FFFF800) + QByteArray::fromHex("01FE")),
              ACK + ACK + ACK + QByteArray::fromHex("A55A"));
}

TEST(Bootloader, RefusesWithNack)
{
    // Each row uses a fresh, synchronised bootloader. The hand-written checksums are wrong: 08 00
    // 00 00 needs 08 not 09, 03 with four zeros needs 03 not 04, 07 needs F8 not F7, and the list
    // 01 00 02 needs 03 not 04. Page 128 is one past the last page, 127. The 8-byte write at
    // 0x0801FFFC and the 256-byte read at 0x0801FFF0 run past the end of flash.
    const struct {
        const char* what;
        QByteArray bytes;
        QByteArray answer;
    } table[] = {
        {"command without its complement", QByteArray::fromHex("31CD"), NACK},
        {"unknown command (extended erase)", QByteArray::fromHex("44BB"), NACK},
        {"write address checksum", QByteArray::fromHex("31CE0800000009"), ACK + NACK},
        {"write outside memory", QByteArray::fromHex("31CE") + addressFrame(0x08020000), ACK + NACK},
        {"write into the bootloader's RAM", QByteArray::fromHex("31CE") + addressFrame(0x20000000), ACK + NACK},
        {"data checksum",
         QByteArray::fromHex("31CE") + addressFrame(0x08000000) +
             QByteArray::fromHex("0300000000"
                                 "04"),
         ACK + ACK + NACK},
        {"write past the end of flash",
         QByteArray::fromHex("31CE") + addressFrame(0x0801FFFC) + dataFrame(QByteArray(8, 0)), ACK + ACK + NACK},
        {"read count checksum", QByteArray::fromHex("11EE") + addressFrame(0x08000000) + QByteArray::fromHex("07F7"),
         ACK + ACK + NACK},
        {"read past the end of flash",
         QByteArray::fromHex("11EE") + addressFrame(0x0801FFF0) + QByteArray::fromHex("FF00"), ACK + ACK + NACK},
        {"read from nowhere", QByteArray::fromHex("11EE") + addressFrame(0x40000000), ACK + NACK},
        {"go outside flash and RAM", QByteArray::fromHex("21DE") + addressFrame(0x00000000), ACK + NACK},
        {"erase of page 128",
         QByteArray::fromHex("43BC0080"
                             "80"),
         ACK + NACK},
        {"erase list checksum", QByteArray::fromHex("43BC01000204"), ACK + NACK},
        {"global erase second byte", QByteArray::fromHex("43BCFF01"), ACK + NACK},
    };
    for (const auto& row : table) {
        Boot b;
        b.sync();
        EXPECT_EQ(b.send(row.bytes), row.answer) << row.what;
        // After any refusal the bootloader takes a new command at once, and no refused write
        // leaves a programmed byte.
        EXPECT_EQ(b.hex("02FD"), QByteArray::fromHex("7901041079")) << "ready again after: " << row.what;
        EXPECT_EQ(b.memory.flash.count(char(0xFF)), b.memory.flash.size()) << row.what;
    }
}

TEST(Bootloader, FlashMustBeErasedBeforeItIsWritten)
{
    Boot b;
    b.sync();
    // 0x08000400 is the start of the second 1 KB page.
    const QByteArray write = QByteArray::fromHex("31CE") + addressFrame(0x08000400);
    EXPECT_EQ(b.send(write + dataFrame(QByteArray::fromHex("11223344"))), ACK + ACK + ACK);
    // Words that are already programmed refuse a second write until they are erased.
    EXPECT_EQ(b.send(write + dataFrame(QByteArray::fromHex("55667788"))), ACK + ACK + NACK);
    // Page 1 erased by a page list, page 0 untouched.
    b.send(QByteArray::fromHex("31CE") + addressFrame(0x08000000) + dataFrame(QByteArray::fromHex("AABBCCDD")));
    // Erases one page (count byte 00), page 01, with checksum 00 XOR 01 = 01.
    EXPECT_EQ(b.hex("43BC000101"), ACK + ACK);
    EXPECT_EQ(b.lastDelayUs, Stm32Bootloader::kPageEraseUs);
    EXPECT_EQ(b.memory.flash.mid(0x400, 4), QByteArray(4, char(0xFF)));
    EXPECT_EQ(b.memory.flash.left(4), QByteArray::fromHex("AABBCCDD"));
    EXPECT_EQ(b.send(write + dataFrame(QByteArray::fromHex("55667788"))), ACK + ACK + ACK);
    // Global erase.
    EXPECT_EQ(b.hex("43BCFF00"), ACK + ACK);
    EXPECT_EQ(b.memory.flash.count(char(0xFF)), b.memory.flash.size());
}

TEST(Bootloader, NackFaultAtAChosenStep)
{
    // Every checksum in these rows is right, so each NACK comes from the armed refusal alone. Each
    // row carries its own 0x7F, so the repeat after reset() synchronises again.
    const struct {
        BootStep step;
        QByteArray bytes;
        QByteArray answer;
    } table[] = {
        {BootStep::Sync, QByteArray::fromHex("7F"), NACK},
        {BootStep::Command, QByteArray::fromHex("7F31CE"), ACK + NACK},
        {BootStep::Address, QByteArray::fromHex("7F31CE0800000008"), ACK + ACK + NACK},
        {BootStep::WriteData,
         QByteArray::fromHex("7F31CE08000000080300112233"
                             "03"),
         ACK + ACK + ACK + NACK},
        {BootStep::Erase, QByteArray::fromHex("7F43BCFF00"), ACK + ACK + NACK},
        {BootStep::ReadCount, QByteArray::fromHex("7F11EE080000000800FF"), ACK + ACK + ACK + NACK},
    };
    for (const auto& row : table) {
        Boot b;
        // Arms one refusal at the chosen step.
        b.boot.setNackFault(row.step, 1);
        EXPECT_EQ(b.send(row.bytes), row.answer) << int(row.step);
        // Only once: the same exchange now goes through.
        b.boot.reset();
        QByteArray again = b.send(row.bytes);
        // The ReadCount row reads a single byte (count 00), and erased flash returns 0xFF as the
        // last answer byte. Every other row ends on an ACK.
        EXPECT_EQ(again.right(1), row.step == BootStep::ReadCount ? QByteArray(1, char(0xFF)) : ACK) << int(row.step);
    }
}

// A fault may let the first answers at its step through: the third command
// is refused, the ones before and after it are not.
TEST(Bootloader, NackFaultAfterSkippingTheFirstAnswers)
{
    Boot b;
    b.sync();
    // Lets two answers at the command step pass, then refuses one.
    b.boot.setNackFault(BootStep::Command, 1, 2);
    EXPECT_EQ(b.hex("01FE"), ACK + QByteArray::fromHex("22000079"));
    EXPECT_EQ(b.hex("01FE"), ACK + QByteArray::fromHex("22000079"));
    // The refused command gets a lone NACK, with no version data after it.
    EXPECT_EQ(b.hex("01FE"), NACK);
    EXPECT_EQ(b.hex("01FE"), ACK + QByteArray::fromHex("22000079"));
}

TEST(Bootloader, GoStartsTheFirmwareNamedByTheVersionRecord)
{
    // Shift held through a power cycle enters the bootloader, and firmware 9's version record is
    // already programmed.
    PedalModel pedal(9, 0);
    pedal.setShiftHeld(true);
    pedal.powerCycle();
    ASSERT_EQ(pedal.mode(), PedalMode::Bootloader);
    qint64 t = 0;
    const auto send = [&](const QByteArray& bytes) {
        QByteArray answer;
        // Each byte arrives 100 µs after the one before, and the output is gathered after the last
        // byte.
        for (char c : bytes) pedal.receive(quint8(c), t += 100);
        for (const auto& o : pedal.takeOutput()) answer += o.bytes;
        return answer;
    };
    send(QByteArray::fromHex("7F"));
    // The record of firmware 9 is programmed: it has to be erased first.
    EXPECT_EQ(send(QByteArray::fromHex("31CE0801FC00F5"
                                       "07000000000000000E09")),
              ACK + ACK + NACK);
    // Page 127 (0x7F, checksum 7F) starts at 0x08000000 + 127 × 0x400 = 0x0801FC00, the page that
    // holds the record.
    EXPECT_EQ(send(QByteArray::fromHex("43BC007F7F")), ACK + ACK);
    EXPECT_EQ(send(QByteArray::fromHex("31CE0801FC00F5"
                                       "07000000000000000E09")),
              ACK + ACK + ACK);
    pedal.setShiftHeld(false);
    // With shift released, Go to the flash base starts the firmware, which then reports the newly
    // written version 14 as the first value of its device information.
    EXPECT_EQ(send(QByteArray::fromHex("21DE0800000008")), ACK + ACK);
    ASSERT_EQ(pedal.mode(), PedalMode::Firmware);
    EXPECT_EQ(testimages::DecodeValues(send(QByteArray::fromHex("0200"))).value(0), 14);
}

TEST(Bootloader, GoWithoutAValidImageStaysSilent)
{
    PedalModel pedal(14, 0);
    pedal.enterBootloader();
    qint64 t = 0;
    const auto send = [&](const QByteArray& bytes) {
        QByteArray answer;
        for (char c : bytes) pedal.receive(quint8(c), t += 100);
        for (const auto& o : pedal.takeOutput()) answer += o.bytes;
        return answer;
    };
    // Sync and then a global erase give three ACKs. Go is acknowledged but finds no valid image,
    // so the pedal halts and answers neither requests nor a new sync.
    EXPECT_EQ(send(QByteArray::fromHex("7F43BCFF00")), ACK + ACK + ACK);
    EXPECT_EQ(send(QByteArray::fromHex("21DE0800000008")), ACK + ACK);
    EXPECT_EQ(pedal.mode(), PedalMode::Halted);
    EXPECT_TRUE(send(QByteArray::fromHex("0200")).isEmpty());
    EXPECT_TRUE(send(QByteArray::fromHex("7F")).isEmpty());
}

TEST(Bootloader, VectorTableChecks)
{
    Stm32Memory m;
    const QByteArray good = SyntheticFirmwareImage(4096, 1);
    m.flash.replace(0, good.size(), good);
    EXPECT_TRUE(m.hasValidVectorTable());
    // Entries are little-endian words: 04 50 00 20 is 0x20005004, and 01 00 02 08 is 0x08020001.
    const struct {
        int at;
        const char* bytes;
    } damages[] = {
        {0, "00000000"},  // stack pointer not in RAM
        {0, "04500020"},  // stack pointer past the end of RAM
        {4, "30010008"},  // reset handler without the Thumb bit
        {4, "01000208"},  // reset handler past the end of flash
        {4, "FFFFFFFF"},  // erased reset vector: past the end of the address space
    };
    for (const auto& d : damages) {
        Stm32Memory bad = m;
        bad.flash.replace(d.at, 4, QByteArray::fromHex(d.bytes));
        EXPECT_FALSE(bad.hasValidVectorTable()) << d.bytes;
    }
    Stm32Memory erasedEntry = m;
    // The damage table places the reset handler at 0x08000130, and erasing the first half-word
    // there makes the table invalid.
    erasedEntry.flash.replace(0x130, 2, QByteArray(2, char(0xFF)));
    EXPECT_FALSE(erasedEntry.hasValidVectorTable());

    // Tables that start outside the flash or run past its end.
    for (const quint32 base : {0x07FFFFFCu, 0x0801FFFCu, 0x87FFFFF8u, 0xFFFFFFF8u, 0xFFFFFFFCu})
        EXPECT_FALSE(m.hasValidVectorTable(base)) << std::hex << base;
    // The last whole half-word of flash is a possible entry.
    Stm32Memory lastEntry = m;
    // The reset vector 0x0801FFFF has the Thumb bit and points at 0x0801FFFE, the last half-word.
    // That half-word is given non-erased bytes, so the table passes.
    lastEntry.flash.replace(4, 4, QByteArray::fromHex("FFFF0108"));
    lastEntry.flash.replace(int(Stm32Memory::kFlashSize) - 2, 2, QByteArray::fromHex("00BF"));
    EXPECT_TRUE(lastEntry.hasValidVectorTable());
}

// A word read outside the flash reads as erased, wherever it lies.
TEST(Bootloader, FlashWordsOutsideTheFlashReadErased)
{
    Stm32Memory m;
    m.flash.fill('\0');
    // Inside the flash, words read as stored, here zeros. The addresses below lie before the
    // flash, straddle its end, lie past it or sit near the top of the 32-bit range, and each reads
    // 0xFFFFFFFF.
    EXPECT_EQ(m.word(Stm32Memory::kFlashBase), 0u);
    EXPECT_EQ(m.word(Stm32Memory::kFlashBase + Stm32Memory::kFlashSize - 4), 0u);
    for (const quint32 address : {0x07FFFFFEu, 0x0801FFFEu, 0x08020000u, 0x87FFFFFEu, 0xFFFFFFFEu, 0u})
        EXPECT_EQ(m.word(address), 0xFFFFFFFFu) << std::hex << address;
}

// Only the stack pointer written after a global erase (the reset vector
// stays erased): neither Go nor a power cycle starts such an image, and
// the pedal sits silent until the next power-up, which the bootloader
// answers again.
TEST(Bootloader, ErasedResetVectorStartsNothing)
{
    // Sync, a global erase, a 4-byte write of 00 50 00 20 at the flash base (checksum
    // 03^00^50^00^20 = 73), then Go. Six ACKs come before Go and two for it. The last 7 bytes are
    // the Go command, which the power-cycle run leaves off.
    const QByteArray sequence = QByteArray::fromHex("7F43BCFF0031CE080000000803005000207321DE0800000008");
    for (const bool byPowerCycle : {false, true}) {
        SCOPED_TRACE(byPowerCycle ? "power cycle" : "Go");
        PedalModel pedal(14, 0);
        pedal.setShiftHeld(true);
        pedal.powerCycle();
        qint64 t = 0;
        QByteArray answer;
        const QByteArray bytes = byPowerCycle ? sequence.left(sequence.size() - 7) : sequence;
        for (char c : bytes) pedal.receive(quint8(c), t += 100);
        for (const auto& o : pedal.takeOutput()) answer += o.bytes;
        EXPECT_EQ(answer, QByteArray(byPowerCycle ? 6 : 8, char(0x79)));
        // The stack pointer word 0x20005000 is in place, yet nothing starts, because the reset
        // vector is still erased.
        EXPECT_EQ(pedal.memory().word(Stm32Memory::kFlashBase), 0x20005000u);
        if (byPowerCycle) {
            pedal.setShiftHeld(false);
            pedal.powerCycle();
        }
        EXPECT_EQ(pedal.mode(), PedalMode::Halted);
        pedal.receive(0x7F, t += 100);
        EXPECT_TRUE(pedal.takeOutput().empty());

        pedal.setShiftHeld(true);
        // A power-up with shift held reaches the bootloader, which answers a sync with one ACK.
        pedal.powerCycle();
        pedal.receive(0x7F, t += 100);
        const auto out = pedal.takeOutput();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].bytes, ACK);
    }
}
