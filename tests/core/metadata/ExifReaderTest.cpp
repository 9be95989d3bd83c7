/*
 * Checks what the reader learns about a picture or clip, from single property values up to whole
 * files. The first tests pass hand-made dictionaries to metadataFromProperties(), which shows each
 * conversion without a file. The next ones write JPEG, TIFF, HEIF, RAF and video files with the
 * sample encoders and compare the reader's answer with what was put in. Tests on real camera files
 * run if those files are present, and the last test shares one reader between eight threads.
 * Capture times are the camera's wall-clock digits labelled as UTC, so the local time zone must
 * not show in them.
 */
#include "metadata/ExifReader.h"
#include "decode/ImageDecoder.h"
#include "decode/Orientation.h"
#include "metadata/ExifProperties.h"
#include "SampleCard.h"
#include "SampleEncoders.h"
#include "QtPrinters.h"
#include "TempCard.h"
#include "metadata/VideoCreationDate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantList>
#include <cstdlib>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Chooses the output at compile time, so a type without a stream operator never reaches the last
// branch. Plain numbers are what that branch is for.
template <typename T>
static void printField(std::ostream* os, const char* name, const std::optional<T>& v)
{
    *os << name << '=';
    // A dash marks an absent value, which keeps it apart from zero or an empty text in a failure
    // message.
    if (!v)
        *os << "-";
    else if constexpr (std::is_same_v<T, QString>)
        *os << '"' << v->toStdString() << '"';
    else if constexpr (std::is_same_v<T, QDateTime>)
        *os << v->toString(Qt::ISODate).toStdString();
    else if constexpr (std::is_same_v<T, QPointF>)
        *os << '(' << v->x() << ',' << v->y() << ')';
    else
        *os << *v;
    *os << ' ';
}

// Stands outside the unnamed namespace, beside ImageMetadata, so that GoogleTest finds it by
// argument lookup and prints the fields instead of raw bytes.
static void PrintTo(const ImageMetadata& m, std::ostream* os)
{
    printField(os, "w", m.pixelWidth);
    printField(os, "h", m.pixelHeight);
    printField(os, "f", m.aperture);
    printField(os, "t", m.exposureTime);
    printField(os, "iso", m.iso);
    printField(os, "lens", m.lensModel);
    printField(os, "date", m.captureDate);
    printField(os, "subject", m.subjectArea);
    for (const FocusArea& a : m.focusAreas)
        *os << " focus=(" << a.centre.x() << "," << a.centre.y() << " " << a.size.width() << "x" << a.size.height()
            << (a.inFocus ? " in" : " out") << ")";
    printField(os, "orientation", m.orientation);
    // Without a Fujifilm record the whole group is left out, so an absent record does not look
    // like one with empty fields.
    if (m.fuji) {
        *os << "fuji{";
        printField(os, "film", m.fuji->filmSimulation);
        printField(os, "dr", m.fuji->dynamicRange);
        printField(os, "wb", m.fuji->whiteBalanceShift);
        printField(os, "hi", m.fuji->highlightTone);
        printField(os, "sh", m.fuji->shadowTone);
        printField(os, "grain", m.fuji->grain);
        printField(os, "cc", m.fuji->colorChrome);
        printField(os, "ccb", m.fuji->colorChromeBlue);
        *os << '}';
    }
}

namespace {

// Builds the expected capture times: the given digits, labelled as UTC.
QDateTime utc(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC); }

// ---- the property dictionary --------------------------------------------------------------------

TEST(MetadataFromProperties, readsEveryField)
{
    // The height is a floating value on purpose: 4000.0 is whole and counts as 4000. The repeated
    // ISO gives the single number 200, and SubjectArea fills both the point and a focus area of
    // 300 by 200.
    const QVariantMap properties{
        {"PixelWidth", 6000},
        {"PixelHeight", 4000.0},
        {"Orientation", 6},
        {"{Exif}", QVariantMap{{"FNumber", 2.8},
                               {"ExposureTime", 0.004},
                               {"ISOSpeedRatings", QVariantList{200, 200}},
                               {"LensModel", "XF35mmF1.4 R"},
                               {"SubjectArea", QVariantList{3000, 2000, 300, 200}},
                               {"DateTimeOriginal", "2024:05:01 14:03:59"}}},
        {"{MakerFuji}", QVariantMap{{"FilmMode", 0x600}}}};
    ImageMetadata expected;
    expected.pixelWidth = 6000;
    expected.pixelHeight = 4000;
    expected.orientation = 6;
    expected.aperture = 2.8;
    expected.exposureTime = 0.004;
    expected.iso = 200;
    expected.lensModel = "XF35mmF1.4 R";
    expected.subjectArea = QPointF(3000, 2000);
    expected.focusAreas = {FocusArea{{3000, 2000}, {300, 200}, true, FocusArea::Source::SubjectArea}};
    expected.captureDate = utc(2024, 5, 1, 14, 3, 59);
    expected.fuji = FujiSettings{};
    expected.fuji->filmSimulation = "Classic Chrome";
    EXPECT_EQ(ExifReader::metadataFromProperties(properties), expected);
}

TEST(MetadataFromProperties, readsTopLevelWithoutAnExifDictionary)
{
    // An invalid variant stands for a missing key, the other two for a value of the wrong type. In
    // each case the fields outside the dictionary must still be read.
    for (const QVariant& exif : {QVariant(), QVariant(QVariantList{1}), QVariant("text")}) {
        QVariantMap properties{{"PixelWidth", 8}, {"PixelHeight", 8}, {"Orientation", 1}};
        if (exif.isValid())
            properties.insert("{Exif}", exif);
        ImageMetadata expected;
        expected.pixelWidth = 8;
        expected.pixelHeight = 8;
        expected.orientation = 1;
        EXPECT_EQ(ExifReader::metadataFromProperties(properties), expected);
    }
}

