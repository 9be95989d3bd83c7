/*
 * Writes sample camera cards and single encoded pictures, then reads them back with independent
 * decoders and compares what those find with the manifest or the source picture. The
 * SampleCardTest tests share one default card, written once before the first of them, and only
 * read from it; a test that changed that folder or its manifest would disturb the others. The
 * EncoderRoundTrip tests each encode one small in-memory picture and decode it again. The
 * remaining tests pass their own options and either write a card into their own temporary folder
 * or look at the plan or the option check alone, which needs no files.
 */
#include "SampleCard.h"
#include "SampleEncoders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>
#include <libraw/libraw.h>
#include <tiffio.h>
#include <turbojpeg.h>
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <memory>

namespace {

// EXIF separates the date parts with colons as well and has no zone in this field, so 14:03:59 on
// 1 May 2024 becomes "2024:05:01 14:03:59". The time is printed as the QDateTime holds it, without
// conversion.
QString exifDate(const QDateTime& date) { return date.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")); }

// A file that cannot be opened gives the same empty array as an empty file, so a caller sees the
// failure only through its own comparison of the content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below root, relative, with '/' separators.
QSet<QString> filesBelow(const QString& root)
{
    QSet<QString> files;
    // Without the Hidden flag the iterator would skip names such as "._IMG_0001.JPG" and would not
    // descend into ".hidden". Folders are not returned themselves, so an empty one goes unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(root).relativeFilePath(it.next()));
    return files;
}

// Maps each relative path to the first 16 hex digits (64 bits) of its SHA-256. QMap keeps its keys
// sorted, so the key lists of two cards can be compared directly.
QMap<QString, QByteArray> digests(const QString& root)
{
    QMap<QString, QByteArray> result;
    for (const QString& file : filesBelow(root))
        result.insert(file, QCryptographicHash::hash(readAll(root + QLatin1Char('/') + file), QCryptographicHash::Sha256)
                                .toHex()
                                .left(16));
    return result;
}

// Mean absolute difference per channel between two RGB888 images of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Rows are fetched one at a time because QImage pads each to a multiple of four bytes: 90
        // pixels take 270 bytes but occupy 272. Stopping at width * 3 keeps the padding, whose
        // content is arbitrary, out of the sum.
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int x = 0; x < a.width() * 3; ++x)
            sum += std::abs(int(p[x]) - int(q[x]));
    }
    // The result is in levels of 0 to 255; images that differ by 10 in each byte give 10.0. Images
    // without pixels would give 0/0, a NaN, which fails the callers' comparisons instead of
    // passing as equal.
    return sum / (double(a.width()) * a.height() * 3);
}

// Opens the file and reads its metadata at once, so callers can go straight to exifData(). Exiv2
// reports an unreadable file by throwing, which the garbage case relies on; elsewhere the
// exception fails the test.
std::unique_ptr<Exiv2::Image> openExif(const QString& path)
{
    // The log level is global to the process and stays muted for later tests too.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    // Ownership moves from the smart pointer type of Exiv2's factory to a std::unique_ptr, so
    // exactly one owner deletes the image.
    return std::unique_ptr<Exiv2::Image>(image.release());
}

// One default card for the whole suite: writing it is the costly part.
class SampleCardTest : public ::testing::Test {
protected:
    // Only records whether the write succeeded; SetUp turns a failure into a failed test with the
    // stored message. The temporary folder has to exist before its path is taken.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_root = s_dir->path();
        s_files = new QList<SampleFile>;
        QString error;
        s_written = SampleCard::write(s_root, SampleCardOptions{}, &error, s_files);
        s_error = error;
    }
    // Deleting the QTemporaryDir also removes the card from disk, so references from file() and
    // paths from path() are of no use after this.
    static void TearDownTestSuite()
    {
        delete s_files;
        delete s_dir;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works on a card
    // that was only partly written.
    void SetUp() override { ASSERT_TRUE(s_written) << qPrintable(s_error); }

    static QString path(const SampleFile& file) { return s_root + QLatin1Char('/') + file.path; }
    // Leaves out the damaged files, so callers may decode each returned entry without checking
    // first. The entries are copies of the manifest's.
    static QList<SampleFile> files(SampleFile::Kind kind)
    {
        QList<SampleFile> result;
        for (const SampleFile& f : *s_files)
            if (f.kind == kind && f.damage == SampleFile::Damage::None)
                result.append(f);
        return result;
    }
    // Looks an entry up by its exact path, including case. An unknown path records a non-fatal
    // failure and returns the first entry, so the caller still gets a valid reference and goes on;
    // the manifest must therefore not be empty. The reference stays valid until the suite is torn
    // down.
    static const SampleFile& file(const QString& relativePath)
    {
        for (const SampleFile& f : *s_files)
            if (f.path == relativePath)
                return f;
        ADD_FAILURE() << "not in the manifest: " << qPrintable(relativePath);
        return s_files->first();
    }

    // GoogleTest builds a new fixture object for each test, so what the tests share has to be
    // static.
    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_root;
    static inline QList<SampleFile>* s_files = nullptr;
    static inline bool s_written = false;
    static inline QString s_error;
};

TEST_F(SampleCardTest, DiskHoldsExactlyTheManifest)
{
    QSet<QString> listed;
    for (const SampleFile& f : *s_files)
        listed.insert(f.path);
    // The set drops duplicates, so a path listed twice makes it smaller than the list. The set
    // comparison after it could not show that by itself, but it does catch both missing and
    // unlisted files.
    EXPECT_EQ(listed.size(), s_files->size()) << "a path is listed twice";
    EXPECT_EQ(filesBelow(s_root), listed);
}

