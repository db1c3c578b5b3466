// How the bootloader frames are cut into driver writes: the pedal's
// bootloader link has always been driven with command pairs and the Go
// address a byte at a time, the data frame as count, data and checksum, and
// the version record a byte at a time.
#include <gtest/gtest.h>

#include "FakeLinkFixture.h"
#include "firmware/BootloaderProtocol.h"

namespace {

class BootloaderWritesTest : public FakeLinkFixture {
protected:
    // The scripted bootloader acknowledges each frame once all its bytes
    // have arrived, however they were cut into writes.
    void acknowledgeFrames(QList<int> frameSizes)
    {
        pedal().onWrite = [frameSizes, got = 0](FakeFtDevice::Device& d, const QByteArray& w) mutable {
            got += int(w.size());
            if (!frameSizes.isEmpty() && got >= frameSizes.first()) {
                got -= frameSizes.takeFirst();
                d.arrive(QByteArray(1, char(BootAck)), 1);
            }
        };
    }
    QStringList writes() const
    {
        QStringList out;
        for (const QByteArray& w : fake->device().writes) out << QString::fromLatin1(w.toHex().toUpper());
        return out;
    }
};

TEST_F(BootloaderWritesTest, TheVersionRecordGoesOutOneBytePerWriteAfterItsCommandAndAddress)
{
    acknowledgeFrames({2, 5, 10});
    ASSERT_TRUE(WriteVersionRecord(14).ok);
    EXPECT_EQ(writes(), (QStringList{"31", "CE", "0801FC00F5", "07", "00", "00", "00", "00", "00", "00", "00", "0E",
                                     "09"}));
}

TEST_F(BootloaderWritesTest, GoSendsItsCommandAndAddressOneBytePerWrite)
{
    acknowledgeFrames({2, 5});
    ASSERT_TRUE(SendGoCommand().ok);
    EXPECT_EQ(writes(), (QStringList{"21", "DE", "08", "00", "00", "00", "08"}));
}

TEST_F(BootloaderWritesTest, EraseAndDataFramesGoOutInTheirUsualPieces)
{
    QByteArray image(300, '\0');
    for (int i = 0; i < image.size(); ++i) image[i] = char(i * 7);
    SplitImageIntoChunks(image);
    ASSERT_EQ(ChunkCount, 2);
    acknowledgeFrames({2, 2, 2, 5, 258, 2, 5, 46});
    ASSERT_TRUE(EraseFlash().ok);
    ASSERT_TRUE(WriteImageChunks().ok);
    const QStringList got = writes();
    ASSERT_EQ(got.size(), 2 + 2 * 6);
    EXPECT_EQ(got.mid(0, 2), (QStringList{"43BC", "FF00"}));
    EXPECT_EQ(got.mid(2, 4), (QStringList{"31", "CE", "0800000008", "FF"}));
    EXPECT_EQ(got[6], QString::fromLatin1(image.left(256).toHex().toUpper()));
    EXPECT_EQ(got[7].size(), 2) << "the checksum alone";
    EXPECT_EQ(got.mid(8, 4), (QStringList{"31", "CE", "0800010009", "2B"}));
    EXPECT_EQ(got[12], QString::fromLatin1(image.mid(256).toHex().toUpper()));
    EXPECT_EQ(got[13].size(), 2);
}

}  // namespace