// One EXIF key at a time: what each value kind gives.
struct ExifCase {
    // The name also becomes part of the test's name, so it has to be unique and hold just letters
    // and digits.
    const char* name;
    const char* key;
    QVariant value;
    ImageMetadata expected;
};

void PrintTo(const ExifCase& c, std::ostream* os) { *os << c.name; }

// Gives a record with a single field set. The field is passed as a pointer to member, so one
// helper serves fields of different types.
ImageMetadata with(auto ImageMetadata::*field, auto value)
{
    ImageMetadata m;
    m.*field = value;
    return m;
}

// SubjectArea gives both the point the zoom has always used and the area it describes.
ImageMetadata subject(QPointF centre, QSizeF size)
{
    ImageMetadata m;
    m.subjectArea = centre;
    m.focusAreas = {FocusArea{centre, size, true, FocusArea::Source::SubjectArea}};
    return m;
}

class MetadataFromExif : public testing::TestWithParam<ExifCase> {};

TEST_P(MetadataFromExif, convertsOneKey)
{
    const ExifCase& c = GetParam();
    // The dictionary holds nothing but the key under test, and the whole record is compared, so a
    // value that lands in a wrong field also fails.
    const QVariantMap properties{{"{Exif}", QVariantMap{{c.key, c.value}}}};
    EXPECT_EQ(ExifReader::metadataFromProperties(properties), c.expected);
}

using M = ImageMetadata;
// The number of SubjectArea values decides its shape: four give a rectangle, three a circle whose
// 30 becomes a size of 30 by 30, two a point with an empty size. One unusable value drops the
// whole field: 10.5 in an area, or "x" as a second ISO. A date must match the EXIF form to its end
// and exist in the calendar, so 30 February gives none instead of a nearby day.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetadataFromExif,
    testing::Values(
        ExifCase{"subjectAreaRectangle", "SubjectArea", QVariantList{10, 20, 30, 40}, subject({10, 20}, {30, 40})},
        ExifCase{"subjectAreaCircle", "SubjectArea", QVariantList{10, 20, 30}, subject({10, 20}, {30, 30})},
        ExifCase{"subjectAreaPoint", "SubjectArea", QVariantList{10, 20}, subject({10, 20}, {})},
        ExifCase{"subjectAreaOneNumber", "SubjectArea", QVariantList{10}, M{}},
        ExifCase{"subjectAreaFraction", "SubjectArea", QVariantList{10.5, 20}, M{}},
        ExifCase{"subjectAreaScalar", "SubjectArea", 10, M{}},
        ExifCase{"isoRepeated", "ISOSpeedRatings", QVariantList{200, 200}, with(&M::iso, 200)},
        ExifCase{"isoWholeFloating", "ISOSpeedRatings", QVariantList{400.0}, with(&M::iso, 400)},
        ExifCase{"isoEmpty", "ISOSpeedRatings", QVariantList{}, M{}},
        ExifCase{"isoSecondNotInteger", "ISOSpeedRatings", QVariantList{200, "x"}, M{}},
        ExifCase{"isoScalar", "ISOSpeedRatings", 200, M{}},
        ExifCase{"date", "DateTimeOriginal", "2024:05:01 14:03:59", with(&M::captureDate, utc(2024, 5, 1, 14, 3, 59))},
        ExifCase{"dateBlank", "DateTimeOriginal", "    :  :     :  :  ", M{}},
        ExifCase{"dateZero", "DateTimeOriginal", "0000:00:00 00:00:00", M{}},
        ExifCase{"dateIsoForm", "DateTimeOriginal", "2024-05-01 14:03:59", M{}},
        ExifCase{"dateTrailingText", "DateTimeOriginal", "2024:05:01 14:03:59 x", M{}},
        ExifCase{"dateImpossible", "DateTimeOriginal", "2024:02:30 14:03:59", M{}},
        ExifCase{"dateNumber", "DateTimeOriginal", 20240501, M{}},
        ExifCase{"apertureInteger", "FNumber", 8, with(&M::aperture, 8.0)},
        ExifCase{"apertureText", "FNumber", "2.8", M{}},
        ExifCase{"exposureFloating", "ExposureTime", 0.5, with(&M::exposureTime, 0.5)},
        ExifCase{"lensText", "LensModel", "EF-M15-45mm", with(&M::lensModel, QString("EF-M15-45mm"))},
        ExifCase{"lensNumber", "LensModel", 15, M{}}),
    [](const testing::TestParamInfo<ExifCase>& info) { return std::string(info.param.name); });

// Frames of a burst share their second: the fraction in SubsecTimeOriginal tells them apart.
TEST(MetadataFromExif, addsTheFractionOfTheSecondToTheCaptureTime)
{
    // The digits are decimals of a second, so their position counts: "45" is 450 ms but "045" is
    // 45 ms. Digits past the third are cut, so "123456" gives 123, and trailing blanks are
    // ignored. A value that is no digit text adds nothing and leaves the date itself intact.
    const std::vector<std::pair<QVariant, int>> cases{
        {"5", 500}, {"45", 450}, {"045", 45}, {"123456", 123}, {"07  ", 70}, {"  ", 0}, {"x5", 0}, {7, 0}, {{}, 0}};
    for (const auto& [fraction, ms] : cases) {
        QVariantMap exif{{"DateTimeOriginal", "2024:05:01 14:03:59"}};
        // The last case is an invalid variant and stands for a file without the tag.
        if (fraction.isValid())
            exif.insert("SubsecTimeOriginal", fraction);
        const ImageMetadata m = ExifReader::metadataFromProperties({{"{Exif}", exif}});
        EXPECT_EQ(m.captureDate, utc(2024, 5, 1, 14, 3, 59).addMSecs(ms)) << fraction.toString().toStdString();
    }
    // A fraction without a date is no capture time.
    const ImageMetadata noDate = ExifReader::metadataFromProperties({{"{Exif}", QVariantMap{{"SubsecTimeOriginal", "5"}}}});
    EXPECT_EQ(noDate.captureDate, std::nullopt);
}

