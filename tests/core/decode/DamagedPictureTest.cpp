// Files with damaged or missing picture data: a JPEG libjpeg-turbo can decode past comes back marked
// damaged, one whose header it cannot read fails with libjpeg-turbo's reason, a RAW whose data are
// missing or cut short fails with its reason (or shows its preview, marked), and a RAW that sends
// LibRaw's parser round in circles fails instead of stalling the caller.
#include "decode/DamagedMark.h"
#include "decode/DecodeFailure.h"
#include "decode/ImageDecoder.h"
#include "decode/PictureSource.h"
#include "metadata/ExifReader.h"
#include "metadata/RawProperties.h"
#include "DngEdits.h"
#include "JpegFixtures.h"
#include "RawFixtures.h"
#include "SampleEncoders.h"
#include "TempCard.h"

#include <gtest/gtest.h>
#include <vector>

TEST(DamagedPicture, JpegThatStillDecodesComesBackMarkedDamaged)
{
    TempCard card;
    const QImage photo = SampleEncoders::photo(320, 240, 5);
    const QByteArray restart = JpegFixtures::withRestartMarkers(photo);
    const std::vector<qsizetype> markers = JpegFixtures::restartMarkers(restart);
    ASSERT_GE(markers.size(), 10u);
    // One restart interval's entropy data zeroed: the decoder resynchronises at the next marker.
    QByteArray zeroedBlock = restart;
    zeroedBlock.replace(markers[4] + 2, markers[5] - markers[4] - 2, QByteArray(markers[5] - markers[4] - 2, '\0'));
    QString error;
    const std::optional<QByteArray> baseline = SampleEncoders::encodeJpeg(photo, SampleExif{}, &error);
    ASSERT_TRUE(baseline) << error.toStdString();
    // Entropy-coded data cut by a marker mid-scan.
    QByteArray brokenScan = *baseline;
    brokenScan.replace(brokenScan.size() * 3 / 5, 2, QByteArray("\xFF\xC4", 2));
    // Stray bytes in the header, a warning that loses nothing by itself.
    QByteArray strayInHeader = *baseline;
    strayInHeader.insert(baseline->indexOf("\xFF\xDB"), QByteArray("\x00\x11\x22", 3));
    // Stray bytes before a progressive picture's second scan, then the file cut short: the first
    // warning is the harmless-sounding one, the later one loses scans.
    const QByteArray progressive = JpegFixtures::progressive(photo);
    QByteArray strayThenCut = progressive;
    strayThenCut.insert(progressive.indexOf("\xFF\xDA", progressive.indexOf("\xFF\xDA") + 2), QByteArray("\x00\x11\x22", 3));
    strayThenCut.truncate(strayThenCut.size() * 3 / 4);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    for (const Case& c : {Case{"zeroedblock.JPG", zeroedBlock},
                          Case{"cutafterdamage.JPG", zeroedBlock.left(markers[7])},
                          Case{"truncated.JPG", baseline->left(baseline->size() / 2)},
                          Case{"brokenscan.JPG", brokenScan},
                          Case{"strayinheader.JPG", strayInHeader},
                          Case{"straythencut.JPG", strayThenCut}}) {
        const QString path = card.write(QLatin1String(c.name), c.bytes);
        for (const std::optional<int> maxPixel : {std::optional<int>(), std::optional<int>(100)}) {
            SCOPED_TRACE(std::string(c.name) + (maxPixel ? " bounded" : " full size"));
            const std::optional<QImage> image = ImageDecoder::decode(path, maxPixel);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size(), maxPixel ? QSize(100, 75) : QSize(320, 240));
            EXPECT_TRUE(DamagedMark::isSet(*image));
        }
    }
    for (const Case& c : {Case{"restart.JPG", restart}, Case{"baseline.JPG", *baseline},
                          Case{"progressive.JPG", progressive}}) {
        const std::optional<QImage> image = ImageDecoder::decode(card.write(QLatin1String(c.name), c.bytes), 100);
        ASSERT_TRUE(image) << c.name;
        EXPECT_FALSE(DamagedMark::isSet(*image)) << c.name;
    }
}

