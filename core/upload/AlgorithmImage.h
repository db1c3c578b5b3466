#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <vector>

// An algorithm image as the pedal receives it: a 128-byte header followed by
// the DSP's self-boot message stream and zero padding.  Stored as one line of
// hexadecimal text, two digits per byte.
//
//   bytes 0-2     total length, most significant byte first
//   bytes 3-122   sixty 16-bit parameter address words
//   bytes 123-124 algorithm number (0x0015 for "Brontle MK3 0015")
//   bytes 125-126 a further number the pedal reads
//   byte  127     0x12
struct AlgorithmImage {
    static constexpr int HeaderBytes = 128;
    static constexpr int AddressWordCount = 60;

    quint32 totalLength = 0;
    std::array<quint16, AddressWordCount> addressWords{};
    quint16 algorithmNumber = 0;
    quint16 pedalWord = 0;  // bytes 125-126
    quint8 marker = 0;      // byte 127
    QByteArray bytes;       // the whole image

    // Whether the length field matches the number of bytes.
    bool lengthMatches() const { return totalLength == static_cast<quint32>(bytes.size()); }

    // The address word whose four hex digits start at the 1-based character
    // position `firstChar` of the text (7 for word 0, 11 for word 1, ...);
    // nullopt when no word starts there.
    std::optional<quint16> addressWordAtChar(int firstChar) const;

    // The DSP address of effect parameter `reportIndex` (0 "Dry" .. 19
    // "Attack", in the pedal's report order) as the editor derives it from
    // this image: the word at the parameter's place in the header; Range (9)
    // has no word and writes to 0x0000.  nullopt for an index out of range.
    std::optional<quint16> parameterAddress(int reportIndex) const;
};

// 1-based character position in the image text of each effect parameter's
// address word, in report order; 0 for Range, which has none.  Characters 43
// to 54 (words 9 to 11) belong to no parameter.
inline constexpr std::array<int, 20> ParameterAddressChars = {7,  11, 15, 19, 23, 27, 31, 35, 39, 0,
                                                              55, 59, 63, 67, 71, 75, 79, 83, 87, 91};

// Character position (1-based) of address word `index` in the image text.
constexpr int AddressWordChar(int index)
{
    return 7 + 4 * index;
}

// Parses the hexadecimal text of an image (surrounding white space and a
// final line end are ignored).  Fails, with a reason in `error`, on anything
// but hexadecimal digit pairs or on fewer than 128 bytes.  The length field
// is not required to match; see lengthMatches().
std::optional<AlgorithmImage> ParseAlgorithmImage(const QString& hexText, QString* error = nullptr);

// The same from the image's bytes (at least the 128-byte header).
std::optional<AlgorithmImage> AlgorithmImageFromBytes(const QByteArray& bytes, QString* error = nullptr);

// Why these bytes are not an image the pedal can take, or empty when they
// are: the header and its length field, the 0x12 marker, every message of
// the self-boot stream up to its closing byte, and zeros after it.
QString AlgorithmImageProblem(const QByteArray& bytes);

// The built-in image of that resource name ("Brontle_MK3_0015"), parsed.
std::optional<AlgorithmImage> LoadBuiltInAlgorithmImage(const QString& resourceName, QString* error = nullptr);

// One message of the self-boot stream that follows the header.
struct SelfBootMessage {
    enum Kind { Write, NoOperation, End } kind = End;
    quint16 dspAddress = 0;  // Write only
    QByteArray data;         // Write only: the bytes after the DSP address
};

// Reads the self-boot stream from byte 128 up to and including the closing
// 0x06.  Fails, with a reason in `error`, on an unknown message byte, a write
// that runs past the image, a write with a byte count below 3 or a device
// address other than 0, or a stream without the closing byte.
std::optional<std::vector<SelfBootMessage>> ReadSelfBootStream(const AlgorithmImage& image, QString* error = nullptr);