TEST(ImageMetadataFocus, judgesOnTheFirstAreaInFocusElseTheFirst)
{
    const FocusArea a{{10, 10}, {}, false, FocusArea::Source::MakerNote};
    const FocusArea b{{20, 20}, {4, 4}, true, FocusArea::Source::MakerNote};
    const FocusArea c{{30, 30}, {}, true, FocusArea::Source::MakerNote};
    ImageMetadata m;
    EXPECT_EQ(m.primaryFocus(), std::nullopt);
    m.focusAreas = {a, b, c};
    // Being in focus outweighs being first, so b wins over a; among areas in focus the earlier one
    // wins, so b also comes before c.
    EXPECT_EQ(m.primaryFocus(), b);
    m.focusAreas = {a};
    // With no area in focus the first is still better than none.
    EXPECT_EQ(m.primaryFocus(), a);
}

TEST(MetadataFromProperties, takesOnlyWholeNumbersForIntegerFields)
{
    // Each value is close to acceptable: a fraction, digits as text, and a list around a whole
    // number. None is rounded, parsed or unwrapped.
    const ImageMetadata m = ExifReader::metadataFromProperties(
        {{"PixelWidth", 8.5}, {"PixelHeight", "8"}, {"Orientation", QVariantList{1}}});
    EXPECT_EQ(m, ImageMetadata{});
}

// ---- files written by the sample encoders -------------------------------------------------------

