#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>
#include <map>
#include <optional>

namespace pedal {

// An effect algorithm image as the pedal receives it: a 128-byte header
// (24-bit total length, sixty 16-bit parameter address words, the algorithm
// number, a pedal-only number, the constant 0x12) followed by the ADAU1701
// self-boot message stream and zero padding up to the total length.
struct AlgorithmImage {
    static constexpr int kHeaderSize = 128;
    static constexpr int kAddressWords = 60;

    QByteArray bytes;         // the whole image, exactly as it travels
    quint16 number = 0;       // bytes 123-124; its hex digits spell the decimal number (0x0015)
    quint16 pedalNumber = 0;  // bytes 125-126
    std::array<quint16, kAddressWords> addressWords{};
    std::map<quint16, quint32> parameterWords;  // parameter memory written by the stream
    int programInstructions = 0;                // 5-byte words written to program memory
};

// Checks the header and walks the whole self-boot stream; returns the image
// or nothing, with the reason in `error`.
std::optional<AlgorithmImage> ParseAlgorithmImage(const QByteArray& bytes, QString* error = nullptr);

// Hexadecimal text (two digits per byte, either case, an optional line end)
// to bytes; nothing when a character is not a hexadecimal digit or the count
// of digits is odd.
std::optional<QByteArray> HexTextToBytes(const QByteArray& text, QString* error = nullptr);

// "BRONTLE_MK3_0015" for 15.
QString AlgorithmResourceName(int number);

// The built-in image of that number, when the program carries it and it is valid.
std::optional<AlgorithmImage> BuiltInAlgorithm(int number);

// 0x0015 -> 15; -1 when a hex digit is not a decimal digit.
int BcdToDecimal(quint16 bcd);
quint16 DecimalToBcd(int value);

}  // namespace pedal
