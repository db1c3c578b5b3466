/*
 * Turns algorithm images into checked AlgorithmImage values. Hex resource text becomes bytes, then
 * the header's length, marker and BCD algorithm number are checked, and walkStream reads every
 * self-boot message to fill the parameter words and count program instructions. Any failure
 * returns nothing, with the reason in the optional error text. BuiltInAlgorithm chains these steps
 * for a resource number.
 */
#include "pedal/AlgorithmImage.h"

#include "platform/Resources.h"

namespace pedal {
namespace {

// Stream message codes; any other code at a message start ends the parse with an error.
constexpr quint8 kWriteMessage = 0x01;
constexpr quint8 kNoOperation = 0x03;
constexpr quint8 kEndOfStream = 0x06;
constexpr quint8 kHeaderMarker = 0x12;

// ADAU1701 memory map as the self-boot stream addresses it.
constexpr int kParameterEnd = 0x0400;  // 1024 words of 4 bytes
constexpr int kProgramEnd = 0x0800;    // 1024 instructions of 5 bytes
constexpr int kRegisterEnd = 0x0828;   // interface and control registers

// Sets the reason only when a slot was given, and returns false so callers can return it directly.
bool fail(QString* error, const QString& text)
{
    if (error) *error = text;
    return false;
}

// Big-endian 16-bit read; every caller here first checks that both bytes lie inside b.
quint16 word16(const QByteArray& b, int at)
{
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

// A write message is 0x01, a 16-bit byte count, then that many bytes: device address, 16-bit DSP
// address and data. Example: 01 00 07 00 00 10 followed by four bytes writes one parameter word at
// 0x0010.
bool walkStream(const QByteArray& b, AlgorithmImage& image, QString* error)
{
    int at = AlgorithmImage::kHeaderSize;
    bool ended = false;
    while (at < b.size()) {
        const quint8 code = quint8(b[at]);
        if (code == kEndOfStream) {
            ++at;
            ended = true;
            break;
        }
        if (code == kNoOperation) {
            ++at;
            continue;
        }
        if (code != kWriteMessage)
            return fail(
                error,
                QStringLiteral("unknown self-boot message 0x%1 at byte %2").arg(code, 2, 16, QChar('0')).arg(at));
        if (at + 3 > b.size()) return fail(error, QStringLiteral("write message cut short at byte %1").arg(at));
        const int count = word16(b, at + 1);
        const int body = at + 3;
        // A count under 4 leaves no data byte after the device and DSP address.
        if (count < 4)
            return fail(error,
                        QStringLiteral("write message of %1 bytes at byte %2 carries no data").arg(count).arg(at));
        if (body + count > b.size())
            return fail(error, QStringLiteral("write message at byte %1 runs past the image").arg(at));
        if (quint8(b[body]) != 0x00)
            return fail(error, QStringLiteral("write message at byte %1 is not for device address 0").arg(at));
        const int address = word16(b, body + 1);
        const int dataAt = body + 3;
        const int data = count - 3;
        // Parameter data is 4 big-endian bytes per word; a run that would pass 0x0400 is refused.
        if (address < kParameterEnd) {
            if (data % 4 != 0 || address + data / 4 > kParameterEnd)
                return fail(error, QStringLiteral("parameter write at byte %1 does not fit parameter memory").arg(at));
            for (int w = 0; w < data / 4; ++w) {
                const int p = dataAt + 4 * w;
                image.parameterWords[quint16(address + w)] =
                    (quint32(quint8(b[p])) << 24) | (quint32(quint8(b[p + 1])) << 16) |
                    (quint32(quint8(b[p + 2])) << 8) | quint32(quint8(b[p + 3]));
            }
        } else if (address < kProgramEnd) {
            if (data % 5 != 0 || address + data / 5 > kProgramEnd)
                return fail(error, QStringLiteral("program write at byte %1 does not fit program memory").arg(at));
            // Program instructions are only counted, not kept.
            image.programInstructions += data / 5;
        } else if (address >= kRegisterEnd || data > 32) {
            // Reached for addresses at or past 0x0828 or for more than 32 data bytes; a smaller
            // register write falls through and is skipped without being recorded.
            return fail(error, QStringLiteral("write to DSP address 0x%1 at byte %2 is outside the DSP")
                                   .arg(address, 4, 16, QChar('0'))
                                   .arg(at));
        }
        at = body + count;
    }
    if (!ended) return fail(error, QStringLiteral("self-boot stream has no end mark"));
    // Only zero padding may follow the end mark, up to the length the header gave.
    for (; at < b.size(); ++at)
        if (b[at] != 0)
            return fail(error, QStringLiteral("non-zero byte after the end of the stream at byte %1").arg(at));
    // A stream made only of parameter or register writes is refused.
    if (image.programInstructions == 0) return fail(error, QStringLiteral("self-boot stream loads no program"));
    return true;
}

}  // namespace

// Reads four nibbles from the top; 0x001A gives -1 at its last digit.
int BcdToDecimal(quint16 bcd)
{
    int value = 0;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int digit = (bcd >> shift) & 0xF;
        if (digit > 9) return -1;
        value = value * 10 + digit;
    }
    return value;
}

// Keeps only the four lowest decimal digits: 12345 gives 0x2345.
quint16 DecimalToBcd(int value)
{
    quint16 bcd = 0;
    for (int shift = 0; shift < 16; shift += 4) {
        bcd |= quint16((value % 10) << shift);
        value /= 10;
    }
    return bcd;
}

std::optional<AlgorithmImage> ParseAlgorithmImage(const QByteArray& b, QString* error)
{
    // At least one stream byte must follow the 128-byte header.
    if (b.size() <= AlgorithmImage::kHeaderSize) {
        fail(error, QStringLiteral("image of %1 bytes is shorter than its header and stream").arg(b.size()));
        return std::nullopt;
    }
    // Big-endian total length in bytes 0-2: 00 13 88 for a 5000-byte image.
    const int length = (quint8(b[0]) << 16) | (quint8(b[1]) << 8) | quint8(b[2]);
    if (length != b.size()) {
        fail(error, QStringLiteral("length field says %1 bytes, image has %2").arg(length).arg(b.size()));
        return std::nullopt;
    }
    if (quint8(b[127]) != kHeaderMarker) {
        fail(error, QStringLiteral("header byte 127 is not 0x12"));
        return std::nullopt;
    }
    AlgorithmImage image;
    image.bytes = b;
    // The sixty address words fill bytes 3-122, just before the number at 123.
    for (int i = 0; i < AlgorithmImage::kAddressWords; ++i) image.addressWords[size_t(i)] = word16(b, 3 + 2 * i);
    image.number = word16(b, 123);
    image.pedalNumber = word16(b, 125);
    // Zero and numbers with a nibble above 9 are both refused.
    if (BcdToDecimal(image.number) <= 0) {
        fail(error,
             QStringLiteral("algorithm number 0x%1 is not a decimal number").arg(image.number, 4, 16, QChar('0')));
        return std::nullopt;
    }
    if (!walkStream(b, image, error)) return std::nullopt;
    return image;
}

std::optional<QByteArray> HexTextToBytes(const QByteArray& text, QString* error)
{
    QByteArray digits = text;
    while (!digits.isEmpty() && (digits.endsWith('\n') || digits.endsWith('\r'))) digits.chop(1);
    // Trailing CR and LF bytes are already gone, so a resource ending in a line break still counts
    // an even number of digits.
    if (digits.size() % 2 != 0) {
        fail(error, QStringLiteral("odd number of hexadecimal digits (%1)").arg(digits.size()));
        return std::nullopt;
    }
    QByteArray bytes(digits.size() / 2, '\0');
    for (int i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else {
            fail(error, QStringLiteral("character %1 is not a hexadecimal digit").arg(i));
            return std::nullopt;
        }
        // Even positions set the high nibble and overwrite the byte; odd ones OR in the low
        // nibble, so "3f" gives 0x3F.
        bytes[i / 2] = char(i % 2 == 0 ? v << 4 : (quint8(bytes[i / 2]) | v));
    }
    return bytes;
}

QString AlgorithmResourceName(int number)
{
    return QStringLiteral("BRONTLE_MK3_%1").arg(number, 4, 10, QChar('0'));
}

std::optional<AlgorithmImage> BuiltInAlgorithm(int number)
{
    // A missing resource, a bad digit or an invalid image all yield nothing; the reason is not
    // kept.
    const auto text = platform::FindResource(AlgorithmResourceName(number));
    if (!text) return std::nullopt;
    const auto bytes = HexTextToBytes(*text);
    if (!bytes) return std::nullopt;
    return ParseAlgorithmImage(*bytes);
}

}  // namespace pedal