QDateTime wallClock(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

// One picture with a value for each field the reader fills from a Fujifilm file. The JPEG, HEIF
// and RAF tests share it, so these containers are held to the same answer.
SampleExif fujifilmExif()
{
    SampleExif exif;
    exif.make = "FUJIFILM";
    exif.model = "X-T5";
    exif.orientation = 6;
    exif.fNumber = 2.8;
    exif.exposureTime = 1.0 / 250;
    exif.iso = 640;
    exif.lensModel = "XF23mmF1.4 R LM WR";
    exif.subjectCentre = QPoint(40, 30);
    exif.captureDate = wallClock(2024, 5, 1, 14, 3, 59);
    SampleFujiNote note;
    note.saturation = 0x301;       // Monochrome+R, over the film mode
    note.filmMode = 0x600;
    // White balance is stored in twentieths of a step: 20 reads as R+1 and -40 as B-2.
    note.whiteBalanceRed = 20;
    note.whiteBalanceBlue = -40;
    // Tones are stored in sixteenths and with the sign turned round: -24 reads as +1.50, and the
    // 16 below as -1.
    note.shadowTone = -24;
    note.highlightTone = 16;
    note.grainRoughness = 64;
    note.grainSize = 16;
    note.colorChrome = 32;
    note.colorChromeBlue = 64;
    // With this setting the text takes its number from the next field, 400, which gives DR400.
    note.dynamicRangeSetting = 1;
    note.developmentDynamicRange = 400;
    exif.fuji = note;
    return exif;
}

// The texts fujifilmExif()'s maker note stands for.
FujiSettings fujifilmTexts()
{
    // Goes with fujifilmExif(): a value changed there needs its text changed here.
    FujiSettings fuji;
    fuji.filmSimulation = "Monochrome+R";
    fuji.dynamicRange = "DR400";
    fuji.whiteBalanceShift = "R+1 B-2";
    fuji.highlightTone = "-1";
    fuji.shadowTone = "+1.50";
    fuji.grain = "Strong/Small";
    fuji.colorChrome = "Weak";
    fuji.colorChromeBlue = "Strong";
    return fuji;
}

QByteArray jpegBytes(int width, int height, const SampleExif& exif)
{
    const std::optional<QByteArray> bytes = SampleEncoders::encodeJpeg(SampleEncoders::photo(width, height, 3), exif);
    // EXPECT is used because the fatal ASSERT form works just in functions that return nothing.
    // After a failure the empty array lets the caller go on to its own checks.
    EXPECT_TRUE(bytes);
    return bytes.value_or(QByteArray());
}

TEST(ExifReaderFile, readsAFujifilmJpeg)
{
    TempCard card;
    const QString path = card.write("DSCF0001.JPG", jpegBytes(96, 64, fujifilmExif()));

    ImageMetadata expected;
    expected.pixelWidth = 96;
    expected.pixelHeight = 64;
    expected.orientation = 6;
    expected.aperture = 2.8;
    expected.exposureTime = 0.004;
    expected.iso = 640;
    expected.lensModel = "XF23mmF1.4 R LM WR";
    expected.subjectArea = QPointF(40, 30);
    // fujifilmExif() sets the centre alone, so the expected size is the default one of SampleExif.
    expected.focusAreas = {FocusArea{{40, 30}, QSizeF(SampleExif{}.subjectSize), true, FocusArea::Source::SubjectArea}};
    expected.captureDate = utc(2024, 5, 1, 14, 3, 59);
    expected.fuji = fujifilmTexts();
    EXPECT_EQ(ExifReader().metadata(path), expected);
}

TEST(ExifReaderFile, leavesFujiAbsentForOtherMakes)
{
    SampleExif exif;
    exif.make = "Canon";
    exif.exposureTime = 1.0 / 8000;
    exif.iso = 100;
    TempCard card;
    // A whole file is written and read, so the make stored in the EXIF decides here whether
    // Fujifilm settings are looked for.
    const std::optional<ImageMetadata> m = ExifReader().metadata(card.write("IMG_0001.JPG", jpegBytes(32, 16, exif)));
    ASSERT_TRUE(m);
    // The value must be the exact quotient of 1 and 8000; a rounded time would also spoil the
    // shutter text checked below.
    EXPECT_EQ(m->exposureTime, 0.000125);
    EXPECT_EQ(m->iso, 100);
    EXPECT_EQ(m->shutterString(), "1/8000s");
    EXPECT_FALSE(m->fuji);
}

TEST(ExifReaderFile, readsSizeOfAJpegWithoutExif)
{
    TempCard card;
    SampleExif nothing;
    // Zero makes the encoder leave the orientation tag out. With no other field set, no EXIF block
    // is written at all.
    nothing.orientation = 0;
    const QByteArray jpeg = jpegBytes(40, 24, nothing);
    ASSERT_FALSE(jpeg.contains("Exif")) << "the fixture was meant to carry no EXIF";
    ImageMetadata expected;
    expected.pixelWidth = 40;
    expected.pixelHeight = 24;
    // The file records no orientation, yet the reader reports 1, the upright position. Size and
    // orientation are thus known for a JPEG without EXIF.
    expected.orientation = 1;
    EXPECT_EQ(ExifReader().metadata(card.write("plain.jpg", jpeg)), expected);
}

TEST(ExifReaderFile, givesNothingForUnreadableFiles)
{
    TempCard card;
    // A good JPEG, cut after 40 bytes below: the start is right, but the file ends before its
    // picture.
    const QByteArray whole = jpegBytes(32, 32, fujifilmExif());
    // Several entries begin with a genuine signature, so recognising a format must not be enough
    // to give a result. The HIF start is built with an explicit length because it contains zero
    // bytes, at which a plain C string would end; its literal is split so that the f of ftyp is
    // not read as part of the hex escape. The XMP is well formed, but a sidecar is no picture.
    const QStringList paths{card.write("empty.JPG", ""),
                            card.write("garbage.JPG", QByteArray(4096, '\x5a')),
                            card.write("header-only.JPG", whole.left(40)),
                            card.write("garbage.RAF", QByteArray("FUJIFILMCCD-RAW ") + QByteArray(200, '\xff')),
                            card.write("garbage.HIF", QByteArray("\0\0\0\x18" "ftypheic", 12) + QByteArray(300, '\x07')),
                            card.write("garbage.X3F", QByteArray("FOVb") + QByteArray(500, '\x01')),
                            card.write("notes.txt", "not an image"),
                            card.write("DSCF0001.XMP", "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf="
                                                       "'http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>"),
                            card.path("missing.JPG")};
    for (const QString& path : paths)
        EXPECT_FALSE(ExifReader().metadata(path)) << qPrintable(path);
}

TEST(ExifReaderFile, identifiesFilesByContentNotName)
{
    SampleExif exif;
    exif.orientation = 3;
    exif.captureDate = wallClock(2023, 1, 2, 3, 4, 5);
    const std::optional<QByteArray> tiff = SampleEncoders::encodeTiff(SampleEncoders::photo(20, 12, 1), exif);
    ASSERT_TRUE(tiff);
    TempCard card;
    // A TIFF under a JPEG's name: trusting the extension would lose the size, orientation and date
    // checked below.
    const std::optional<ImageMetadata> asJpeg = ExifReader().metadata(card.write("tiff.JPG", *tiff));
    ASSERT_TRUE(asJpeg);
    EXPECT_EQ(asJpeg->pixelWidth, 20);
    EXPECT_EQ(asJpeg->pixelHeight, 12);
    EXPECT_EQ(asJpeg->orientation, 3);
    EXPECT_EQ(asJpeg->captureDate, utc(2023, 1, 2, 3, 4, 5));

    // The reverse direction: a JPEG under a HEIF name must not be refused by the HEIF path.
    const std::optional<ImageMetadata> asHeif = ExifReader().metadata(card.write("jpeg.HIF", jpegBytes(24, 8, exif)));
    ASSERT_TRUE(asHeif);
    EXPECT_EQ(asHeif->pixelWidth, 24);
    EXPECT_EQ(asHeif->orientation, 3);
}

// x265 codes whole blocks, so libheif stores a padded image with a crop, or a grid; the size that
// counts is the primary image's, which Exiv2 0.27 alone misreads, as it misses the EXIF item.
TEST(ExifReaderFile, readsAHeif)
{
    TempCard card;
    const QString path = card.path("DSCF0002.HIF");
    // 72 by 40 is chosen to differ from what the codec's blocks would hold, so a reader that takes
    // the coded size instead of the picture's gives a wrong answer.
    ASSERT_TRUE(SampleEncoders::writeHeif(path, SampleEncoders::photo(72, 40, 2), fujifilmExif()));
    ImageMetadata expected;
    expected.pixelWidth = 72;
    expected.pixelHeight = 40;
    expected.orientation = 6;
    expected.aperture = 2.8;
    expected.exposureTime = 0.004;
    expected.iso = 640;
    expected.lensModel = "XF23mmF1.4 R LM WR";
    expected.subjectArea = QPointF(40, 30);
    expected.focusAreas = {FocusArea{{40, 30}, QSizeF(SampleExif{}.subjectSize), true, FocusArea::Source::SubjectArea}};
    expected.captureDate = utc(2024, 5, 1, 14, 3, 59);
    expected.fuji = fujifilmTexts();
    EXPECT_EQ(ExifReader().metadata(path), expected);
}

// A HEIF may turn its picture with container boxes (irot, imir) and record no EXIF orientation.
// The metadata must then give the stored picture's size, the container's turn and the subject in
// stored pixels, and that turn must be the one the decoder shows, for each of the eight.
class HeifContainerTurn : public testing::TestWithParam<int> {};

TEST_P(HeifContainerTurn, describesTheStoredPictureTurnedAsDecoded)
{
    const int code = GetParam();
    // Quadrants of four grey levels tell the eight turns apart; wider than high shows a swap.
    QImage stored(64, 32, QImage::Format_RGB888);
    // Neighbouring levels lie at least 60 apart while the comparison below allows 24, so
    // compression noise cannot make one quadrant pass for another.
    const int greys[4] = {30, 90, 160, 230};
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width(); ++x) {
            // The row adds 0 or 2 and the column 0 or 1: pixel (40, 20) gets index 3 and the grey
            // 230.
            const int g = greys[(y < 16 ? 0 : 2) + (x < 32 ? 0 : 1)];
            stored.setPixel(x, y, qRgb(g, g, g));
        }
    SampleExif exif;
    exif.orientation = 0; // no EXIF orientation tag
    // This point lies in the upper right quadrant. It must come back unchanged whatever the turn,
    // because subject positions refer to the stored picture.
    exif.subjectCentre = QPoint(48, 8);
    exif.captureDate = wallClock(2024, 5, 1, 14, 3, 59);
    TempCard card;
    const QString path = card.path("IMG_0001.HEIC");
    QString error;
    // The turn goes to the encoder as its own argument. With the EXIF tag left out, the container
    // is the one place the reader can learn it from.
    ASSERT_TRUE(SampleEncoders::writeHeif(path, stored, exif, &error, 90, code)) << qPrintable(error);

    const std::optional<ImageMetadata> m = ExifReader().metadata(path);
    ASSERT_TRUE(m);
    // Width and height keep the stored values even for the turns that swap the sides; the
    // orientation tells a caller to swap them.
    EXPECT_EQ(m->pixelWidth, 64);
    EXPECT_EQ(m->pixelHeight, 32);
    EXPECT_EQ(m->orientation, code);
    EXPECT_EQ(m->subjectArea, QPointF(48, 8));

    const std::optional<QImage> decoded = ImageDecoder::decode(path, std::nullopt);
    ASSERT_TRUE(decoded);
    // The reference picture is turned by the reported orientation, so the reader and the decoder
    // are checked against each other as well as against the code.
    const QImage expected = Orientation::upright(stored, m->orientation.value_or(1));
    // The sizes must agree before pixels are compared. For codes 5 to 8 the upright picture is 32
    // wide and 64 high.
    ASSERT_EQ(decoded->size(), expected.size());
    // Samples sit in the middle of 8 by 8 blocks. The borders between quadrants fall on multiples
    // of 8, so no sample lies on one, where compression blurs the levels.
    for (int y = 4; y < expected.height(); y += 8)
        for (int x = 4; x < expected.width(); x += 8)
            EXPECT_NEAR(qGray(decoded->pixel(x, y)), qGray(expected.pixel(x, y)), 24) << "at " << x << "," << y;
}

