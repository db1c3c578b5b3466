/*
 * Turns hexadecimal text, given directly or read from a built-in resource, into an AlgorithmImage:
 * pairs of digits become raw bytes, then the 128-byte header is decoded into total length, address
 * words, algorithm number, pedal word and marker. Every failure returns nullopt and, when an error
 * pointer is given, stores a message.
 */
#include "upload/AlgorithmImage.h"

#include "platform/Resources.h"

namespace {

// Returns -1 for any non-hex character so the caller can report where it sits.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

// Big-endian 16-bit read; callers keep at + 1 inside the buffer.
quint16 word(const QByteArray& b, int at)
{
    return static_cast<quint16>((static_cast<quint8>(b[at]) << 8) | static_cast<quint8>(b[at + 1]));
}

void setError(QString* error, const QString& text)
{
    if (error) *error = text;
}

}  // namespace

std::optional<quint16> AlgorithmImage::addressWordAtChar(int firstChar) const
{
    // firstChar counts hex digits, four per word, so only offsets landing on a word's first digit
    // map to an entry.
    const int offset = firstChar - AddressWordChar(0);
    if (offset < 0 || offset % 4 != 0 || offset / 4 >= AddressWordCount) return std::nullopt;
    return addressWords[offset / 4];
}

std::optional<AlgorithmImage> ParseAlgorithmImage(const QString& hexText, QString* error)
{
    const QString text = hexText.trimmed();
    if (text.size() % 2 != 0) {
        setError(error, QStringLiteral("odd number of hexadecimal digits (%1)").arg(text.size()));
        return std::nullopt;
    }
    AlgorithmImage image;
    image.bytes.resize(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            // Gives a one-based position: for the pair at i = 4, a bad high digit reports 5 and a
            // bad low digit 6.
            setError(error, QStringLiteral("not a hexadecimal digit at character %1").arg(i + (high < 0 ? 1 : 2)));
            return std::nullopt;
        }
        image.bytes[i / 2] = static_cast<char>(high * 16 + low);
    }
    if (image.bytes.size() < AlgorithmImage::HeaderBytes) {
        setError(error, QStringLiteral("%1 bytes are too few for the 128-byte header").arg(image.bytes.size()));
        return std::nullopt;
    }
    const QByteArray& b = image.bytes;
    // Bytes 0-2 hold a 24-bit length and the address words start at byte 3; number, pedal word and
    // marker follow at 123, 125 and 127.
    image.totalLength = (static_cast<quint32>(static_cast<quint8>(b[0])) << 16) | word(b, 1);
    for (int i = 0; i < AlgorithmImage::AddressWordCount; ++i) image.addressWords[i] = word(b, 3 + 2 * i);
    image.algorithmNumber = word(b, 123);
    image.pedalWord = word(b, 125);
    image.marker = static_cast<quint8>(b[127]);
    return image;
}

std::optional<AlgorithmImage> LoadBuiltInAlgorithmImage(const QString& resourceName, QString* error)
{
    const std::optional<QByteArray> data = platform::FindResource(resourceName);
    if (!data) {
        setError(error, QStringLiteral("Resource %1 not found").arg(resourceName));
        return std::nullopt;
    }
    return ParseAlgorithmImage(QString::fromLatin1(*data), error);
}
