// Algorithm images in their built-in form (one line of hexadecimal text):
// the bytes the text spells, the parsed header, and the parameter addresses
// the effect window takes from it, all agree with each other.
#include "FuzzSupport.h"

#include "editor/EffectEditor.h"
#include "upload/AlgorithmImage.h"
#include "upload/AlgorithmUpload.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No device is opened; only text parsing and the parameter addresses are exercised.
    fuzz::Session s(false);
    // Latin-1 maps each input byte to one character, so text.size() equals size.
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));

    const ImageBytes converted = AlgorithmImageBytes(text);
    if (converted.problem.isEmpty()) {
        // Each byte takes two hex digits, and an odd trailing digit is not counted, so 7 digits
        // must give 3 bytes.
        Check(converted.bytes.size() == text.size() / 2, "bytes and digits disagree in number");
        // The accepted bytes, re-encoded as hex, must equal the text's leading digits in either
        // letter case.
        Check(QString::fromLatin1(converted.bytes.toHex()).compare(text.left(2 * converted.bytes.size()),
                                                                   Qt::CaseInsensitive) == 0,
              "bytes and digits disagree");
    } else {
        Check(converted.bytes.isEmpty(), "a refused image text gave bytes");
    }

    QString error;
    const auto image = ParseAlgorithmImage(text, &error);
    if (image) {
        Check(image->bytes.size() >= AlgorithmImage::HeaderBytes, "an image shorter than its header");
        // Reading the header again from the parsed bytes must give the same address words and
        // total length.
        const auto again = AlgorithmImageFromBytes(image->bytes);
        Check(again && again->addressWords == image->addressWords && again->totalLength == image->totalLength,
              "text and bytes give other headers");
        // Each address word must also read back at the character position that AddressWordChar
        // gives.
        for (int w = 0; w < AlgorithmImage::AddressWordCount; ++w)
            Check(image->addressWordAtChar(AddressWordChar(w)) == image->addressWords[w], "address word by position");
    } else {
        Check(!error.isEmpty(), "a refused image names no reason");
    }

    // The effect window's addresses from the same line.
    const EffectParameters before = effectParameters();
    const bool loaded = LoadParameterAddressesFrom(text);
    if (loaded) {
        Check(image.has_value(), "addresses taken from a line that is no image");
        // Every parameter takes the image's address, or keeps its earlier one where the image
        // gives none.
        for (int k = 0; k < ParameterCount; ++k)
            Check(effectParameters().address(k) == image->parameterAddress(k).value_or(before.address(k)),
                  "an address other than the image's", QString::number(k));
    } else {
        for (int k = 0; k < ParameterCount; ++k)
            Check(effectParameters().address(k) == before.address(k), "a refused line changed an address");
    }
    return 0;
}