// The end of the range is not included, so this runs the codes 1 to 8.
INSTANTIATE_TEST_SUITE_P(EightTurns, HeifContainerTurn, testing::Range(1, 9));

// A RAF is a header pointing at an embedded JPEG that carries the EXIF and maker note.
TEST(ExifReaderFile, readsTheEmbeddedJpegOfARaf)
{
    const QByteArray jpeg = jpegBytes(32, 24, fujifilmExif());
    QByteArray raf("FUJIFILMCCD-RAW 0201FF129502X-T5");
    // Fills the header with zeros up to byte 84, where the position and length of the embedded
    // JPEG are stored.
    raf.append(84 - raf.size(), '\0');
    // Writes the highest byte first, as this header needs on any machine: 160 becomes 00 00 00 a0.
    auto be32 = [&raf](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            raf.append(char((v >> shift) & 0xff));
    };
    // The position has to match the padding below. The two numbers end at byte 92, and 68 zeros
    // bring the file to byte 160, where the JPEG starts.
    be32(160);
    be32(static_cast<quint32>(jpeg.size()));
    raf.append(160 - raf.size(), '\0');
    raf.append(jpeg);

    TempCard card;
    const std::optional<ImageMetadata> m = ExifReader().metadata(card.write("DSCF0001.RAF", raf));
    ASSERT_TRUE(m);
    // Date, orientation, ISO and film settings can come from nowhere but the embedded JPEG, since
    // the header around it holds none of them.
    EXPECT_EQ(m->captureDate, utc(2024, 5, 1, 14, 3, 59));
    EXPECT_EQ(m->orientation, 6);
    EXPECT_EQ(m->iso, 640);
    EXPECT_EQ(m->fuji, fujifilmTexts());
    // No raw data, so LibRaw gives no decode size; the preview's size is not the RAW's.
    EXPECT_FALSE(m->pixelWidth);
}

// The texts of the sample card's Fujifilm settings table, entry by entry.
FujiSettings sampleCardFujiTexts(int index)
{
    FujiSettings f;
    // A field not set in a branch is expected to be absent, such as the white balance shift in
    // entry 1. A changed sample table needs the same change here.
    switch (index) {
    case 0:
        f.filmSimulation = "Classic Chrome";
        f.dynamicRange = "DR200";
        f.whiteBalanceShift = "R+1 B-2";
        f.highlightTone = "-0.50";
        f.shadowTone = "+1";
        f.grain = "Weak/Small";
        f.colorChrome = "Weak";
        break;
    case 1:
        f.filmSimulation = "Acros+R";
        f.dynamicRange = "DR Auto";
        f.highlightTone = "+1.50";
        f.shadowTone = "+2";
        f.grain = "Strong/Large";
        break;
    case 2:
        f.filmSimulation = "Classic Negative";
        f.dynamicRange = "DR400";
        f.whiteBalanceShift = "R-1 B+3";
        f.shadowTone = "-1";
        f.colorChrome = "Strong";
        f.colorChromeBlue = "Strong";
        break;
    case 3:
        f.filmSimulation = "Eterna";
        f.dynamicRange = "DR100";
        f.whiteBalanceShift = "R+2 B-1";
        f.highlightTone = "+1";
        f.grain = "Weak/Large";
        f.colorChrome = "Weak";
        f.colorChromeBlue = "Weak";
        break;
    case 4:
        f.filmSimulation = "Velvia";
        f.dynamicRange = "DR200";
        f.whiteBalanceShift = "R0 B+1";
        f.shadowTone = "+0.50";
        f.colorChromeBlue = "Weak";
        break;
    }
    return f;
}