TEST_F(SampleCardTest, HoldsTheDocumentedAwkwardCases)
{
    struct Case {
        const char* path;
        SampleFile::Kind kind;
        int shot;
        bool hidden;
    };
    // Files that share a shot number are one picture in two formats, such as shots 3, 6 and 14.
    // The companion and the sidecar carry shot 0 although their names contain a picture's number.
    // A file also counts as hidden when only its folder is, as with IMG_0024.JPG.
    const Case cases[] = {
        {"DCIM/100_CAM/._IMG_0001.JPG", SampleFile::Kind::Companion, 0, true},
        {"DCIM/100_CAM/IMG_0003.DNG", SampleFile::Kind::Dng, 3, false},
        {"DCIM/100_CAM/IMG_0003.JPG", SampleFile::Kind::Jpeg, 3, false},
        {"DCIM/100_CAM/IMG_0006.JPG", SampleFile::Kind::Jpeg, 6, false},
        {"DCIM/100_CAM/IMG_0006.HIF", SampleFile::Kind::Heif, 6, false},
        {"DCIM/100_CAM/IMG_0010.DNG", SampleFile::Kind::Dng, 10, false},
        {"DCIM/100_CAM/IMG_0012.MOV", SampleFile::Kind::Mov, 12, false},
        {"DCIM/101_CAM/IMG_0013.XMP", SampleFile::Kind::Sidecar, 0, false},
        {"DCIM/101_CAM/img_0014.jpg", SampleFile::Kind::Jpeg, 14, false},
        {"DCIM/101_CAM/img_0014.dng", SampleFile::Kind::Dng, 14, false},
        {"DCIM/101_CAM/IMG_0015.HEIC", SampleFile::Kind::Heif, 15, false},
        {"DCIM/EXTRA/100_CAM/IMG_0022.JPG", SampleFile::Kind::Jpeg, 22, false},
        {"DCIM/IMG_0023.JPG", SampleFile::Kind::Jpeg, 23, false},
        {"DCIM/.hidden/IMG_0024.JPG", SampleFile::Kind::Jpeg, 24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const SampleFile& f = file(QString::fromLatin1(c.path));
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.shot, c.shot);
        EXPECT_EQ(f.hidden, c.hidden);
    }
    // The RAW-only shot has no preview.
    for (const SampleFile& f : *s_files) {
        // Checks the whole manifest, since a second file for shot 10 could turn up under any name
        // or folder.
        EXPECT_FALSE(f.shot == 10 && f.kind != SampleFile::Kind::Dng) << qPrintable(f.path);
    }

    // Garbage means that not even the start is a JPEG: the FF D8 marker is missing, Exiv2 refuses
    // the file, and the manifest promises no date for it.
    const SampleFile& garbage = file(QStringLiteral("DCIM/100_CAM/IMG_0011.JPG"));
    EXPECT_EQ(garbage.damage, SampleFile::Damage::Garbage);
    EXPECT_FALSE(garbage.recordedDate());
    EXPECT_FALSE(readAll(path(garbage)).startsWith("\xFF\xD8"));
    EXPECT_THROW(openExif(path(garbage)), Exiv2::AnyError);

    // The truncated file is the opposite case: a proper start but no FF D9 end marker. Its
    // metadata lies ahead of the image data, so the capture date must survive the cut.
    const SampleFile& truncated = file(QStringLiteral("DCIM/101_CAM/IMG_0020.JPG"));
    EXPECT_EQ(truncated.damage, SampleFile::Damage::Truncated);
    const QByteArray cut = readAll(path(truncated));
    EXPECT_TRUE(cut.startsWith("\xFF\xD8"));
    EXPECT_FALSE(cut.endsWith("\xFF\xD9"));
    EXPECT_EQ(openExif(path(truncated))->exifData()["Exif.Photo.DateTimeOriginal"].toString(),
              exifDate(*truncated.exif->captureDate).toStdString());
}

TEST_F(SampleCardTest, CaptureTimesRiseWithTheShotNumberAndShotEightRepeatsSeven)
{
    // Files of one shot share a key and the last one inserted wins. Iteration then runs by
    // ascending shot number, whatever the order of the manifest.
    QMap<int, QDateTime> byShot;
    for (const SampleFile& f : *s_files)
        if (f.recordedDate())
            byShot.insert(f.shot, *f.recordedDate());
    // Has to come before the comparison: operator[] would insert an invalid date for a missing
    // shot, and two invalid dates could pass as equal.
    ASSERT_TRUE(byShot.contains(7) && byShot.contains(8));
    EXPECT_EQ(byShot[7], byShot[8]);
    QDateTime previous;
    for (auto it = byShot.cbegin(); it != byShot.cend(); ++it) {
        // Shot 8 is exempt because it repeats the time of shot 7. Shot 9 is then compared with
        // shot 8, so it still has to be later than both. A shot without a date is absent from the
        // map, and its successor is compared with the last dated one.
        if (previous.isValid() && it.key() != 8) {
            EXPECT_GT(it.value(), previous) << "shot " << it.key();
        }
        previous = it.value();
    }
}