// A header read no further than its damage gives no size; the reason is the codec's, not a size
// refusal of 0 x 0 pixels. The cut file and the stray bytes both raise a warning before the failure.
TEST(DamagedPicture, JpegWhoseHeaderCannotBeReadFailsWithTheCodecsReason)
{
    TempCard card;
    QString error;
    const std::optional<QByteArray> baseline = SampleEncoders::encodeJpeg(SampleEncoders::photo(64, 48, 2), SampleExif{}, &error);
    ASSERT_TRUE(baseline) << error.toStdString();
    const qsizetype frame = baseline->indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    QByteArray strayThenNoSize = *baseline;
    strayThenNoSize.insert(frame, QByteArray("\x00\x11", 2));
    strayThenNoSize = JpegFixtures::withClaimedSize(strayThenNoSize, 0, 0);

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    for (const Case& c : {Case{"cutinframe.JPG", baseline->left(frame + 4), "Bogus marker length"},
                          Case{"straythennosize.JPG", strayThenNoSize, "Empty JPEG image"},
                          Case{"nosize.JPG", JpegFixtures::withClaimedSize(*baseline, 0, 0), "Empty JPEG image"}}) {
        const QString path = card.write(QLatin1String(c.name), c.bytes);
        for (const std::optional<int> maxPixel : {std::optional<int>(), std::optional<int>(100)}) {
            SCOPED_TRACE(std::string(c.name) + (maxPixel ? " bounded" : " full size"));
            QString failure;
            EXPECT_FALSE(ImageDecoder::decodeExplained(path, maxPixel, failure));
            EXPECT_TRUE(failure.startsWith(QLatin1String("damaged JPEG: ")) && failure.contains(QLatin1String(c.reason)))
                << failure.toStdString();
            // What the cull screen says of the file.
            EXPECT_EQ(DecodeFailure::pictureReason(path), failure);
        }
    }
}

TEST(DamagedPicture, RawWhosePictureDataAreMissingFails)
{
    TempCard card;
    // A Panasonic header whose data would start far beyond its 200 bytes, and one whose data start
    // inside the file but end nine megabytes short: LibRaw "decodes" both from memory it never filled.
    const QByteArray beyond = RawFixtures::panasonic(100'000'000, 200);
    const QByteArray cut = RawFixtures::panasonic(200, 300);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    // What LibRaw notices first in the cut file depends on what the unfilled memory held: the reads
    // past the end, or data that do not decode.
    for (const Case& c : {Case{"beyond.RW2", beyond, "missing"}, Case{"cut.RW2", cut, "the RAW picture data"}}) {
        SCOPED_TRACE(c.name);
        QString failure;
        EXPECT_FALSE(ImageDecoder::decodeExplained(card.write(QLatin1String(c.name), c.bytes), 256, failure));
        EXPECT_TRUE(failure.contains(QLatin1String(c.reason))) << failure.toStdString();
    }
}

// Every cut of a DNG, from inside its header to one byte short of the end, fails, and reading its
// properties finishes whatever it returns.
TEST(DamagedPicture, EveryTruncationOfADngFails)
{
    TempCard card;
    QString error;
    // With a camera named, the directory comes first and the picture data run to the end of the file.
    SampleExif exif;
    exif.make = QStringLiteral("Canon");
    exif.model = QStringLiteral("Canon EOS R5");
    const std::optional<QByteArray> dng = SampleEncoders::encodeDng(SampleEncoders::photo(320, 212, 3), exif, &error);
    ASSERT_TRUE(dng) << error.toStdString();
    for (const qsizetype length : {qsizetype(8), qsizetype(64), qsizetype(300), qsizetype(482), qsizetype(2000),
                                   dng->size() / 2, dng->size() - 1}) {
        SCOPED_TRACE(length);
        const QString path = card.write(QStringLiteral("cut%1.DNG").arg(length), dng->left(length));
        EXPECT_FALSE(ImageDecoder::decode(path, std::nullopt));
        EXPECT_FALSE(ImageDecoder::decode(path, 64));
        RawProperties::read(path);
    }
}

// The first kilobytes of a Phase One file: its directory is whole, its metadata block lies beyond the
// cut. LibRaw reads a count of 0xFFFFFFFF entries there and loops over them; the stream stops it.
TEST(DamagedPicture, PhaseOneFileCutShortFailsInsteadOfHanging)
{
    TempCard card;
    const QString path =
        card.write(QStringLiteral("CF000001.IIQ"), RawFixtures::phaseOne(7900, 5900, 1'000'000, 60'000'000, 1682));
    EXPECT_FALSE(RawProperties::read(path));
    EXPECT_FALSE(ExifReader().metadata(path));
    QString failure;
    EXPECT_FALSE(ImageDecoder::decodeExplained(path, 256, failure));
    EXPECT_TRUE(failure.contains(QLatin1String("LibRaw gave up"))) << failure.toStdString();
}