std::optional<FujiSettings> expectedFuji(const std::optional<SampleFujiNote>& note)
{
    // No note in the file means no settings in the result, which is not the same as settings with
    // empty fields.
    if (!note)
        return std::nullopt;
    // The manifest holds the raw note and not its place in the table, so the place is found by
    // comparison. The limit of 5 has to follow the number of branches above.
    for (int i = 0; i < 5; ++i)
        if (SampleCard::fujiSettings(i) == *note)
            return sampleCardFujiTexts(i);
    // Failing here matters: a silent empty result would agree with a reader that also gives
    // nothing for the unknown note.
    ADD_FAILURE() << "a Fujifilm note outside the sample card's table";
    return std::nullopt;
}

// Every still of a sample card (JPEG, HEIF, TIFF, DNG, damaged files) against what its manifest
// says the file records.
TEST(ExifReaderFile, readsEveryStillOfASampleCard)
{
    TempCard card;
    QString error;
    QList<SampleFile> files;
    SampleCardOptions options;
    // Enough shots to pass the minimum checked at the end, at a tiny picture size that keeps
    // writing and reading quick.
    options.shots = 24;
    options.megapixels = 0.05;
    ASSERT_TRUE(SampleCard::write(card.root(), options, &error, &files)) << qPrintable(error);

    int stills = 0;
    for (const SampleFile& file : files) {
        const QString path = card.path(file.path);
        const std::optional<ImageMetadata> m = ExifReader().metadata(path);
        // Sidecars, companions and garbage must give no metadata at all, not merely an empty
        // record.
        if (file.kind == SampleFile::Kind::Sidecar || file.kind == SampleFile::Kind::Companion
            || file.damage == SampleFile::Damage::Garbage) {
            EXPECT_FALSE(m) << qPrintable(file.path);
            continue;
        }
        // Without recorded EXIF there is nothing to compare the result with.
        if (!file.exif)
            continue;
        // Counted before the assertions, so the total says how many files reached the comparison.
        ++stills;
        ASSERT_TRUE(m) << qPrintable(file.path);
        const SampleExif& exif = *file.exif;
        SCOPED_TRACE(file.path.toStdString());
        // The size comes from the manifest's picture size and not from its EXIF record.
        EXPECT_EQ(m->pixelWidth, file.pixelSize.width());
        EXPECT_EQ(m->pixelHeight, file.pixelSize.height());
        EXPECT_EQ(m->orientation, exif.orientation);
        ASSERT_TRUE(exif.captureDate);
        // The date and time digits are labelled anew as UTC. Converting the moment instead would
        // shift them by the local offset.
        EXPECT_EQ(m->captureDate, QDateTime(exif.captureDate->date(), exif.captureDate->time(), Qt::UTC));
        // Both values have to exist before they are dereferenced below.
        ASSERT_TRUE(m->aperture && exif.fNumber);
        EXPECT_DOUBLE_EQ(*m->aperture, *exif.fNumber);
        ASSERT_TRUE(m->exposureTime && exif.exposureTime);
        EXPECT_DOUBLE_EQ(*m->exposureTime, *exif.exposureTime);
        EXPECT_EQ(m->iso, exif.iso);
        EXPECT_EQ(m->lensModel, exif.lensModel);
        EXPECT_EQ(m->subjectArea, exif.subjectCentre ? std::optional<QPointF>(*exif.subjectCentre) : std::nullopt);
        // The maker note is read from JPEGs and HEIFs; a DNG paired with a JPEG has none of its own.
        EXPECT_EQ(m->fuji, expectedFuji(exif.fuji));
    }
    // The loop skips files, so without this floor it could pass after comparing hardly any.
    EXPECT_GE(stills, 20);
}

// ---- videos ---------------------------------------------------------------------------------------

TEST(ExifReaderVideo, datesAClipByTheFileSystemBirthTime)
{
    TempCard card;
    // Image content under a video name: only the capture date is set, whatever the bytes hold.
    const QString upper = card.write("CLIP0001.MOV", jpegBytes(16, 16, fujifilmExif()));
    const QString lower = card.write("clip0002.mp4", "not really a movie");

    for (const QString& path : {upper, lower}) {
        // Not each file system records a birth time. If it gives none, the clip must have no date
        // either, so the test holds in both situations.
        const QDateTime birth = QFileInfo(path).birthTime();
        std::optional<ImageMetadata> m = ExifReader().metadata(path);
        ASSERT_TRUE(m) << qPrintable(path);
        EXPECT_EQ(m->captureDate.has_value(), birth.isValid());
        if (birth.isValid()) {
            // One millisecond of slack allows for the two readings of the same time being rounded
            // differently.
            EXPECT_LE(std::abs(m->captureDate->msecsTo(birth)), 1) << qPrintable(path);
        }
        // With the date removed the record must equal an empty one. For the first clip this shows
        // that the size, lens and film settings of its JPEG content were not picked up.
        m->captureDate.reset();
        EXPECT_EQ(*m, ImageMetadata{}) << "only the capture date is set for " << qPrintable(path);
    }
}

TEST(ExifReaderVideo, readsTheContainerCreationTime)
{
    TempCard card;
    for (const char* name : {"C0001.MOV", "C0002.MP4"}) {
        // A tiny clip of a fifth of a second is enough, because the creation time is in the
        // container and not in the frames.
        SampleEncoders::VideoOptions options;
        options.width = 64;
        options.height = 32;
        options.seconds = 0.2;
        options.creationTime = utc(2024, 5, 1, 14, 3, 59);
        const QString path = card.path(name);
        ASSERT_TRUE(SampleEncoders::writeVideo(path, options));
        // Asks VideoCreationDate directly, so the result cannot come from the file system's birth
        // time.
        EXPECT_EQ(VideoCreationDate::containerCreationTime(path), utc(2024, 5, 1, 14, 3, 59)) << name;
    }
    // No creation time is set here, and the answer must be none instead of some default date. The
    // same holds for bytes that are no container at all.
    SampleEncoders::VideoOptions undated;
    undated.width = 64;
    undated.height = 32;
    undated.seconds = 0.2;
    const QString path = card.path("C0003.MP4");
    ASSERT_TRUE(SampleEncoders::writeVideo(path, undated));
    EXPECT_FALSE(VideoCreationDate::containerCreationTime(path));
    EXPECT_FALSE(VideoCreationDate::containerCreationTime(card.write("broken.MOV", "xxxx")));
}

