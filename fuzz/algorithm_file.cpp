// Algorithm images in the form a file holds them (the image's bytes): an
// image the editor lets through is a whole one, its header reads back from
// its bytes, its self-boot stream ends, and the pedal, where it takes the
// image, reads the same header.
#include "FuzzSupport.h"

#include "pedal/AlgorithmImage.h"
#include "upload/AlgorithmImage.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Init();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto image = AlgorithmImageFromBytes(bytes, &error);
    Check(image.has_value() == (bytes.size() >= AlgorithmImage::HeaderBytes), "header read against its size", error);
    if (image) {
        const auto* b = reinterpret_cast<const quint8*>(bytes.constData());
        Check(image->bytes == bytes, "the image's bytes are not the file's");
        Check(image->totalLength == (quint32(b[0]) << 16 | quint32(b[1]) << 8 | b[2]), "length field misread");
        Check(image->algorithmNumber == (b[123] << 8 | b[124]), "algorithm number misread");
        Check(image->marker == b[127], "marker misread");
        for (int k = 0; k < 20; ++k) {
            const auto address = image->parameterAddress(k);
            Check(address.has_value(), "a parameter without an address");
            const int at = ParameterAddressChars[k];
            if (at == 0) continue;
            const int i = 3 + (at - 7) / 2;
            Check(*address == (b[i] << 8 | b[i + 1]), "parameter address misread", QString::number(k));
        }
        Check(!image->parameterAddress(20) && !image->parameterAddress(-1), "an address past the parameters");
        QString streamError;
        const auto stream = ReadSelfBootStream(*image, &streamError);
        if (stream) Check(!stream->empty() && stream->back().kind == SelfBootMessage::End, "a stream without its end");
    }

    const QString problem = AlgorithmImageProblem(bytes);
    if (!problem.isEmpty()) return 0;
    // Let through: a whole image.
    Check(image.has_value(), "an image without a header let through");
    Check(image->lengthMatches(), "an image whose length field is wrong let through");
    Check(image->marker == 0x12, "an image without its marker let through");
    QString streamError;
    const auto stream = ReadSelfBootStream(*image, &streamError);
    Check(stream.has_value(), "an image whose stream does not read let through", streamError);
    // The pedal checks the stream against the DSP's memories, which the
    // editor does not know; what it takes, it reads as the editor does.
    if (const auto taken = pedal::ParseAlgorithmImage(bytes)) {
        Check(taken->number == image->algorithmNumber && taken->pedalNumber == image->pedalWord,
              "the pedal reads other numbers");
        for (int w = 0; w < AlgorithmImage::AddressWordCount; ++w)
            Check(taken->addressWords[w] == image->addressWords[w], "the pedal reads other addresses");
    }
    return 0;
}