// A DNG whose tags name fewer bytes than its picture can be stored in, or bytes beyond the end of
// the file, fails at every size with that reason, where LibRaw alone decodes what is there to a
// black picture. With the camera's preview intact before the cut, the preview is shown, marked.
TEST(DamagedPicture, DngWhoseDataAreCutShortFailsOrShowsItsPreviewMarked)
{
    TempCard card;
    const QImage photo = SampleEncoders::photo(640, 424, 7);
    SampleEncoders::DngPreview fullPreview;
    fullPreview.longSide = photo.width();
    // With a camera named, the directories come first and the mosaic's data run to the end of the file.
    SampleExif exif;
    exif.make = QStringLiteral("Canon");
    exif.model = QStringLiteral("Canon EOS R5");

    struct Cut {
        const char* name;
        QByteArray (*apply)(const QByteArray&);
    };
    const std::vector<Cut> cuts{
        {"sound", [](const QByteArray& dng) { return dng; }},
        // The byte counts cut to a sixty-fourth; the bytes after them are still in the file.
        {"counts", [](const QByteArray& dng) { return DngEdits::withByteCountsDivided(dng, 64); }},
        // Lossless JPEG claimed and only 4 KB of data there, like a download that stopped early.
        {"lossless", [](const QByteArray& dng) {
             return DngEdits::withCompression(dng, 7).left(DngEdits::rawDataOffset(dng) + 4096);
         }},
        // The file cut a third of the way into its data, the tags whole.
        {"truncated", [](const QByteArray& dng) {
             const qsizetype offset = DngEdits::rawDataOffset(dng);
             return dng.left(offset + (dng.size() - offset) / 3);
         }},
    };
    const std::vector<std::optional<int>> sizes{256, 2160, std::nullopt}; // thumbnail, screen, full
    for (const auto& [layout, tileSize] : {std::pair{"strips", 0}, std::pair{"tiles", 256}}) {
        QString error;
        const std::optional<QByteArray> plain = SampleEncoders::encodeDng(photo, exif, &error, {}, tileSize);
        ASSERT_TRUE(plain) << error.toStdString();
        const std::optional<QByteArray> withPreview = SampleEncoders::encodeDng(photo, exif, &error, fullPreview, tileSize);
        ASSERT_TRUE(withPreview) << error.toStdString();
        for (const Cut& cut : cuts) {
            const bool sound = std::string(cut.name) == "sound";
            const QString name = QStringLiteral("%1_%2").arg(QLatin1String(layout), QLatin1String(cut.name));
            const QString plainPath = card.write(name + QStringLiteral(".DNG"), cut.apply(*plain));
            const QString previewPath = card.write(name + QStringLiteral("_preview.DNG"), cut.apply(*withPreview));
            for (const std::optional<int> maxPixel : sizes) {
                SCOPED_TRACE(name.toStdString() + (maxPixel ? " at " + std::to_string(*maxPixel) : " full size"));
                QString failure;
                const std::optional<QImage> image = ImageDecoder::decodeExplained(plainPath, maxPixel, failure);
                if (sound) {
                    ASSERT_TRUE(image) << failure.toStdString();
                    EXPECT_FALSE(DamagedMark::isSet(*image));
                    EXPECT_EQ(PictureSource::of(*image), PictureSource::raw);
                    // The sensor's picture, not the black of unread data.
                    EXPECT_GT(qGray(image->scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixel(0, 0)), 40);
                } else {
                    EXPECT_FALSE(image);
                    EXPECT_TRUE(failure.startsWith(QLatin1String("the RAW data is cut short"))) << failure.toStdString();
                }
                const std::optional<QImage> shown = ImageDecoder::decode(previewPath, maxPixel);
                ASSERT_TRUE(shown);
                EXPECT_EQ(DamagedMark::isSet(*shown), !sound);
                EXPECT_EQ(PictureSource::of(*shown), sound && !maxPixel ? PictureSource::raw : PictureSource::preview);
            }
            // What the cull screen says of the file.
            if (!sound) {
                const QString reason = DecodeFailure::pictureReason(plainPath);
                EXPECT_TRUE(reason.startsWith(QLatin1String("the RAW data is cut short")))
                    << name.toStdString() << ": " << reason.toStdString();
            }
        }
    }
}