TEST(ExifReaderVideo, missingClipHasNoDate)
{
    TempCard card;
    const std::optional<ImageMetadata> m = ExifReader().metadata(card.path("gone.MP4"));
    // A missing clip gives an empty record, whereas a missing JPEG, tested further up, gives no
    // record. A caller therefore cannot tell from the result alone that a clip is gone.
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, ImageMetadata{});
}

// ---- real camera files ----------------------------------------------------------------------------

QString cameraFile(const char* name) { return QStringLiteral(KESTREL_SHARED_DIR "/fixtures/cameras/") + name; }

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and inside a helper
// it would leave just the helper. One file stands for the whole folder. The expansion is an open
// if statement that the caller's semicolon closes, so no else may follow it.
#define REQUIRE_CAMERA_FILES()                                                                            \
    if (!QFileInfo(cameraFile("FujiFilm.raf")).isFile())                                                 \
    GTEST_SKIP() << "real camera files not found in " KESTREL_SHARED_DIR "/fixtures/cameras"

TEST(ExifReaderCameraFiles, readCanonJpeg)
{
    REQUIRE_CAMERA_FILES();
    ImageMetadata expected;
    expected.pixelWidth = 8; // the stripped file's own frame; its EXIF still says 160 × 120
    expected.pixelHeight = 8;
    expected.orientation = 1;
    expected.aperture = 14;
    expected.exposureTime = 4;
    expected.iso = 100;
    expected.captureDate = utc(2003, 12, 4, 6, 46, 52);
    const std::optional<ImageMetadata> m = ExifReader().metadata(cameraFile("Canon.jpg"));
    EXPECT_EQ(m, expected);
    // Exposures of a second or more are shown as decimals and not as a fraction.
    EXPECT_EQ(m->shutterString(), "4.0s");
}

TEST(ExifReaderCameraFiles, readOldFujifilmJpegWithoutFilmSettings)
{
    REQUIRE_CAMERA_FILES();
    // The exposure time and the Fujifilm settings are left unset and must be absent. The make
    // alone does not create a settings record; the note has to hold film settings.
    ImageMetadata expected;
    expected.pixelWidth = 8;
    expected.pixelHeight = 8;
    expected.orientation = 1;
    expected.aperture = 3.5;
    expected.iso = 100;
    expected.captureDate = utc(2001, 5, 19, 18, 36, 41);
    EXPECT_EQ(ExifReader().metadata(cameraFile("FujiFilm.jpg")), expected);
}

TEST(ExifReaderCameraFiles, readFujifilmRaf)
{
    REQUIRE_CAMERA_FILES();
    ImageMetadata expected;
    // The S5Pro's SuperCCD image as LibRaw's full decode turns it upright (raw-identify: output size).
    expected.pixelWidth = 3030;
    expected.pixelHeight = 2036;
    expected.orientation = 1;
    expected.aperture = 8;
    expected.exposureTime = 0.004;
    expected.iso = 100;
    expected.captureDate = utc(2007, 5, 22, 13, 58, 30);
    FujiSettings fuji;
    fuji.filmSimulation = "Provia"; // FilmMode 0, Saturation 0
    fuji.dynamicRange = "DR Auto";  // DynamicRangeSetting 0; WhiteBalanceFineTune is 0 0
    // Here the settings record exists although its stored values are zero: a zero that is present
    // is an answer, unlike a missing tag.
    expected.fuji = fuji;
    EXPECT_EQ(ExifReader().metadata(cameraFile("FujiFilm.raf")), expected);
}

// Exiv2 rejects this stripped CR3, so what is known comes from LibRaw.
TEST(ExifReaderCameraFiles, readCanonCr3ThroughLibRaw)
{
    REQUIRE_CAMERA_FILES();
    // The orientation stays unset and must be absent, in contrast to the JPEG files, for which 1
    // is reported.
    ImageMetadata expected;
    expected.pixelWidth = 6024; // LibRaw's visible area, a little larger than the camera's 6000 × 4000 JPEG
    expected.pixelHeight = 4020;
    expected.aperture = 3.5;
    expected.exposureTime = 0.0125;
    expected.iso = 12800;
    expected.lensModel = "EF-M15-45mm f/3.5-6.3 IS STM";
    expected.captureDate = utc(2018, 2, 21, 12, 8, 56);
    EXPECT_EQ(ExifReader().metadata(cameraFile("CanonRaw.cr3")), expected);
}

// LibRaw hands the capture time over as an instant in the local zone; it must come back as the
// camera's wall-clock time whatever the zone is.
TEST(ExifReaderCameraFiles, libRawCaptureTimeIgnoresTheLocalZone)
{
    REQUIRE_CAMERA_FILES();
    const char* old = std::getenv("TZ");
    // The text is copied because setenv() may change or free what the pointer from getenv() refers
    // to.
    const std::string saved = old ? old : "";
    // The zones lie on both sides of UTC, and two have offsets that are not whole hours. A
    // correction that handles whole hours or one direction alone would fail.
    for (const char* zone : {"America/New_York", "Asia/Kolkata", "Pacific/Chatham"}) {
        setenv("TZ", zone, 1);
        // Makes the C library take up the changed variable before the file is read.
        tzset();
        const std::optional<ImageMetadata> m = ExifReader().metadata(cameraFile("CanonRaw.cr3"));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->captureDate, utc(2018, 2, 21, 12, 8, 56)) << zone;
    }
    // The variable belongs to the whole process, so later tests would run in the last zone without
    // this. An unset variable is not the same as an empty one, hence the two branches.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Where each camera file records its focus, as ExifTool reads it (`exiftool -n -AF* -SubjectArea`),