TEST_F(SampleCardTest, StillsCarryTheirExifThroughExiv2)
{
    int checked = 0;
    for (const SampleFile& f : *s_files) {
        if (!f.exif || f.damage != SampleFile::Damage::None || f.kind == SampleFile::Kind::Heif)
            continue; // HEIF: Exiv2 0.27 does not read it; see HeifDecodesWithItsExif
        SCOPED_TRACE(qPrintable(f.path));
        auto image = openExif(path(f));
        Exiv2::ExifData& exif = image->exifData();
        // The optional fields of this record are dereferenced below without a check, so an
        // undamaged still that has EXIF must also have date, exposure, ISO, lens and subject
        // centre set.
        const SampleExif& want = *f.exif;
        EXPECT_EQ(exif["Exif.Image.Make"].toString(), want.make.toStdString());
        EXPECT_EQ(exif["Exif.Image.Orientation"].toLong(), want.orientation);
        EXPECT_EQ(exif["Exif.Photo.DateTimeOriginal"].toString(), exifDate(*want.captureDate).toStdString());
        // EXIF stores this value as a fraction and Exiv2 returns it as a float, so equality would
        // be too strict: 28/10 comes back as a float about 5e-8 away from 2.8.
        EXPECT_NEAR(exif["Exif.Photo.FNumber"].toFloat(), *want.fNumber, 1e-6);
        EXPECT_NEAR(exif["Exif.Photo.ExposureTime"].toFloat(), *want.exposureTime, 1e-6);
        EXPECT_EQ(exif["Exif.Photo.ISOSpeedRatings"].toLong(), *want.iso);
        EXPECT_EQ(exif["Exif.Photo.LensModel"].toString(), want.lensModel->toStdString());
        const Exiv2::Exifdatum& area = exif["Exif.Photo.SubjectArea"];
        // operator[] on the mutable ExifData adds an empty entry for a missing tag. The count of 0
        // is caught here, before single values are read by index. With four values the area is a
        // rectangle whose first two numbers are its centre.
        ASSERT_EQ(area.count(), 4u);
        EXPECT_EQ(area.toLong(0), want.subjectCentre->x());
        EXPECT_EQ(area.toLong(1), want.subjectCentre->y());
        EXPECT_EQ(image->pixelWidth(), f.pixelSize.width());
        // Works in both directions: an Adobe RGB file must embed a profile, and any other checked
        // still must not.
        EXPECT_EQ(f.adobeRgb, image->iccProfileDefined());
        ++checked;
    }
    // A loop that skipped every file would pass without testing anything; the lower bound prevents
    // that.
    EXPECT_GE(checked, 15);
}

TEST_F(SampleCardTest, AdobeRgbJpegEmbedsTheProfile)
{
    auto image = openExif(path(file(QStringLiteral("DCIM/101_CAM/IMG_0013.JPG"))));
    ASSERT_TRUE(image->iccProfileDefined());
    // QByteArray copies the bytes here, so the comparison does not depend on the buffer owned by
    // the Exiv2 image.
    const QByteArray embedded(reinterpret_cast<const char*>(image->iccProfile()->pData_), image->iccProfile()->size_);
    EXPECT_EQ(embedded, SampleEncoders::adobeRgbProfile());
    // Bytes 36 to 39 of an ICC header hold the signature "acsp". This shows that the shared bytes
    // are a profile at all, which equality with the encoder's own copy does not.
    EXPECT_EQ(embedded.mid(36, 4), "acsp");
}

TEST_F(SampleCardTest, FujifilmMakerNoteReadsBackTagByTag)
{
    int checked = 0;
    for (const SampleFile& f : files(SampleFile::Kind::Jpeg)) {
        if (!f.exif->fuji)
            continue;
        SCOPED_TRACE(qPrintable(f.path));
        const SampleFujiNote& n = *f.exif->fuji;
        auto image = openExif(path(f));
        const Exiv2::ExifData& exif = image->exifData();
        const auto tag = [&](quint16 number) { return exif.findKey(Exiv2::ExifKey(number, "Fujifilm")); };
        // Returns -99999 for an absent tag. The same number is expected below where an optional
        // setting is unset, so one comparison covers both "has this value" and "is not written".
        const auto value = [&](quint16 number, long index = 0) -> long {
            const auto it = tag(number);
            return it == exif.end() ? -99999 : it->toLong(index);
        };
        EXPECT_EQ(value(0x1003), n.saturation);
        // The white balance tag holds two numbers, red at index 0 and blue at index 1.
        EXPECT_EQ(value(0x100a, 0), n.whiteBalanceRed);
        EXPECT_EQ(value(0x100a, 1), n.whiteBalanceBlue);
        EXPECT_EQ(value(0x1040), n.shadowTone);
        EXPECT_EQ(value(0x1041), n.highlightTone);
        EXPECT_EQ(value(0x1047), n.grainRoughness);
        EXPECT_EQ(value(0x1048), n.colorChrome);
        EXPECT_EQ(value(0x104c), n.grainSize);
        EXPECT_EQ(value(0x104e), n.colorChromeBlue);
        EXPECT_EQ(value(0x1402), n.dynamicRangeSetting);
        // For a note without a film mode the tag itself must be missing; a written 0 would fail,
        // since 0 is not -99999.
        EXPECT_EQ(value(0x1401), n.filmMode ? long(*n.filmMode) : -99999);
        EXPECT_EQ(value(0x1403), n.developmentDynamicRange ? long(*n.developmentDynamicRange) : -99999);
        ++checked;
    }
    EXPECT_GE(checked, 6);
    // Other makes carry no maker note.
    auto canon = openExif(path(file(QStringLiteral("DCIM/100_CAM/IMG_0001.JPG"))));
    // findKey returns end() when the key is not there, so equality means the Canon file has no
    // maker note.
    EXPECT_EQ(canon->exifData().findKey(Exiv2::ExifKey("Exif.Photo.MakerNote")), canon->exifData().end());
}

