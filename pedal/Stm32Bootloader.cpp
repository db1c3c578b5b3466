/*
 * Emulates the STM32 system bootloader's serial side over the shared Stm32Memory, one byte at a
 * time. receive() ignores everything until a 0x7F synchronises it, then moves through a phase
 * machine: command and complement go to runCommand, which picks the next phase, and addressDone,
 * readCountDone, writeDone and eraseDone finish the longer frames, check them, and read or change
 * flash and RAM. Each answer pairs a delay in microseconds with the reply bytes. Any NACK sends
 * the machine back to waiting for a command. onFrame reports each frame, and setNackFault can turn
 * chosen ACKs into NACKs.
 */
#include "pedal/Stm32Bootloader.h"

namespace pedal {
namespace {

// The synchronisation byte and the command codes runCommand knows; any other code is NACKed as
// unknown once its complement checks out.
constexpr quint8 kSync = 0x7F;
constexpr quint8 kGet = 0x00;
constexpr quint8 kGetVersion = 0x01;
constexpr quint8 kGetId = 0x02;
constexpr quint8 kReadMemory = 0x11;
constexpr quint8 kGo = 0x21;
constexpr quint8 kWriteMemory = 0x31;
constexpr quint8 kErase = 0x43;

// True when all of [address, address+count) lies in [base, base+size), summed in 64 bits so no
// wrap. With base 0x1000 and size 0x100, address 0x10FF passes for count 1 but fails for count 2.
bool inside(quint32 address, qint64 count, quint32 base, quint32 size)
{
    return address >= base && qint64(address) + count <= qint64(base) + size;
}

}  // namespace

std::optional<BootStep> BootStepFromName(const QString& name)
{
    // Names match case-insensitively, several spellings map to one step, and an unknown name gives
    // nullopt.
    const QString n = name.toLower();
    if (n == "sync") return BootStep::Sync;
    if (n == "command") return BootStep::Command;
    if (n == "address") return BootStep::Address;
    if (n == "readcount" || n == "read-count") return BootStep::ReadCount;
    if (n == "writedata" || n == "write-data" || n == "data") return BootStep::WriteData;
    if (n == "erase") return BootStep::Erase;
    return std::nullopt;
}

quint32 Stm32Memory::word(quint32 address) const
{
    // Offsets in 64 bits: an address near either end of the address space
    // must not wrap into the flash.
    const qint64 at = qint64(address) - qint64(kFlashBase);
    // Words outside the flash read as 0xFFFFFFFF, the same value as erased flash.
    if (at < 0 || at + 4 > flash.size()) return 0xFFFFFFFF;
    const auto byte = [&](qint64 i) { return quint32(quint8(flash[qsizetype(at + i)])); };
    return byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
}

bool Stm32Memory::hasValidVectorTable(quint32 base) const
{
    const qint64 table = qint64(base) - qint64(kFlashBase);
    if (table < 0 || table + 8 > flash.size()) return false;
    const quint32 stack = word(base);
    const quint32 reset = word(base + 4);
    // The stack word must be word-aligned and lie in (kRamBase, kRamBase+kRamSize]. The end of RAM
    // itself is accepted because the initial stack pointer may point just past the stack it grows
    // down from.
    if (stack <= kRamBase || stack > kRamBase + kRamSize || (stack & 3) != 0) return false;
    if ((reset & 1) == 0) return false;
    // An erased reset vector (0xFFFFFFFF) points far past the flash.
    const qint64 entry = qint64(reset & ~1u) - qint64(kFlashBase);
    // The entry must lie past the two table words just read and leave room for one half-word
    // inside the flash.
    if (entry < table + 8 || entry + 2 > flash.size()) return false;
    // The image counts as valid only if the first half-word at the entry is programmed, that is,
    // not 0xFF 0xFF.
    return !(quint8(flash[qsizetype(entry)]) == 0xFF && quint8(flash[qsizetype(entry + 1)]) == 0xFF);
}

// The record is seven zero bytes and then a number byte. For example, seven zeros and then 0x0E
// give 14. A number of 0xFF, or any non-zero byte among the seven, means there is no record.
std::optional<int> Stm32Memory::versionRecord() const
{
    const int at = int(kVersionRecord - kFlashBase);
    for (int i = 0; i < 7; ++i)
        if (flash[at + i] != 0) return std::nullopt;
    const int number = quint8(flash[at + 7]);
    if (number == 0xFF) return std::nullopt;
    return number;
}

Stm32Bootloader::Stm32Bootloader(Stm32Memory& memory) : mem(memory) {}

// Only the protocol state returns to its power-up values; the NACK fault settings and
// readProtected are kept.
void Stm32Bootloader::reset()
{
    synced = false;
    phase = Phase::Command;
    buffer.clear();
    goAddress.reset();
}

// Hands out the address of the last accepted Go just once, so a second call returns nothing until
// another Go is accepted.
std::optional<quint32> Stm32Bootloader::takeGo()
{
    auto go = goAddress;
    goAddress.reset();
    return go;
}

void Stm32Bootloader::setNackFault(std::optional<BootStep> step, int count, int skip)
{
    nackStep = step;
    nackCount = count;
    nackSkip = skip;
}

// With step Address, count 2 and skip 1, the first Address frame is ACKed, the next two are
// NACKed, and then the fault clears. A negative count never runs down, so every matching frame is
// NACKed.
bool Stm32Bootloader::nackInjected(BootStep step)
{
    if (!nackStep || *nackStep != step || nackCount == 0) return false;
    if (nackSkip > 0) {
        --nackSkip;
        return false;
    }
    if (nackCount > 0 && --nackCount == 0) nackStep.reset();
    return true;
}

void Stm32Bootloader::frame(const QString& note, bool accepted)
{
    // Runs before the buffer is cleared, so the listener sees the bytes of the frame being judged.
    if (onFrame) onFrame(buffer, note, accepted);
}

Stm32Bootloader::Answer Stm32Bootloader::ack(BootStep step, qint64 delayUs)
{
    if (nackInjected(step)) return nack(QStringLiteral("NACK fault"));
    return {delayUs, QByteArray(1, char(kAck))};
}

Stm32Bootloader::Answer Stm32Bootloader::nack(const QString& why)
{
    // The partial frame is dropped and the phase returns to Command, but the link stays
    // synchronised, so the host starts over with a new command byte.
    frame(why, false);
    phase = Phase::Command;
    buffer.clear();
    return {0, QByteArray(1, char(kNack))};
}

Stm32Bootloader::Answer Stm32Bootloader::receive(quint8 byte)
{
    if (!synced) {
        // Before synchronisation the bootloader listens for 0x7F only.
        if (byte != kSync) return {};
        buffer = QByteArray(1, char(byte));
        frame(QStringLiteral("sync"));
        // An injected NACK here leaves the bootloader unsynchronised, so the next 0x7F is tried
        // again.
        if (nackInjected(BootStep::Sync)) return {0, QByteArray(1, char(kNack))};
        synced = true;
        phase = Phase::Command;
        buffer.clear();
        return {0, QByteArray(1, char(kAck))};
    }

    // buffer collects every byte of the current frame; each phase checks its size to see when the
    // frame is complete.
    buffer.append(char(byte));
    switch (phase) {
        case Phase::Command:
            command = byte;
            phase = Phase::Complement;
            return {};
        case Phase::Complement:
            if (byte != quint8(~command)) return nack(QStringLiteral("command byte not followed by its complement"));
            frame(QStringLiteral("command"));
            buffer.clear();
            return runCommand(command);
        case Phase::Address:
            // Four address bytes, most significant first, then their XOR checksum.
            if (buffer.size() < 5) return {};
            return addressDone();
        case Phase::ReadCount:
            // The count byte and then its complement.
            if (buffer.size() < 2) return {};
            return readCountDone();
        case Phase::WriteCount:
            // A count byte N announces N+1 data bytes. expected covers the whole frame, so N=3
            // gives 1+4+1 = 6 bytes.
            expected = 1 + (byte + 1) + 1;  // count, data, checksum
            phase = Phase::WriteData;
            return {};
        case Phase::WriteData:
            if (buffer.size() < expected) return {};
            return writeDone();
        case Phase::EraseFirst:
            // 0xFF starts a global erase, which needs one more byte. Any other N announces N+1
            // page numbers and a checksum.
            if (byte == 0xFF) {
                phase = Phase::EraseSecond;
            } else {
                expected = 1 + (byte + 1) + 1;
                phase = Phase::ErasePages;
            }
            return {};
        case Phase::EraseSecond:
        case Phase::ErasePages:
            // The global-erase second byte completes the frame at once; a page list waits for all
            // expected bytes.
            if (phase == Phase::ErasePages && buffer.size() < expected) return {};
            return eraseDone();
    }
    return {};
}

Stm32Bootloader::Answer Stm32Bootloader::runCommand(quint8 code)
{
    // The phase is reset first, so Get, Get Version and Get ID, which take no more bytes, leave
    // the bootloader ready for the next command.
    phase = Phase::Command;
    switch (code) {
        case kGet: {
            Answer a = ack(BootStep::Command);
            // The fixed reply bytes follow only when the ACK was not turned into a NACK by a
            // fault.
            if (a.bytes[0] == char(kAck)) a.bytes += QByteArray::fromHex("07220001021121314379");
            return a;
        }
        case kGetVersion: {
            Answer a = ack(BootStep::Command);
            if (a.bytes[0] == char(kAck)) a.bytes += QByteArray::fromHex("22000079");
            return a;
        }
        case kGetId: {
            Answer a = ack(BootStep::Command);
            if (a.bytes[0] == char(kAck)) a.bytes += QByteArray::fromHex("01041079");
            return a;
        }
        case kReadMemory:
            if (readProtected) return nack(QStringLiteral("read-out protection"));
            phase = Phase::Address;
            return ack(BootStep::Command);
        case kGo:
        case kWriteMemory:
            phase = Phase::Address;
            return ack(BootStep::Command);
        case kErase:
            phase = Phase::EraseFirst;
            return ack(BootStep::Command);
        default:
            // The buffer holds just the code, so onFrame shows the rejected command byte.
            buffer = QByteArray(1, char(code));
            return nack(QStringLiteral("unknown command"));
    }
}

// Succeeds only when the whole range lies inside one area. Flash and RAM give their contents, the
// option area gives fixed bytes and the system area gives zeros.
QByteArray Stm32Bootloader::readMemory(quint32 from, int count, bool* ok) const
{
    *ok = true;
    if (inside(from, count, Stm32Memory::kFlashBase, Stm32Memory::kFlashSize))
        return mem.flash.mid(int(from - Stm32Memory::kFlashBase), count);
    if (inside(from, count, Stm32Memory::kRamBase, Stm32Memory::kRamSize))
        return mem.ram.mid(int(from - Stm32Memory::kRamBase), count);
    if (inside(from, count, Stm32Memory::kOptionBase, Stm32Memory::kOptionSize)) {
        // Read protection off (RDP 0xA5), no write protection.
        const QByteArray options = QByteArray::fromHex("a55aff00ff00ff00ff00ff00ff00ff00");
        return options.mid(int(from - Stm32Memory::kOptionBase), count);
    }
    if (inside(from, count, Stm32Memory::kSystemBase, Stm32Memory::kSystemSize)) return QByteArray(count, '\0');
    *ok = false;
    return {};
}

bool Stm32Bootloader::writable(quint32 to, int count) const
{
    // Only flash and the part of RAM from kRamUserBase to its end can be written; option bytes,
    // system memory and lower RAM are refused.
    return inside(to, count, Stm32Memory::kFlashBase, Stm32Memory::kFlashSize) ||
           inside(to, count, Stm32Memory::kRamUserBase,
                  Stm32Memory::kRamBase + Stm32Memory::kRamSize - Stm32Memory::kRamUserBase);
}

Stm32Bootloader::Answer Stm32Bootloader::addressDone()
{
    quint8 sum = 0;
    // For example, address 08 00 00 00 needs checksum 08.
    for (int i = 0; i < 4; ++i) sum ^= quint8(buffer[i]);
    if (sum != quint8(buffer[4])) return nack(QStringLiteral("address checksum wrong"));
    address = (quint32(quint8(buffer[0])) << 24) | (quint32(quint8(buffer[1])) << 16) |
              (quint32(quint8(buffer[2])) << 8) | quint32(quint8(buffer[3]));
    frame(QStringLiteral("address"));
    buffer.clear();
    bool ok = false;
    switch (command) {
        case kReadMemory:
            // Only the first byte is checked here; readCountDone checks the full length once it is
            // known.
            readMemory(address, 1, &ok);
            if (!ok) return nack(QStringLiteral("address not readable"));
            phase = Phase::ReadCount;
            return ack(BootStep::Address);
        case kWriteMemory:
            if (!writable(address, 1)) return nack(QStringLiteral("address not writable"));
            phase = Phase::WriteCount;
            return ack(BootStep::Address);
        case kGo: {
            // Go may target any flash or RAM address, even RAM below kRamUserBase. The address is
            // stored only if the ACK survives fault injection.
            if (!inside(address, 1, Stm32Memory::kFlashBase, Stm32Memory::kFlashSize) &&
                !inside(address, 1, Stm32Memory::kRamBase, Stm32Memory::kRamSize))
                return nack(QStringLiteral("go address outside flash and RAM"));
            phase = Phase::Command;
            Answer a = ack(BootStep::Address);
            if (a.bytes[0] == char(kAck)) goAddress = address;
            return a;
        }
        default:
            return nack(QStringLiteral("address for no command"));
    }
}

Stm32Bootloader::Answer Stm32Bootloader::readCountDone()
{
    // N asks for N+1 bytes, from 1 to 256. N=0xFF must be followed by 0x00.
    const int n = quint8(buffer[0]);
    if (quint8(buffer[1]) != quint8(n ^ 0xFF)) return nack(QStringLiteral("read count checksum wrong"));
    frame(QStringLiteral("read count"));
    buffer.clear();
    bool ok = false;
    const QByteArray data = readMemory(address, n + 1, &ok);
    if (!ok) return nack(QStringLiteral("read runs past the memory area"));
    phase = Phase::Command;
    Answer a = ack(BootStep::ReadCount);
    if (a.bytes[0] == char(kAck)) a.bytes += data;
    return a;
}

Stm32Bootloader::Answer Stm32Bootloader::writeDone()
{
    const int n = quint8(buffer[0]);
    quint8 sum = 0;
    // The XOR runs over the count byte and all N+1 data bytes. For example, count 01 with data AA
    // BB needs checksum 10.
    for (int i = 0; i < n + 2; ++i) sum ^= quint8(buffer[i]);
    if (sum != quint8(buffer[n + 2])) return nack(QStringLiteral("data checksum wrong"));
    const QByteArray data = buffer.mid(1, n + 1);
    frame(QStringLiteral("write data"));
    buffer.clear();
    phase = Phase::Command;
    if (!writable(address, data.size())) return nack(QStringLiteral("write runs past the memory area"));
    qint64 delay = 0;
    // Alignment and erase checks apply to flash only; RAM takes any length and offset without
    // delay.
    if (address >= Stm32Memory::kFlashBase && address < Stm32Memory::kFlashBase + Stm32Memory::kFlashSize) {
        // Flash takes half-words; a programmed half-word can only be cleared to zero.
        if ((address & 1) != 0 || (data.size() & 1) != 0)
            return nack(QStringLiteral("flash write not on half-word boundaries"));
        const int at = int(address - Stm32Memory::kFlashBase);
        for (int i = 0; i < data.size(); i += 2) {
            const bool erased = quint8(mem.flash[at + i]) == 0xFF && quint8(mem.flash[at + i + 1]) == 0xFF;
            // Writing zeros over a programmed half-word is allowed, since programming can only
            // clear bits.
            const bool zero = data[i] == 0 && data[i + 1] == 0;
            if (!erased && !zero)
                return nack(QStringLiteral("flash not erased at 0x%1").arg(address + quint32(i), 8, 16, QChar('0')));
        }
        // The fault is injected after every check, so an injected NACK leaves the flash unchanged.
        if (nackInjected(BootStep::WriteData)) return nack(QStringLiteral("NACK fault"));
        mem.flash.replace(at, data.size(), data);
        // For example, 256 bytes are 128 half-words, each costing kHalfWordProgramUs.
        delay = (data.size() / 2) * kHalfWordProgramUs;
        return {delay, QByteArray(1, char(kAck))};
    }
    if (nackInjected(BootStep::WriteData)) return nack(QStringLiteral("NACK fault"));
    mem.ram.replace(int(address - Stm32Memory::kRamBase), data.size(), data);
    return {0, QByteArray(1, char(kAck))};
}

Stm32Bootloader::Answer Stm32Bootloader::eraseDone()
{
    if (phase == Phase::EraseSecond) {
        // buffer[0] is the 0xFF already seen; the erase goes ahead only if the second byte is
        // 0x00.
        if (quint8(buffer[1]) != 0x00) return nack(QStringLiteral("global erase code not 0xFF 0x00"));
        frame(QStringLiteral("global erase"));
        buffer.clear();
        phase = Phase::Command;
        if (nackInjected(BootStep::Erase)) return nack(QStringLiteral("NACK fault"));
        // A global erase sets the entire flash to 0xFF and takes massEraseUs.
        mem.flash.fill(char(0xFF));
        return {massEraseUs, QByteArray(1, char(kAck))};
    }
    const int n = quint8(buffer[0]);
    quint8 sum = 0;
    for (int i = 0; i < n + 2; ++i) sum ^= quint8(buffer[i]);
    // The frame is reported before the checksum test, so a bad page list shows up both here and in
    // the NACK report.
    frame(QStringLiteral("erase pages"));
    if (sum != quint8(buffer[n + 2])) return nack(QStringLiteral("erase checksum wrong"));
    // Each page number is a single byte and must be below the flash size divided by the page size.
    const int pages = int(Stm32Memory::kFlashSize / Stm32Memory::kPageSize);
    for (int i = 1; i <= n + 1; ++i)
        if (quint8(buffer[i]) >= pages) return nack(QStringLiteral("page number past the flash"));
    const QByteArray list = buffer.mid(1, n + 1);
    buffer.clear();
    phase = Phase::Command;
    if (nackInjected(BootStep::Erase)) return nack(QStringLiteral("NACK fault"));
    // A page listed twice is erased twice and counted twice in the delay of list.size() times
    // kPageEraseUs.
    for (char page : list)
        mem.flash.replace(int(quint8(page) * Stm32Memory::kPageSize), int(Stm32Memory::kPageSize),
                          QByteArray(int(Stm32Memory::kPageSize), char(0xFF)));
    return {qint64(list.size()) * kPageEraseUs, QByteArray(1, char(kAck))};
}

}  // namespace pedal