// turned into stored-picture pixels: AF coordinates count from the AF image's centre, Y upwards on
// EOS bodies, and scale to the picture's size.
TEST(ExifReaderCameraFiles, readsTheFocusAreasEachCameraRecorded)
{
    REQUIRE_CAMERA_FILES();
    using Source = FocusArea::Source;
    struct Case {
        const char* file;
        std::vector<FocusArea> expected;
    };
    // For the Canon record, the centre of the AF image is (1944, 1296). X 311 lies to its right. Y
    // counts upwards, so -277 lies below and is added in a picture that counts downwards: 1296 +
    // 277 = 1573. Scaled to 8 pixels this gives about (4.64, 4.85), with a size of about 0.23 by
    // 0.52. An empty list still requires a record to be read, just one without focus areas.
    const std::vector<Case> cases = {
        // SubjectArea 2015 1511 2217 1330, in the pixels the EXIF names.
        {"Apple.jpg", {{{2015, 1511}, {2217, 1330}, true, Source::SubjectArea}}},
        // SubjectArea 960 960 320 192.
        {"Minolta.jpg", {{{960, 960}, {320, 192}, true, Source::SubjectArea}}},
        // AF image 3888 × 2592 on the stripped 8 × 8 picture; point 13 (AFPointsInFocus 8192, also the
        // only one selected) at X 311, Y -277, 112 × 168.
        {"Canon1DmkIII.jpg",
         {{{(1944 + 311) * 8 / 3888.0, (1296 + 277) * 8 / 2592.0}, {112 * 8 / 3888.0, 168 * 8 / 2592.0}, true,
           Source::MakerNote}}},
        // ExifTool finds an AF record (point 0 in focus), but Exiv2 rejects this stripped CR3 and
        // LibRaw hands over no AF information for it.
        {"CanonRaw.cr3", {}},
        // The Digital Rebel's older AF record (tag 0x0012) never reaches Exiv2's readers; it marks no
        // point in focus anyway (AFPointsInFocus 0).
        {"Canon.jpg", {}},
        // Casio's AFPointPosition has no documented frame of reference; it is not read.
        {"Casio2.jpg", {}},
        {"FujiFilm.raf", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<ImageMetadata> m = ExifReader().metadata(cameraFile(c.file));
        ASSERT_TRUE(m);
        // The counts must agree before the loop indexes both lists.
        ASSERT_EQ(m->focusAreas.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const FocusArea& got = m->focusAreas[i];
            const FocusArea& want = c.expected[i];
            // Scaled positions are floating quotients, so a tiny tolerance is allowed; the flags
            // and the source below are compared exactly.
            EXPECT_NEAR(got.centre.x(), want.centre.x(), 1e-9);
            EXPECT_NEAR(got.centre.y(), want.centre.y(), 1e-9);
            EXPECT_NEAR(got.size.width(), want.size.width(), 1e-9);
            EXPECT_NEAR(got.size.height(), want.size.height(), 1e-9);
            EXPECT_EQ(got.inFocus, want.inFocus);
            EXPECT_EQ(got.source, want.source);
        }
    }
}

// ---- threads ----------------------------------------------------------------------------------------

void addXmp(const QString& path, int rating)
{
    ExifProperties::prepareExiv2();
    // release() takes the image out of whichever smart pointer open() returns, so the line does
    // not depend on that type.
    const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()).release());
    // The existing metadata has to be loaded first. Writing without it would save the empty sets
    // held in memory over the EXIF already in the file.
    image->readMetadata();
    image->xmpData()["Xmp.xmp.Rating"] = rating;
    image->xmpData()["Xmp.dc.creator"] = "Kestrel";
    image->writeMetadata();
}

TEST(ExifReaderThreads, eightReadersAtOnceAgreeWithOne)
{
    TempCard card;
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        // Widths run from 16 to 26, so these files give different records and a result that strays
        // from one file to another is noticed.
        const QString path = card.write(QStringLiteral("DSCF%1.JPG").arg(i), jpegBytes(16 + 2 * i, 16, fujifilmExif()));
        // XMP too: Exiv2's XMP toolkit is the part with shared state.
        addXmp(path, i);
        paths.append(path);
    }
    const QString heif = card.path("DSCF9.HIF");
    ASSERT_TRUE(SampleEncoders::writeHeif(heif, SampleEncoders::photo(32, 16, 1), fujifilmExif()));
    paths.append(heif);
    // A failing read belongs in the mix as well: its empty result must come back the same way
    // under load.
    paths.append(card.write("garbage.JPG", QByteArray(512, '\x01')));
    // Camera files are added where they exist, so the test still runs on the written files without
    // them.
    for (const char* name : {"FujiFilm.raf", "CanonRaw.cr3", "Canon.jpg"})
        if (QFileInfo(cameraFile(name)).isFile())
            paths.append(cameraFile(name));

    // One reader serves all eight threads, so metadata() must not keep unguarded state between
    // calls.
    const ExifReader reader;
    // These answers are gathered before any thread starts and serve as the reference.
    std::vector<std::optional<ImageMetadata>> expected;
    for (const QString& path : paths)
        expected.push_back(reader.metadata(path));

    // One list per thread, created up front. Each thread appends to its own, so no lock is needed,
    // and the outer list never grows while threads hold references into it.
    std::vector<std::vector<std::optional<ImageMetadata>>> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&] {
            // Five rounds over the same files keep the threads overlapping for longer and let each
            // file meet different neighbours.
            for (int round = 0; round < 5; ++round)
                for (const QString& path : paths)
                    result.push_back(reader.metadata(path));
        });
    // The results may be read only after the threads have ended, and a thread object destroyed
    // without a join would end the program.
    for (std::thread& t : threads)
        t.join();
    // Each list holds five rounds in path order, so the remainder leads back to the file: with 8
    // paths, result 10 belongs to path 2.
    for (const auto& result : results)
        for (size_t i = 0; i < result.size(); ++i)
            EXPECT_EQ(result[i], expected[i % paths.size()]) << qPrintable(paths[static_cast<qsizetype>(i % paths.size())]);
}

}