TEST_F(SampleCardTest, DngOpensAndUnpacksInLibRaw)
{
    const QList<SampleFile> dngs = files(SampleFile::Kind::Dng);
    ASSERT_GE(dngs.size(), 4);
    for (const SampleFile& f : dngs) {
        SCOPED_TRACE(qPrintable(f.path));
        // A LibRaw object is large, so it is kept on the heap.
        auto raw = std::make_unique<LibRaw>();
        // open_file only parses the headers and unpack then reads the sensor data, so the order is
        // fixed. Both are fatal checks because the fields compared below are meaningless after a
        // failure.
        ASSERT_EQ(raw->open_file(QFile::encodeName(path(f)).constData()), LIBRAW_SUCCESS);
        ASSERT_EQ(raw->unpack(), LIBRAW_SUCCESS);
        EXPECT_EQ(raw->imgdata.sizes.raw_width, f.pixelSize.width());
        EXPECT_EQ(raw->imgdata.sizes.raw_height, f.pixelSize.height());
        EXPECT_TRUE(raw->imgdata.idata.dng_version != 0);
        EXPECT_EQ(raw->imgdata.idata.filters != 0, true) << "not read as a Bayer mosaic";
        // 4095 is 2^12 - 1, the highest value of a 12-bit sample.
        EXPECT_EQ(raw->imgdata.color.maximum, 4095u);
        // LibRaw normalises the spelling of the maker, so "FUJIFILM" in the file reads back as
        // "Fujifilm".
        EXPECT_STREQ(raw->imgdata.idata.make, f.exif->make == QLatin1String("FUJIFILM") ? "Fujifilm" : "Canon");
        // LibRaw reads the EXIF wall-clock time as local time.
        const QDateTime wallClock(f.exif->captureDate->date(), f.exif->captureDate->time(), Qt::LocalTime);
        EXPECT_EQ(raw->imgdata.other.timestamp, wallClock.toSecsSinceEpoch());
    }
}

// Each encoder stores the picture it is given: decoding with the library Kestrel reads that format
// with gives it back. An odd row length (90 x 3 bytes) catches stride mistakes.
class EncoderRoundTrip : public ::testing::Test {
protected:
    const QImage picture = SampleEncoders::photo(90, 60, 11);
    // Sets only these four fields and leaves the rest at their defaults, so the encoders also have
    // to cope with sparse EXIF. Orientation 6 stands for a quarter turn; the tests compare stored
    // pixels, so the picture itself must come back unturned.
    const SampleExif exif = [] {
        SampleExif e;
        e.make = QStringLiteral("Canon");
        e.model = QStringLiteral("Canon EOS R6");
        e.captureDate = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 59), Qt::UTC);
        e.orientation = 6;
        return e;
    }();
};

TEST_F(EncoderRoundTrip, JpegDecodesCloseToTheSource)
{
    const std::optional<QByteArray> bytes = SampleEncoders::encodeJpeg(picture, exif, nullptr, {}, 95);
    ASSERT_TRUE(bytes);
    QImage decoded(picture.size(), QImage::Format_RGB888);
    tjhandle handle = tjInitDecompress();
    // The real row length is passed as the pitch. A pitch of 0 would mean tightly packed rows of
    // 270 bytes, and each row would land 2 bytes too early in an image whose rows take 272.
    ASSERT_EQ(tjDecompress2(handle, reinterpret_cast<const unsigned char*>(bytes->constData()),
                            static_cast<unsigned long>(bytes->size()), decoded.bits(), decoded.width(),
                            int(decoded.bytesPerLine()), decoded.height(), TJPF_RGB, 0),
              0);
    tjDestroy(handle);
    // JPEG is lossy, so the mean may be off by a few of the 255 levels; swapped channels or
    // sheared rows would be expected to exceed that.
    EXPECT_LT(meanDifference(picture, decoded), 6.0);
}

TEST_F(EncoderRoundTrip, HeifDecodesWithItsExif)
{
    const std::optional<QByteArray> bytes = SampleEncoders::encodeHeif(picture, exif, nullptr, 90);
    ASSERT_TRUE(bytes);
    heif_context* context = heif_context_alloc();
    // libheif keeps pointing into these bytes instead of copying them, so they must stay alive and
    // unchanged until the context is freed at the end.
    ASSERT_EQ(heif_context_read_from_memory_without_copy(context, bytes->constData(), size_t(bytes->size()), nullptr).code,
              heif_error_Ok);
    heif_image_handle* handle = nullptr;
    ASSERT_EQ(heif_context_get_primary_image_handle(context, &handle).code, heif_error_Ok);
    EXPECT_EQ(heif_image_handle_get_width(handle), picture.width());
    EXPECT_EQ(heif_image_handle_get_height(handle), picture.height());

    heif_item_id exifId = 0;
    // There is room for one ID, so a result of 1 means that at least one Exif block exists.
    ASSERT_EQ(heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &exifId, 1), 1);
    // The size has to be asked for first, because libheif copies the block into a buffer the
    // caller provides.
    QByteArray block(qsizetype(heif_image_handle_get_metadata_size(handle, exifId)), '\0');
    ASSERT_EQ(heif_image_handle_get_metadata(handle, exifId, block.data()).code, heif_error_Ok);
    EXPECT_TRUE(block.contains("2024:05:01 14:03:59"));
    // The first four bytes hold the offset, and the little-endian TIFF header "II*\0" must follow
    // directly. The explicit length of 4 matters: without it the literal would end before its zero
    // byte.
    EXPECT_EQ(block.mid(4, 4), QByteArray("II*\0", 4)) << "the block starts with its TIFF-header offset";

    heif_image* image = nullptr;
    ASSERT_EQ(heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code,
              heif_error_Ok);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    QImage decoded(picture.size(), QImage::Format_RGB888);
    // libheif chooses its own stride, which may differ from that of QImage, so the pixels are
    // copied row by row. The plane belongs to the image and must not be read after its release.
    for (int y = 0; y < decoded.height(); ++y)
        std::memcpy(decoded.scanLine(y), plane + y * stride, size_t(decoded.width()) * 3);
    EXPECT_LT(meanDifference(picture, decoded), 8.0);
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
}

