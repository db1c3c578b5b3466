/*
 * Turns an image's hex text or raw bytes into an AlgorithmImage, checks it against the pedal's
 * rules and reads its self-boot stream. ParseAlgorithmImage converts the digit pairs and passes
 * the bytes to AlgorithmImageFromBytes, which decodes the header fields. AlgorithmImageProblem
 * adds the length, marker, stream and padding checks on top of that. The address lookups map a
 * 1-based character position in the text to a header word.
 */
#include "upload/AlgorithmImage.h"

#include "platform/Resources.h"

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    // Returns -1 for anything but a hex digit; every caller checks for it.
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

quint16 word(const QByteArray& b, int at)
{
    // Big-endian 16-bit read with no bounds check: callers guarantee at + 1 is inside the bytes,
    // through the 128-byte header check or the pos + 6 check in the stream reader.
    return static_cast<quint16>((static_cast<quint8>(b[at]) << 8) | static_cast<quint8>(b[at + 1]));
}

void setError(QString* error, const QString& text)
{
    if (error) *error = text;
}

}  // namespace

std::optional<quint16> AlgorithmImage::addressWordAtChar(int firstChar) const
{
    // Word 0 starts at character 7 because the first six characters spell the three length bytes.
    // For example, 11 gives offset 4, which is word 1; 9 gives offset 2, which is not a multiple
    // of 4, so nullopt.
    const int offset = firstChar - AddressWordChar(0);
    if (offset < 0 || offset % 4 != 0 || offset / 4 >= AddressWordCount) return std::nullopt;
    return addressWords[offset / 4];
}

std::optional<quint16> AlgorithmImage::parameterAddress(int reportIndex) const
{
    if (reportIndex < 0 || reportIndex >= static_cast<int>(ParameterAddressChars.size())) return std::nullopt;
    const int firstChar = ParameterAddressChars[reportIndex];
    // Range's entry of 0 yields address 0x0000 without reading the header.
    if (firstChar == 0) return quint16(0x0000);
    return addressWordAtChar(firstChar);
}

std::optional<AlgorithmImage> ParseAlgorithmImage(const QString& hexText, QString* error)
{
    const QString text = hexText.trimmed();
    // Checked after trimming, so a final line end does not make the count odd.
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
            // The position is 1-based: i is the 0-based index of the pair's first digit. For "0G"
            // at i = 0, the low digit is bad, so character 2 is reported.
            setError(error, QStringLiteral("not a hexadecimal digit at character %1").arg(i + (high < 0 ? 1 : 2)));
            return std::nullopt;
        }
        image.bytes[i / 2] = static_cast<char>(high * 16 + low);
    }
    return AlgorithmImageFromBytes(image.bytes, error);
}

std::optional<AlgorithmImage> AlgorithmImageFromBytes(const QByteArray& bytes, QString* error)
{
    AlgorithmImage image;
    image.bytes = bytes;
    if (image.bytes.size() < AlgorithmImage::HeaderBytes) {
        setError(error, QStringLiteral("%1 bytes are too few for the 128-byte header").arg(image.bytes.size()));
        return std::nullopt;
    }
    const QByteArray& b = image.bytes;
    // A 24-bit length: byte 0 is the top byte, bytes 1-2 the rest; for example 00 01 00 gives 256.
    image.totalLength = (static_cast<quint32>(static_cast<quint8>(b[0])) << 16) | word(b, 1);
    // Word i lies at bytes 3 + 2i, so word 59 ends at byte 122, just before the algorithm number.
    for (int i = 0; i < AlgorithmImage::AddressWordCount; ++i) image.addressWords[i] = word(b, 3 + 2 * i);
    image.algorithmNumber = word(b, 123);
    image.pedalWord = word(b, 125);
    image.marker = static_cast<quint8>(b[127]);
    return image;
}

