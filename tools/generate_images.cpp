// Writes the editor's built-in data into one folder, each resource a file
// named after it:
//   BRONTLE_MK3_0008 ... BRONTLE_MK3_0015   algorithm images (hexadecimal text)
//   FIRMWARE_5 ... FIRMWARE_14               STM32 flash images (raw binary)
//   OCTAVE                                   the effect list
// Every byte follows from the tables below and fixed seeds, so two runs write
// identical files.  Usage: brontle-generate-images <output folder>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Small deterministic generator for filler content (xorshift32).
class Filler {
public:
    explicit Filler(std::uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next() >> 24); }

private:
    std::uint32_t state;
};

void put16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put32(Bytes& out, std::uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

// ---------------------------------------------------------------------------
// Algorithm images

struct AlgorithmRow {
    int number;           // 8 .. 15; its decimal digits are the name's and the header's hex digits
    std::uint32_t bytes;  // total length, a multiple of 32
    std::uint16_t pedalWord;
    int parameterWords;
    int instructions;
};

constexpr std::array<AlgorithmRow, 8> kAlgorithms{{
    {8, 4640, 0x0005, 236, 673},
    {9, 4672, 0x0005, 236, 673},
    {10, 4544, 0x0005, 235, 643},
    {11, 4544, 0x0007, 235, 643},
    {12, 4512, 0x0006, 241, 642},
    {13, 4352, 0x0009, 204, 640},
    {14, 4352, 0x0009, 204, 640},
    {15, 4256, 0x0010, 200, 622},
}};

// Address words of the header, in header order.  Words 0-8 and 12-21 belong
// to the editor's table-addressed parameters; words 9-11 and 22-59 are unused
// (zero).  Values are those of algorithm 15; older algorithms move every
// address up by two words per version, so each image has its own map.
struct AddressSlot {
    int word;
    std::uint16_t address;
    std::uint32_t startValue;  // the parameter word's content in the image
    bool newerOnly;            // zero in algorithms 8 to 12
};

constexpr std::array<AddressSlot, 19> kAddressSlots{{
    {0, 0x0027, 0x00400000, false},   // Dry
    {1, 0x0007, 0x00400000, false},   // Sub Mix
    {2, 0x000B, 0x00400000, false},   // -1 Oct
    {3, 0x000F, 0x00200000, false},   // -2 Oct
    {4, 0x0013, 0x00400000, false},   // Wave (on)
    {5, 0x0031, 0x00600000, false},   // Low Pass
    {6, 0x0036, 0x00200000, false},   // High Pass
    {7, 0x0017, 0x00000000, false},   // 1st Harmonic
    {8, 0x001B, 0x00000000, false},   // Split (off)
    {12, 0x0003, 0x00600000, false},  // Input Level
    {13, 0x001F, 0x00400000, false},  // 1st Harmonic Pitch (0 semitones)
    {14, 0x0023, 0x007FE000, false},  // Wave Clip
    {15, 0x0042, 0x00000000, false},  // Dominant Notes Cut (off)
    {16, 0x0046, 0x00000000, false},  // High Notes Cut (off)
    {17, 0x004B, 0x00000000, true},   // Dry HPF
    {18, 0x0050, 0x00000000, true},   // Limit Range UP (off)
    {19, 0x0055, 0x00000000, true},   // Noise Gate Status (off)
    {20, 0x005A, 0x00100000, true},   // Noise Gate Threshold
    {21, 0x005F, 0x00008000, true},   // Attack (off)
}};

constexpr int kAddressWords = 60;
constexpr int kHeaderBytes = 128;

std::uint16_t slotAddress(const AddressSlot& slot, int algorithm)
{
    return static_cast<std::uint16_t>(slot.address + 2 * (15 - algorithm));
}

bool slotPresent(const AddressSlot& slot, int algorithm)
{
    return !slot.newerOnly || algorithm >= 13;
}

// One self-boot write message: 0x01, byte count, device address 0, DSP address, data.
void writeMessage(Bytes& out, std::uint16_t dspAddress, const Bytes& data)
{
    out.push_back(0x01);
    put16(out, static_cast<std::uint32_t>(3 + data.size()));
    out.push_back(0x00);
    put16(out, dspAddress);
    out.insert(out.end(), data.begin(), data.end());
}

// Control registers 0x081C to 0x0827 with their widths in bytes and the
// values the image loads into them.
struct ControlRegister {
    std::uint16_t address;
    Bytes value;
};

std::vector<ControlRegister> controlRegisters()
{
    return {
        {0x081C, {0x00, 0x18}},        // core control: ADCs and DACs unmuted, core held
        {0x081D, {0x00}},              // reserved
        {0x081E, {0x00, 0x00}},        // serial output control
        {0x081F, {0x00}},              // serial input control
        {0x0820, {0x00, 0x00, 0x00}},  // multipurpose pins 0-5
        {0x0821, {0x00, 0x00, 0x00}},  // multipurpose pins 6-11
        {0x0822, {0x00, 0x00}},        // auxiliary ADC and power control
        {0x0823, {0x00, 0x00}},        // reserved
        {0x0824, {0x00, 0x00}},        // auxiliary ADC enable
        {0x0825, {0x00, 0x00}},        // reserved
        {0x0826, {0x00, 0x00}},        // oscillator power-down
        {0x0827, {0x00, 0x01}},        // DAC setup
    };
}

Bytes algorithmImage(const AlgorithmRow& row)
{
    Bytes image;
    image.reserve(row.bytes);
    image.push_back(static_cast<std::uint8_t>(row.bytes >> 16));
    put16(image, row.bytes & 0xFFFF);

    std::array<std::uint16_t, kAddressWords> words{};
    for (const AddressSlot& slot : kAddressSlots)
        if (slotPresent(slot, row.number)) words[slot.word] = slotAddress(slot, row.number);
    for (std::uint16_t w : words) put16(image, w);

    // The algorithm number's hex digits spell its decimal name: 15 -> 0x0015.
    put16(image, static_cast<std::uint32_t>((row.number / 10) * 16 + row.number % 10));
    put16(image, row.pedalWord);
    image.push_back(0x12);

    Filler filler(0xB0000000u + static_cast<std::uint32_t>(row.number));

    writeMessage(image, 0x081C, {0x00, 0x00});  // stop the core while loading
    for (int i = 0; i < 18; ++i) image.push_back(0x03);
    writeMessage(image, 0x0800, Bytes(32, 0x00));  // interface registers

    // Parameter memory: 5.23 fixed-point words; the effect parameters hold
    // their start values, the rest small filter-like constants.
    std::vector<std::uint32_t> parameters(row.parameterWords);
    for (std::uint32_t& p : parameters) {
        const std::uint32_t raw = filler.next() & 0x00FFFFFF;
        p = (raw & 0x00800000) ? (raw | 0xFF000000u) : raw;
    }
    parameters[0] = 0x00400000;  // Range
    for (const AddressSlot& slot : kAddressSlots)
        if (slotPresent(slot, row.number)) parameters[slotAddress(slot, row.number)] = slot.startValue;
    Bytes parameterBytes;
    for (std::uint32_t p : parameters) put32(parameterBytes, p);
    writeMessage(image, 0x0000, parameterBytes);

    Bytes program;
    for (int i = 0; i < row.instructions * 5; ++i) program.push_back(filler.byte());
    writeMessage(image, 0x0400, program);

    for (const ControlRegister& reg : controlRegisters()) writeMessage(image, reg.address, reg.value);
    writeMessage(image, 0x081C, {0x00, 0x1C});  // run
    image.push_back(0x06);

    if (image.size() > row.bytes) {
        std::cerr << "algorithm " << row.number << ": stream of " << image.size() << " bytes exceeds " << row.bytes
                  << "\n";
        std::exit(1);
    }
    image.resize(row.bytes, 0x00);
    return image;
}

std::string hexText(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// ---------------------------------------------------------------------------
// Firmware images

struct FirmwareRow {
    int number;
    std::uint32_t bytes;
};

constexpr std::array<FirmwareRow, 10> kFirmware{{
    {5, 53840},
    {6, 53640},
    {7, 53700},
    {8, 50720},
    {9, 51152},
    {10, 51472},
    {11, 52376},
    {12, 53136},
    {13, 53152},
    {14, 53400},
}};

constexpr std::uint32_t kFlashBase = 0x08000000;
constexpr std::uint32_t kStackTop = 0x20005000;
constexpr int kVectors = 76;  // 16 core exceptions and 60 interrupts of an STM32F103

void putLe32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes firmwareImage(const FirmwareRow& row)
{
    const std::uint32_t codeStart = kVectors * 4;  // 0x130
    const std::uint32_t resetHandler = kFlashBase + codeStart;
    const std::uint32_t defaultHandler = kFlashBase + codeStart + 4;

    Bytes image;
    image.reserve(row.bytes);
    putLe32(image, kStackTop);
    putLe32(image, resetHandler | 1);  // Thumb
    for (int v = 2; v < kVectors; ++v) {
        const bool reserved = (v >= 7 && v <= 10) || v == 13;
        putLe32(image, reserved ? 0 : (defaultHandler | 1));
    }
    // Reset and default handler: each a branch to itself ("b ."), padded.
    for (int i = 0; i < 2; ++i) {
        image.push_back(0xFE);
        image.push_back(0xE7);
        image.push_back(0x00);
        image.push_back(0xBF);  // nop
    }
    const std::string version = "Brontle MK3 firmware " + std::to_string(row.number);
    image.insert(image.end(), version.begin(), version.end());
    image.push_back(0x00);
    while (image.size() % 16) image.push_back(0xFF);

    Filler filler(0xF0000000u + static_cast<std::uint32_t>(row.number));
    while (image.size() < row.bytes) image.push_back(filler.byte());
    return image;
}

// ---------------------------------------------------------------------------

bool writeFile(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) {
        std::cerr << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

std::string fourDigits(int n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04d", n);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <output folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    bool ok = true;
    for (const AlgorithmRow& row : kAlgorithms)
        ok &= writeFile(folder / ("BRONTLE_MK3_" + fourDigits(row.number)), hexText(algorithmImage(row)));
    for (const FirmwareRow& row : kFirmware) {
        const Bytes image = firmwareImage(row);
        ok &= writeFile(folder / ("FIRMWARE_" + std::to_string(row.number)), std::string(image.begin(), image.end()));
    }
    // The effect list: one line ended by CR LF, then a terminating NUL
    // (19 bytes); the list reader stops at the NUL.
    ok &= writeFile(folder / "OCTAVE", std::string("Brontle MK3 0015\r\n") + '\0');
    return ok ? 0 : 1;
}