TEST_F(EncoderRoundTrip, TiffKeepsPixelsAndOrientation)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.tif"));
    ASSERT_TRUE(SampleEncoders::writeTiff(file, picture, exif));
    // Silences libtiff's warnings for the whole process, not just for this file.
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(QFile::encodeName(file).constData(), "r");
    ASSERT_TRUE(tiff);
    // TIFFGetField writes through an untyped variable argument, so the variable must have exactly
    // the 16 bits of this tag.
    uint16_t orientation = 0;
    TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation);
    EXPECT_EQ(orientation, 6);
    QImage decoded(picture.size(), QImage::Format_RGB888);
    // Each call fills one row of the QImage directly. Rows are read in ascending order, and a
    // return value of 1 means success.
    for (int y = 0; y < decoded.height(); ++y)
        ASSERT_EQ(TIFFReadScanline(tiff, decoded.scanLine(y), uint32_t(y), 0), 1);
    TIFFClose(tiff);
    // An exact 0 is required, unlike for JPEG and HEIF: this file has to be stored without loss.
    EXPECT_EQ(meanDifference(picture, decoded), 0.0);
    EXPECT_EQ(openExif(file)->exifData()["Exif.Photo.DateTimeOriginal"].toString(), "2024:05:01 14:03:59");
}

