// Firmware image checks: an image passes only when it fits below the
// version record and starts with a vector table that can run it; the frames
// it is cut into carry it whole, each with a checksum that holds.
#include "FuzzSupport.h"

#include "firmware/BootloaderProtocol.h"

using fuzz::Check;

namespace {

// Reads four bytes at `at` as a little-endian word: 01 02 03 04 gives 0x04030201.
quint32 littleWord(const QByteArray& b, int at)
{
    quint32 v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | quint8(b[at + k]);
    return v;
}

// XOR of every byte; a frame whose last byte is the XOR of the others gives 0.
quint8 xorOf(const QByteArray& b)
{
    quint8 x = 0;
    for (char c : b) x ^= quint8(c);
    return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Session s(false);
    const QByteArray image(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString problem = FirmwareImageProblem(image);
    // Eight bytes are needed for the stack and reset words.
    if (image.size() >= 8) {
        const quint32 stack = littleWord(image, 0), reset = littleWord(image, 4);
        // The reset address must have its low bit set and, with that bit cleared, point past the
        // two vector words and inside the image.
        const bool runs = stack > 0x20000000 && stack <= 0x20005000 && (reset & 1) &&
                          (reset & ~1u) >= FlashStart + 8 && (reset & ~1u) < FlashStart + quint32(image.size());
        Check(VectorTableProblem(stack, reset, FlashStart + quint32(image.size())).isEmpty() == runs,
              "vector table misjudged");
        // An image passes exactly when its vector table runs and it is no larger than
        // MaxFirmwareImageBytes.
        Check(problem.isEmpty() == (runs && image.size() <= MaxFirmwareImageBytes), "image misjudged", problem);
    } else {
        Check(!problem.isEmpty(), "an image without a vector table passed");
    }
    if (!problem.isEmpty()) return 0;

    SplitImageIntoChunks(image);
    Check(ChunkCount == FirmwareChunks.size() && ChunkCount <= MaxFirmwareChunks, "chunk count");
    QByteArray joined;
    for (const QByteArray& chunk : std::as_const(FirmwareChunks)) {
        Check(!chunk.isEmpty() && chunk.size() <= ChunkBytes, "a chunk of the wrong size");
        joined += chunk;
        const QByteArray frame = DataFrame(chunk);
        // A frame is a count byte of size minus one, then the chunk, then a checksum, so a
        // 256-byte chunk gives 258 bytes starting with 255.
        Check(frame.size() == chunk.size() + 2 && quint8(frame[0]) == chunk.size() - 1 && xorOf(frame) == 0,
              "a data frame whose count or checksum is wrong");
    }
    Check(joined == image, "the chunks do not carry the image whole");
    // The address just past the end of the image.
    const quint32 at = FlashStart + quint32(image.size());
    Check(xorOf(AddressFrame(at)) == 0 && AddressFrame(at).size() == 5, "an address frame's checksum");
    return 0;
}
