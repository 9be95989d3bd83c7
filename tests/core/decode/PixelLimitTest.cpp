// Headers claiming pictures larger than any camera makes are refused, by every codec, before the
// picture is allocated, with the reason.
#include "decode/ImageDecoder.h"
#include "JpegFixtures.h"
#include "RawFixtures.h"
#include "SampleEncoders.h"
#include "TempCard.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// A TIFF whose first directory's ImageWidth and ImageLength claim another size (both are written
// as SHORT values by libtiff for a small picture).
QByteArray tiffClaiming(const QByteArray& tiff, quint16 width, quint16 height)
{
    // The copy shares its bytes with the argument until forged.data() first writes, which detaches
    // it. From then on data still points into the caller's array, so the caller's bytes must
    // outlive the loop; offsets and tags are read from the unaltered original.
    QByteArray forged = tiff;
    const auto* data = reinterpret_cast<const uchar*>(forged.constData());
    // Bytes 4 to 7 of a TIFF header give the offset of the first directory, read here as
    // little-endian whatever the byte order mark says.
    const quint32 directory = qFromLittleEndian<quint32>(data + 4);
    const quint16 entries = qFromLittleEndian<quint16>(data + directory);
    for (quint16 i = 0; i < entries; ++i) {
        // A directory is a 2-byte count followed by 12-byte entries: with the directory at 8,
        // entry 1 starts at 8 + 2 + 12 = 22.
        const quint32 at = directory + 2 + 12u * i;
        const quint16 tag = qFromLittleEndian<quint16>(data + at);
        // Type 3 is SHORT, whose single value sits in the entry itself at byte 8; an entry of
        // another type keeps its true size.
        if ((tag == 256 || tag == 257) && qFromLittleEndian<quint16>(data + at + 2) == 3)
            qToLittleEndian<quint16>(tag == 256 ? width : height, forged.data() + at + 8);
    }
    return forged;
}

}

TEST(PixelLimit, ForgedHugeHeadersAreRefusedWithTheReason)
{
    TempCard card;
    const QImage small = SampleEncoders::photo(64, 48, 2);
    const QByteArray progressive = JpegFixtures::progressive(small);
    QString error;
    const std::optional<QByteArray> baseline = SampleEncoders::encodeJpeg(small, SampleExif{}, &error);
    const std::optional<QByteArray> tiff = SampleEncoders::encodeTiff(small, SampleExif{}, &error);
    ASSERT_TRUE(baseline && tiff) << error.toStdString();
    // tiffClaiming reads and writes little-endian only, so a big-endian file would be patched in
    // the wrong places.
    ASSERT_EQ(tiff->left(2), "II");

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // 17,320 × 17,320 is 300 megapixels; 15,812 × 15,812 just passes 250.
    for (const Case& c : {Case{"progressive.JPG", JpegFixtures::withClaimedSize(progressive, 17320, 17320)},
                          Case{"justover.JPG", JpegFixtures::withClaimedSize(progressive, 15812, 15812)},
                          Case{"baseline.JPG", JpegFixtures::withClaimedSize(*baseline, 17000, 17000)},
                          Case{"huge.TIF", tiffClaiming(*tiff, 20000, 20000)},
                          Case{"huge.IIQ", RawFixtures::phaseOne(20000, 20000, 2048, 1024, 4096)}}) {
        const QString path = card.write(QLatin1String(c.name), c.bytes);
        // A bound of 2160 must not let a huge claim through on the grounds that the result would
        // be small.
        for (const std::optional<int> maxPixel : {std::optional<int>(), std::optional<int>(2160)}) {
            SCOPED_TRACE(std::string(c.name) + (maxPixel ? " bounded" : " full size"));
            QString failure;
            EXPECT_FALSE(ImageDecoder::decodeExplained(path, maxPixel, failure));
            EXPECT_TRUE(failure.contains(QLatin1String("more than the 250 megapixels"))) << failure.toStdString();
        }
    }
}