QString AlgorithmImageProblem(const QByteArray& bytes)
{
    QString error;
    const std::optional<AlgorithmImage> image = AlgorithmImageFromBytes(bytes, &error);
    if (!image) return error;
    if (!image->lengthMatches())
        return QStringLiteral("its header gives a length of %1 bytes, but it holds %2").arg(image->totalLength).arg(bytes.size());
    if (image->marker != 0x12)
        return QStringLiteral("byte 127 of its header is %1, not 12")
            .arg(QString::number(image->marker, 16).rightJustified(2, QLatin1Char('0')).toUpper());
    const auto messages = ReadSelfBootStream(*image, &error);
    if (!messages) return QStringLiteral("its DSP program is damaged (%1)").arg(error);
    // What follows the closing byte is padding, zeros up to the length.
    qsizetype end = AlgorithmImage::HeaderBytes;
    // A write occupies 3 + count bytes, which is 6 plus its data; no-operation and the closing
    // byte take one each. For example, one write of 4 data bytes followed by the closing byte
    // gives end = 128 + 10 + 1 = 139.
    for (const SelfBootMessage& m : *messages)
        end += m.kind == SelfBootMessage::Write ? 6 + m.data.size() : 1;
    for (qsizetype i = end; i < bytes.size(); ++i)
        if (bytes[i] != 0) return QStringLiteral("byte %1 after its DSP program is not zero padding").arg(i);
    return {};
}

std::optional<AlgorithmImage> LoadBuiltInAlgorithmImage(const QString& resourceName, QString* error)
{
    const std::optional<QByteArray> data = platform::FindResource(resourceName);
    if (!data) {
        setError(error, QStringLiteral("Resource %1 not found").arg(resourceName));
        return std::nullopt;
    }
    // The resource holds the image as hex text, read as Latin-1 before parsing.
    return ParseAlgorithmImage(QString::fromLatin1(*data), error);
}

std::optional<std::vector<SelfBootMessage>> ReadSelfBootStream(const AlgorithmImage& image, QString* error)
{
    const QByteArray& b = image.bytes;
    std::vector<SelfBootMessage> messages;
    qsizetype pos = AlgorithmImage::HeaderBytes;
    // The stream starts right after the 128-byte header.
    while (pos < b.size()) {
        const quint8 code = static_cast<quint8>(b[pos]);
        if (code == 0x06) {
            messages.push_back({SelfBootMessage::End, 0, {}});
            return messages;
        }
        if (code == 0x03) {
            messages.push_back({SelfBootMessage::NoOperation, 0, {}});
            ++pos;
            continue;
        }
        if (code != 0x01) {
            setError(error,
                     QStringLiteral("unknown message byte %1 at byte %2").arg(code, 2, 16, QLatin1Char('0')).arg(pos));
            return std::nullopt;
        }
        // Six bytes are the least a write needs: code, count word, device byte and address word.
        if (pos + 6 > b.size()) {
            setError(error, QStringLiteral("write message at byte %1 is cut off").arg(pos));
            return std::nullopt;
        }
        const int count = word(b, static_cast<int>(pos + 1));
        // count covers the device byte, the 2-byte DSP address and the data, so it is at least 3
        // and the message spans 3 + count bytes from pos.
        if (count < 3 || pos + 3 + count > b.size()) {
            setError(error, QStringLiteral("write message at byte %1 has a bad byte count %2").arg(pos).arg(count));
            return std::nullopt;
        }
        // Byte pos + 3 is the device address.
        if (b[pos + 3] != 0) {
            setError(error, QStringLiteral("write message at byte %1 is not for device 0").arg(pos));
            return std::nullopt;
        }
        messages.push_back({SelfBootMessage::Write, word(b, static_cast<int>(pos + 4)), b.mid(pos + 6, count - 3)});
        pos += 3 + count;
    }
    // Reached when the bytes run out before any 0x06.
    setError(error, QStringLiteral("the stream has no closing byte"));
    return std::nullopt;
}