TEST_F(EncoderRoundTrip, DngDevelopsBackToTheSourceColours)
{
    const std::optional<QByteArray> bytes = SampleEncoders::encodeDng(picture, exif);
    ASSERT_TRUE(bytes);
    // open_buffer wants a writable pointer and LibRaw goes on reading from that memory in unpack,
    // so the copy has to outlive both calls.
    QByteArray copy = *bytes;
    auto raw = std::make_unique<LibRaw>();
    ASSERT_EQ(raw->open_buffer(copy.data(), size_t(copy.size())), LIBRAW_SUCCESS);
    ASSERT_EQ(raw->unpack(), LIBRAW_SUCCESS);
    // These settings take effect in dcraw_process, so they come before it. With half_size each 2 x
    // 2 Bayer block becomes one pixel, 90 x 60 turning into 45 x 30, and no interpolation between
    // blocks blurs the comparison.
    raw->imgdata.params.half_size = 1;
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.user_flip = 0; // compare stored pixels
    // Automatic brightening would scale the picture by its own histogram and shift the channel
    // means compared below.
    raw->imgdata.params.no_auto_bright = 1;
    raw->imgdata.params.gamm[0] = 1.0 / 2.4; // the sRGB curve the encoder inverted
    raw->imgdata.params.gamm[1] = 12.92;
    ASSERT_EQ(raw->dcraw_process(), LIBRAW_SUCCESS);
    libraw_processed_image_t* developed = raw->dcraw_make_mem_image();
    ASSERT_TRUE(developed);
    ASSERT_EQ(developed->width, picture.width() / 2);
    ASSERT_EQ(developed->height, picture.height() / 2);
    const QImage half = picture.scaled(developed->width, developed->height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Row 0 sums the source and row 1 the developed picture, by channel; the empty braces start
    // all sums at zero.
    double mean[2][3]{};
    for (int y = 0; y < half.height(); ++y)
        for (int x = 0; x < half.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                mean[0][c] += half.constScanLine(y)[3 * x + c];
                // LibRaw's rows follow each other without padding, so the index is computed from
                // the width alone. The QImage rows go through constScanLine, since 45 pixels are
                // 135 bytes padded to 136.
                mean[1][c] += developed->data[(y * developed->width + x) * 3 + c];
            }
    LibRaw::dcraw_clear_mem(developed);
    const double pixels = double(half.width()) * half.height();
    // Only the mean of each channel is compared, not single pixels. That suffices to show a wrong
    // white balance, tone curve or channel order, and it tolerates detail lost in halving.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mean[1][c] / pixels, mean[0][c] / pixels, 4.0) << "channel " << c;
}

TEST_F(SampleCardTest, RotatedClipCarriesItsDisplayMatrixAndCreationTime)
{
    struct Case {
        const char* path;
        int rotation;
        double seconds;
    };
    // IMG_0018 reuses the encode of IMG_0009 with its own creation time.
    const Case cases[] = {{"DCIM/100_CAM/IMG_0012.MOV", -90, 2.0},
                          {"DCIM/100_CAM/IMG_0009.MP4", 0, 1.0},
                          {"DCIM/101_CAM/IMG_0018.MP4", 0, 1.0}};
    av_log_set_level(AV_LOG_QUIET);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const SampleFile& f = file(QString::fromLatin1(c.path));
        AVFormatContext* format = nullptr;
        // The null context makes FFmpeg allocate one; avformat_close_input frees it at the end of
        // each round.
        ASSERT_EQ(avformat_open_input(&format, QFile::encodeName(path(f)).constData(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        ASSERT_GE(index, 0);
        const AVStream* stream = format->streams[index];
        EXPECT_EQ(stream->codecpar->codec_id, AV_CODEC_ID_H264);
        EXPECT_EQ(stream->codecpar->format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(stream->codecpar->width, f.pixelSize.width());
        // The container duration counts in units of 1/AV_TIME_BASE second, so 2000000 becomes 2.0.
        // The tolerance leaves room for rounding to whole frames.
        EXPECT_NEAR(double(format->duration) / AV_TIME_BASE, c.seconds, 0.1);
        const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
        // An upright clip must have no matrix at all; one that rotates by 0 degrees would fail
        // too.
        if (c.rotation == 0) {
            EXPECT_EQ(matrix, nullptr);
        } else {
            ASSERT_NE(matrix, nullptr);
            // FFmpeg gives the angle counterclockwise, so -90 is a quarter turn clockwise. It is
            // calculated from fixed-point numbers as a double, hence the rounding before the
            // comparison.
            EXPECT_EQ(std::lround(av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix))), c.rotation);
        }
        const AVDictionaryEntry* created = av_dict_get(format->metadata, "creation_time", nullptr, 0);
        ASSERT_NE(created, nullptr);
        // The tag looks like "2024-05-01T14:03:59.000000Z". The first 19 characters end with the
        // seconds, which cuts off the fraction and the zone letter.
        QDateTime when = QDateTime::fromString(QString::fromLatin1(created->value).left(19),
                                               QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        // Declares the parsed clock time to be UTC without converting it. Otherwise it would count
        // as local time and be wrong by the machine's offset.
        when.setTimeSpec(Qt::UTC);
        EXPECT_EQ(when, *f.creationTime);
        avformat_close_input(&format);
    }
}

TEST(SampleCardWrite, SameSeedSameBytesOtherSeedOtherCard)
{
    QTemporaryDir a, b, c;
    // The fields are the number of shots, the size in megapixels and the seed. Cards a and b share
    // all three; card c differs only in the seed.
    const SampleCardOptions options{13, 0.05, 7};
    ASSERT_TRUE(SampleCard::write(a.path(), options, nullptr));
    ASSERT_TRUE(SampleCard::write(b.path(), options, nullptr));
    ASSERT_TRUE(SampleCard::write(c.path(), SampleCardOptions{13, 0.05, 8}, nullptr));
    const auto first = digests(a.path());
    // 13 shots give 17 files, because a shot may have two files and companions and sidecars are
    // added.
    EXPECT_EQ(first.size(), 17);
    const auto again = digests(b.path());
    // Equal names are a precondition of the loop: a lookup on a const map returns an empty value
    // for a missing key, which would blur the message.
    ASSERT_EQ(again.keys(), first.keys());
    for (const QString& name : first.keys())
        EXPECT_EQ(first[name], again[name]) << qPrintable(name);
    const auto other = digests(c.path());
    ASSERT_EQ(other.keys(), first.keys());
    for (const QString& name : first.keys()) {
        // "._" companions and sidecars are left out, as their bytes need not depend on the seed.
        // All other files must change with it, while the names stay the same.
        if (!name.contains(QLatin1String("/._")) && !name.endsWith(QLatin1String(".XMP"))) {
            EXPECT_NE(first[name], other[name]) << qPrintable(name);
        }
    }
}

TEST(SampleCardWrite, RefusesAFolderThatAlreadyHoldsACard)
{
    QTemporaryDir dir;
    // The folders must exist first, since QFile creates the file but not its parents.
    QDir(dir.path()).mkpath(QStringLiteral("DCIM/100_CAM"));
    QFile precious(dir.filePath(QStringLiteral("DCIM/100_CAM/IMG_0001.JPG")));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("a real photo");
    // Closing flushes the buffered text to disk, so both the write attempt and the final read see
    // the complete file.
    precious.close();
    QString error;
    EXPECT_FALSE(SampleCard::write(dir.path(), SampleCardOptions{}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("DCIM"))) << qPrintable(error);
    // The refusal has to come before anything is written; an error reported after overwriting
    // would fail here.
    EXPECT_EQ(readAll(precious.fileName()), "a real photo");
}

TEST(SampleCardPlan, LargeCardsKeepUniqueNamesRisingDatesAndFullFolders)
{
    // Only the plan is computed and nothing is written, which makes 5000 shots affordable.
    const QList<SampleFile> files = SampleCard::plan(SampleCardOptions{5000, 0.3, 3});
    QSet<QString> paths;
    QMap<QString, int> perFolder;
    QDateTime previous;
    int shots = 0;
    for (const SampleFile& f : files) {
        // Card file systems usually ignore case, so names that differ only in case would collide
        // there. Upper case makes such a pair equal in the set.
        paths.insert(f.path.toUpper());
        // Sections 0 to -2 drop the file name, leaving "DCIM/100_CAM". A DNG adds 0, so a RAW and
        // JPEG pair takes one place in its folder, but the folder still gets its entry.
        perFolder[f.path.section(QLatin1Char('/'), 0, -2)] += f.kind == SampleFile::Kind::Dng ? 0 : 1;
        if (const auto date = f.recordedDate()) {
            // Equal dates are allowed, since the two files of a pair and a repeated capture time
            // follow each other in the list.
            EXPECT_GE(*date, previous) << qPrintable(f.path);
            previous = *date;
        }
        shots = std::max(shots, f.shot);
    }
    EXPECT_EQ(shots, 5000);
    EXPECT_EQ(paths.size(), files.size()) << "two files share a name (ignoring case)";
    for (auto it = perFolder.cbegin(); it != perFolder.cend(); ++it)
        EXPECT_LE(it.value(), 999) << qPrintable(it.key());
    // Folders 100 to 104 can take at most 5 x 999 = 4995 counted files, so a card of this size is
    // expected to go on into 105.
    EXPECT_TRUE(perFolder.contains(QStringLiteral("DCIM/105_CAM")));
}

// A RAW-only card keeps the usual card's names and dates, every shot one DNG whose embedded JPEG
// preview has the asked size, as Exiv2's preview manager and LibRaw's parser find it.
TEST(SampleCardWrite, RawOnlyCardCarriesPreviewsOfTheAskedSize)
{
    struct Case {
        std::optional<int> previewLongSide;
        int expected; // 0: none
    };
    // An unset size gives a preview with the 672-pixel long side of the 0.3 megapixel picture
    // itself, 300 is taken as given, and 0 asks for no preview. Unset and 0 are thus different
    // requests.
    for (const Case& c : {Case{std::nullopt, 672}, Case{300, 300}, Case{0, 0}}) {
        SCOPED_TRACE(c.expected);
        SampleCardOptions options{13, 0.3, 4};
        options.rawOnly = true;
        options.previewLongSide = c.previewLongSide;
        // Copied from the finished options, so the usual card has the same count, size and seed
        // and its names and dates can be compared.
        SampleCardOptions usual = options;
        usual.rawOnly = false;
        const QList<SampleFile> plain = SampleCard::plan(usual);
        QTemporaryDir dir;
        QList<SampleFile> files;
        ASSERT_TRUE(SampleCard::write(dir.path(), options, nullptr, &files));
        QSet<int> shots;
        for (const SampleFile& f : files) {
            SCOPED_TRACE(f.path.toStdString());
            ASSERT_EQ(f.kind, SampleFile::Kind::Dng);
            shots.insert(f.shot);
            EXPECT_EQ(f.previewLongSide, c.expected);
            auto image = Exiv2::ImageFactory::open(QFile::encodeName(dir.filePath(f.path)).toStdString());
            image->readMetadata();
            Exiv2::PreviewManager previews(*image);
            const Exiv2::PreviewPropertiesList list = previews.getPreviewProperties();
            if (c.expected == 0) {
                EXPECT_TRUE(list.empty());
                // Without a preview there is nothing for LibRaw to find, so the remaining checks
                // are skipped for this file.
                continue;
            }
            ASSERT_EQ(list.size(), 1u);
            // The larger side is compared because a portrait shot has its long side in the height.
            EXPECT_EQ(int(std::max(list[0].width_, list[0].height_)), c.expected);
            LibRaw raw;
            ASSERT_EQ(raw.open_file(QFile::encodeName(dir.filePath(f.path)).constData()), LIBRAW_SUCCESS);
            EXPECT_TRUE(raw.is_jpeg_thumb());
            EXPECT_EQ(int(std::max(raw.imgdata.thumbnail.twidth, raw.imgdata.thumbnail.theight)), c.expected);
        }
        EXPECT_EQ(shots.size(), 13);
        // Same names and dates as the usual card's shots.
        for (const SampleFile& f : files) {
            // The text before the first dot drops the extension, so "DCIM/100_CAM/IMG_0003.DNG"
            // matches the usual card's JPG of the same shot.
            const auto same = std::find_if(plain.cbegin(), plain.cend(), [&](const SampleFile& p) {
                return p.shot == f.shot && p.path.section(QLatin1Char('.'), 0, 0) == f.path.section(QLatin1Char('.'), 0, 0);
            });
            ASSERT_NE(same, plain.cend()) << f.path.toStdString();
            if (same->recordedDate()) { // the garbage shot has none on the usual card
                EXPECT_EQ(same->recordedDate(), f.recordedDate());
            }
        }
    }
}

// The width and height a JPEG file declares; empty when turbojpeg cannot read its header.
QSize jpegSize(const QString& path)
{
    const QByteArray bytes = readAll(path);
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    // Reads the header only, without decoding pixels. The subsampling and colour space are outputs
    // the call requires, although only the size is used.
    const int status = tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                           static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                                           &colourspace);
    tjDestroy(handle);
    return status == 0 ? QSize(width, height) : QSize();
}

// Decodes to RGB888 at the size from jpegSize. With an unreadable header that size is invalid, the
// target image is null and so is the result; callers have to check for it.
QImage jpegPixels(const QString& path)
{
    const QByteArray bytes = readAll(path);
    const QSize size = jpegSize(path);
    QImage decoded(size, QImage::Format_RGB888);
    tjhandle handle = tjInitDecompress();
    const int status = tjDecompress2(handle, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                     static_cast<unsigned long>(bytes.size()), decoded.bits(), decoded.width(),
                                     int(decoded.bytesPerLine()), decoded.height(), TJPF_RGB, 0);
    tjDestroy(handle);
    return status == 0 ? decoded : QImage();
}

// The primary image's size in a HEIF file; empty when libheif cannot read it.
QSize heifSize(const QString& path)
{
    heif_context* context = heif_context_alloc();
    QSize size;
    heif_image_handle* handle = nullptr;
    // The second call runs only if the file was read, and the handle is released only if it was
    // obtained. The context is freed on either path.
    if (heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        size = QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
        heif_image_handle_release(handle);
    }
    heif_context_free(context);
    return size;
}

// A card of one kind has one sound file of that kind per shot, under the usual card's names and dates,
// the size its manifest gives; nothing else (no companions, no sidecars).
TEST(SampleCardWrite, OneKindCardsHoldOneSoundFileOfThatKindPerShot)
{
    struct Case {
        const char* name;
        bool jpeg;
        SampleFile::Kind kind;
    };
    for (const Case& c : {Case{"jpeg-only", true, SampleFile::Kind::Jpeg}, Case{"heif-only", false, SampleFile::Kind::Heif}}) {
        SCOPED_TRACE(c.name);
        SampleCardOptions options{24, 0.05, 5};
        options.jpegOnly = c.jpeg;
        options.heifOnly = !c.jpeg;
        // Planned with the same count, size and seed but without a kind, as the reference for
        // names and dates.
        const QList<SampleFile> plain = SampleCard::plan(SampleCardOptions{24, 0.05, 5});
        QTemporaryDir dir;
        QList<SampleFile> files;
        ASSERT_TRUE(SampleCard::write(dir.path(), options, nullptr, &files));
        // Counts what is on disk, so a stray companion or sidecar shows even if the returned list
        // leaves it out.
        EXPECT_EQ(filesBelow(dir.path()).size(), 24);
        QSet<int> shots;
        for (const SampleFile& f : files) {
            SCOPED_TRACE(f.path.toStdString());
            ASSERT_EQ(f.kind, c.kind);
            EXPECT_EQ(f.damage, SampleFile::Damage::None);
            shots.insert(f.shot);
            const QString path = dir.filePath(f.path);
            // The size is read from the file itself, so manifest and content have to agree, also
            // for portrait shots.
            EXPECT_EQ(c.jpeg ? jpegSize(path) : heifSize(path), f.pixelSize);
            if (!c.jpeg) {
                // The HEIF files of such a card must declare orientation 1, so their pixels are
                // shown as stored.
                EXPECT_EQ(f.exif->orientation, 1);
            }
            const auto same = std::find_if(plain.cbegin(), plain.cend(), [&](const SampleFile& p) {
                return p.shot == f.shot && p.path.section(QLatin1Char('.'), 0, 0) == f.path.section(QLatin1Char('.'), 0, 0);
            });
            ASSERT_NE(same, plain.cend());
            if (same->recordedDate()) { // the garbage shot has none on the usual card
                EXPECT_EQ(same->recordedDate(), f.recordedDate());
            }
        }
        EXPECT_EQ(shots.size(), 24);
    }
}

// Shots 1 and 9 of a JPEG card show the same picture (one of a few repeated) unless every shot is asked
// to be its own.
TEST(SampleCardWrite, DistinctCardGivesEveryShotItsOwnPicture)
{
    for (const bool distinct : {false, true}) {
        SCOPED_TRACE(distinct);
        SampleCardOptions options{9, 0.05, 2};
        options.jpegOnly = true;
        options.distinct = distinct;
        QTemporaryDir dir;
        ASSERT_TRUE(SampleCard::write(dir.path(), options, nullptr));
        const QImage first = jpegPixels(dir.filePath(QStringLiteral("DCIM/100_CAM/IMG_0001.JPG")));
        const QImage ninth = jpegPixels(dir.filePath(QStringLiteral("DCIM/100_CAM/IMG_0009.JPG")));
        // Two null images have equal sizes and would pass the next check, so this one comes first.
        ASSERT_FALSE(first.isNull());
        ASSERT_EQ(first.size(), ninth.size());
        if (distinct) {
            EXPECT_GT(meanDifference(first, ninth), 10.0);
        } else {
            // The comparison uses pixels rather than file bytes, as the EXIF of the two shots may
            // differ. Decoding is deterministic, so the same picture gives exactly 0.
            EXPECT_EQ(meanDifference(first, ninth), 0.0);
        }
    }
}

// Only the first N shots are large; the rest are the smallest pictures, turned as their shot is.
TEST(SampleCardWrite, LargeShotsKeepOnlyTheFirstAtFullSize)
{
    SampleCardOptions options{5, 0.3, 3};
    options.jpegOnly = true;
    options.largeShots = 2;
    QTemporaryDir dir;
    QList<SampleFile> files;
    ASSERT_TRUE(SampleCard::write(dir.path(), options, nullptr, &files));
    ASSERT_EQ(files.size(), 5);
    // The first two shots have the full 0.3 megapixel size. Of the small ones the fourth is a
    // portrait shot, so its sides are swapped to 80 x 128. The list is in shot order, as the files
    // are expected to be.
    const QList<QSize> expected{QSize(672, 448), QSize(672, 448), QSize(128, 80), QSize(80, 128), QSize(128, 80)};
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].path.toStdString());
        EXPECT_EQ(files[i].pixelSize, expected[i]);
        EXPECT_EQ(jpegSize(dir.filePath(files[i].path)), expected[i]);
    }
}

TEST(SampleCardPlan, RejectsNonsenseOptions)
{
    EXPECT_FALSE(SampleCard::validate(SampleCardOptions{0, 0.3, 1}).isEmpty());
    EXPECT_FALSE(SampleCard::validate(SampleCardOptions{24, 0.0, 1}).isEmpty());
    // NaN needs its own case: every ordered comparison with it is false, so a test such as "not
    // above zero" written as value <= 0 would let it through.
    EXPECT_FALSE(SampleCard::validate(SampleCardOptions{24, std::nan(""), 1}).isEmpty());
    // Planning with invalid options returns an empty list.
    EXPECT_TRUE(SampleCard::plan(SampleCardOptions{0, 0.3, 1}).isEmpty());
    // Each flag is valid alone; together they ask for two different kinds on a card that may hold
    // one.
    SampleCardOptions twoKinds{24, 0.3, 1};
    twoKinds.rawOnly = true;
    twoKinds.heifOnly = true;
    EXPECT_FALSE(SampleCard::validate(twoKinds).isEmpty());
    SampleCardOptions negative{24, 0.3, 1};
    negative.largeShots = -1;
    EXPECT_FALSE(SampleCard::validate(negative).isEmpty());
    EXPECT_EQ(SampleCard::pictureSize(24.0), QSize(6000, 4000));
    // Both sizes keep the 3:2 ratio. 6000 x 4000 is exactly 24 million pixels, while 672 x 448 is
    // 301056, close to 0.3 million but not equal.
    EXPECT_EQ(SampleCard::pictureSize(0.3), QSize(672, 448));
}

}
