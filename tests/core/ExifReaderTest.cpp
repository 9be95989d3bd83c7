/*
 * Checks the metadata a reader gives for property dictionaries, for image and video files the
 * tests write themselves, and for real camera files where those are present. Many expectations are
 * a whole ImageMetadata, filled from an empty one and compared with ==, so a field that should be
 * absent but is set fails as surely as a wrong value. One set of Fujifilm tags goes into JPEG,
 * HEIF and RAF files, and the same values have to come back from each container. The last test
 * compares the results of several threads with those of a single pass made beforehand.
 */
#include "ExifReader.h"
#include "ExifFixture.h"
#include "QtPrinters.h"
#include "TempCard.h"
#include "VideoCreationDate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantList>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>

// Prints one field as name=value and a space, such as "f=2.8 ", or "f=-" when it is absent. Text
// is quoted, so an empty string looks different from a missing one. The branches are chosen at
// compile time, so each type is compiled only with the output that suits it.
template <typename T>
static void printField(std::ostream* os, const char* name, const std::optional<T>& v)
{
    *os << name << '=';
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

// Googletest finds PrintTo through the namespace of the argument's type, which is why this stands
// outside the unnamed namespace. A failed comparison then shows the fields instead of raw bytes.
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
    printField(os, "orientation", m.orientation);
    // The braces appear even if no setting inside has a value, so settings that are present but
    // empty can be told from none at all.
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

// EXIF times name no zone. The camera's wall-clock digits are expected as if they were UTC, which
// keeps the results the same on every machine.
QDateTime utc(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC); }

// ---- the property dictionary --------------------------------------------------------------------

TEST(MetadataFromProperties, readsEveryField)
{
    // Mixes the kinds of value a dictionary can hold: the whole number 4000.0 serves as an
    // integer, and the ISO value comes from a list. 0x600 is 1536, the film mode that the tags
    // further down also use for Classic Chrome.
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
    // The first two of the four numbers are the point; the width and height after them are
    // dropped.
    expected.subjectArea = QPointF(3000, 2000);
    expected.captureDate = utc(2024, 5, 1, 14, 3, 59);
    // The maker dictionary alone makes the settings present, and those it does not mention stay
    // empty.
    expected.fuji = FujiSettings{};
    expected.fuji->filmSimulation = "Classic Chrome";
    EXPECT_EQ(ExifReader::metadataFromProperties(properties), expected);
}

TEST(MetadataFromProperties, readsTopLevelWithoutAnExifDictionary)
{
    // No dictionary, a list in its place and a text in its place must all give the same result:
    // the top-level fields are still read.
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
    // Also serves as the test's name, so it must be unique and hold only characters googletest
    // accepts there, such as letters and digits.
    const char* name;
    const char* key;
    QVariant value;
    // An empty ImageMetadata here means that the value is refused and leaves no trace in any
    // field.
    ImageMetadata expected;
};

// Names the case in googletest's output, where the other members would only add noise.
void PrintTo(const ExifCase& c, std::ostream* os) { *os << c.name; }

// Gives metadata with a single field set. The field is passed as a pointer to member, so one
// function serves them all: with(&M::iso, 200) is an empty ImageMetadata whose iso is 200.
ImageMetadata with(auto ImageMetadata::*field, auto value)
{
    ImageMetadata m;
    m.*field = value;
    return m;
}

class MetadataFromExif : public testing::TestWithParam<ExifCase> {};

TEST_P(MetadataFromExif, convertsOneKey)
{
    const ExifCase& c = GetParam();
    // The dictionary holds nothing else, so whatever appears in the result comes from this one
    // key.
    const QVariantMap properties{{"{Exif}", QVariantMap{{c.key, c.value}}}};
    EXPECT_EQ(ExifReader::metadataFromProperties(properties), c.expected);
}

using M = ImageMetadata;
// A subject area needs a list of at least two whole numbers: 10, 20, 30 gives the point (10, 20),
// while 10 alone or 10.5, 20 gives nothing. ISO has to be a list too, and one bad element spoils
// it: 200, "x" is refused although its first value is good. Dates must match the EXIF form from
// end to end and exist in the calendar, so 30 February is dropped. An integer will do for the
// aperture, but text is not turned into a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetadataFromExif,
    testing::Values(
        ExifCase{"subjectAreaRectangle", "SubjectArea", QVariantList{10, 20, 30, 40}, with(&M::subjectArea, QPointF(10, 20))},
        ExifCase{"subjectAreaCircle", "SubjectArea", QVariantList{10, 20, 30}, with(&M::subjectArea, QPointF(10, 20))},
        ExifCase{"subjectAreaPoint", "SubjectArea", QVariantList{10, 20}, with(&M::subjectArea, QPointF(10, 20))},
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

TEST(MetadataFromProperties, takesOnlyWholeNumbersForIntegerFields)
{
    // A fraction, a text and a list, one for each field. None is rounded or converted, whereas the
    // 4000.0 in readsEveryField passes because it is whole.
    const ImageMetadata m = ExifReader::metadataFromProperties(
        {{"PixelWidth", 8.5}, {"PixelHeight", "8"}, {"Orientation", QVariantList{1}}});
    EXPECT_EQ(m, ImageMetadata{});
}

// ---- files written here with Exiv2 --------------------------------------------------------------

std::vector<ExifFixture::Tag> fujifilmTags()
{
    // Each entry is an Exiv2 key, a type name and the value as text. Several tests expect the
    // results of these values, so a change here has to be carried over to all of them; 28/10
    // becomes aperture 2.8 and 1/250 an exposure of 0.004 s.
    return {{"Exif.Image.Make", "Ascii", "FUJIFILM"},
            {"Exif.Image.Model", "Ascii", "X-T5"},
            {"Exif.Image.Orientation", "Short", "6"},
            {"Exif.Photo.FNumber", "Rational", "28/10"},
            {"Exif.Photo.ExposureTime", "Rational", "1/250"},
            {"Exif.Photo.ISOSpeedRatings", "Short", "640"},
            {"Exif.Photo.LensModel", "Ascii", "XF23mmF1.4 R LM WR"},
            {"Exif.Photo.SubjectArea", "Short", "40 30 10 8"},
            {"Exif.Photo.DateTimeOriginal", "Ascii", "2024:05:01 14:03:59"},
            {"Exif.Fujifilm.Version", "Undefined", "48 49 51 48"},
            {"Exif.Fujifilm.0x1003", "Short", "769"},          // Saturation: Monochrome+R
            {"Exif.Fujifilm.0x100a", "SLong", "20 -40"},       // WhiteBalanceFineTune
            {"Exif.Fujifilm.0x1040", "SLong", "-24"},          // ShadowTone
            {"Exif.Fujifilm.0x1041", "SLong", "16"},           // HighlightTone
            {"Exif.Fujifilm.0x1047", "Long", "64"},            // GrainEffectRoughness
            {"Exif.Fujifilm.0x104c", "Long", "16"},            // GrainEffectSize
            {"Exif.Fujifilm.0x1048", "Long", "32"},            // ColorChromeEffect
            {"Exif.Fujifilm.0x104e", "Long", "64"},            // ColorChromeFXBlue
            {"Exif.Fujifilm.0x1401", "Short", "1536"},         // FilmMode: Classic Chrome
            {"Exif.Fujifilm.0x1402", "Short", "1"},            // DynamicRangeSetting
            {"Exif.Fujifilm.0x1403", "Short", "400"}};         // DevelopmentDynamicRange
}

TEST(ExifReaderFile, readsAFujifilmJpegWrittenWithExiv2)
{
    TempCard card;
    const QString path = card.path("DSCF0001.JPG");
    // The image has to exist before the next call can put tags into it.
    ExifFixture::writeJpeg(path, 96, 64);
    ExifFixture::writeExif(path, fujifilmTags());

    ImageMetadata expected;
    expected.pixelWidth = 96;
    expected.pixelHeight = 64;
    // An orientation of 6 does not swap the sides: width and height stay 96 and 64, as stored.
    expected.orientation = 6;
    expected.aperture = 2.8;
    expected.exposureTime = 0.004;
    expected.iso = 640;
    expected.lensModel = "XF23mmF1.4 R LM WR";
    expected.subjectArea = QPointF(40, 30);
    expected.captureDate = utc(2024, 5, 1, 14, 3, 59);
    FujiSettings fuji;
    // Saturation 769 wins over the film mode: the tags also hold 1536, which by itself would read
    // Classic Chrome.
    fuji.filmSimulation = "Monochrome+R";
    // The number comes from the development range of 400, with the range setting at 1. A setting
    // of 0 reads "DR Auto" instead, as in the real RAF below.
    fuji.dynamicRange = "DR400";
    // The stored numbers are twentieths of a step: 20 becomes +1 and -40 becomes -2.
    fuji.whiteBalanceShift = "R+1 B-2";
    // Tones are stored in sixteenths with the sign reversed: 16 becomes -1 and -24 becomes +1.50.
    // A whole step is written without decimals, a fraction with two.
    fuji.highlightTone = "-1";
    fuji.shadowTone = "+1.50";
    // Joins two tags, roughness 64 for Strong and size 16 for Small.
    fuji.grain = "Strong/Small";
    // The two colour effects share one scale, on which 32 is Weak and 64 is Strong.
    fuji.colorChrome = "Weak";
    fuji.colorChromeBlue = "Strong";
    expected.fuji = fuji;
    EXPECT_EQ(ExifReader().metadata(path), expected);
}

TEST(ExifReaderFile, leavesFujiAbsentForOtherMakes)
{
    TempCard card;
    const QString path = card.path("IMG_0001.JPG");
    ExifFixture::writeJpeg(path, 32, 16);
    ExifFixture::writeExif(path, {{"Exif.Image.Make", "Ascii", "Canon"},
                                  {"Exif.Photo.ExposureTime", "Rational", "1/8000"},
                                  {"Exif.Photo.ISOSpeedRatings", "Short", "100 100"}});
    const std::optional<ImageMetadata> m = ExifReader().metadata(path);
    ASSERT_TRUE(m);
    // Comparing exactly is sound here, because 1 divided by 8000 rounds to the same double as the
    // literal.
    EXPECT_EQ(m->exposureTime, 0.000125);
    // The tag holds the value twice, and one of them is taken.
    EXPECT_EQ(m->iso, 100);
    EXPECT_EQ(m->shutterString(), "1/8000s");
    EXPECT_FALSE(m->fuji);
}

TEST(ExifReaderFile, readsSizeOfAJpegWithoutExif)
{
    TempCard card;
    const QString path = card.path("plain.jpg");
    ExifFixture::writeJpeg(path, 40, 24);
    ImageMetadata expected;
    expected.pixelWidth = 40;
    expected.pixelHeight = 24;
    // A file that names no orientation is taken as upright. The property dictionary has no such
    // default: there a missing orientation stays absent.
    expected.orientation = 1;
    EXPECT_EQ(ExifReader().metadata(path), expected);
}

TEST(ExifReaderFile, givesNothingForUnreadableFiles)
{
    TempCard card;
    QFile jpeg(card.path("whole.jpg"));
    ExifFixture::writeJpeg(jpeg.fileName(), 32, 32);
    // The tags go in before the file is read, so the 40 bytes kept below are the start of a JPEG
    // that would otherwise be readable.
    ExifFixture::writeExif(jpeg.fileName(), fujifilmTags());
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    const QByteArray whole = jpeg.readAll();

    // Covers several ways to fail: no content, noise, a file cut short, a correct signature with
    // nonsense after it, plain text and no file. Each must give no metadata at all rather than an
    // empty one.
    const QStringList paths{card.write("empty.JPG", ""),
                            card.write("garbage.JPG", QByteArray(4096, '\x5a')),
                            card.write("header-only.JPG", whole.left(40)),
                            card.write("garbage.RAF", QByteArray("FUJIFILMCCD-RAW ") + QByteArray(200, '\xff')),
                            card.write("garbage.X3F", QByteArray("FOVb") + QByteArray(500, '\x01')),
                            card.write("notes.txt", "not an image"),
                            card.path("missing.JPG")};
    for (const QString& path : paths)
        EXPECT_FALSE(ExifReader().metadata(path)) << qPrintable(path);
}

// A 4 × 3 grey uncompressed TIFF, for content that does not match its name.
QByteArray tinyTiff()
{
    // The length is passed because the header contains zero bytes, at which a plain C string would
    // end. The directory follows directly, at offset 8.
    QByteArray t("II*\0\x08\0\0\0", 8);
    // Writes the low byte first, and u32 likewise the low half first, to match the little-endian
    // header.
    auto u16 = [&t](int v) { t.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) { u16(int(v & 0xffff)); u16(int(v >> 16)); };
    const int entries = 8;
    // The pixels come after the header, the entry count, eight entries of 12 bytes and the link to
    // a next directory: 8 + 2 + 96 + 4 = 110. Adding an entry below without raising the count
    // would make this offset wrong.
    const quint32 pixels = 8 + 2 + entries * 12 + 4;
    u16(entries);
    // TIFF wants the entries in ascending order of tag. The last value, 12, is the size of the
    // pixel data: 4 by 3 at one byte each.
    for (auto [tag, value] : {std::pair{256, 4u}, {257, 3u}, {258, 8u}, {259, 1u}, {262, 1u}, {273, pixels}, {278, 3u}, {279, 12u}}) {
        u16(tag);
        // The strip's offset and byte count are of type 4, 32 bits, and the rest of type 3, 16
        // bits. Writing 32 bits for both works because a short value sits in the first two bytes
        // of the field when the low byte comes first.
        u16(tag == 273 || tag == 279 ? 4 : 3);
        u32(1);
        u32(value);
    }
    // A zero link says that no further directory follows.
    u32(0);
    t.append(12, char(0x80));
    return t;
}

TEST(ExifReaderFile, identifiesFilesByContentNotName)
{
    TempCard card;
    // Both files carry the other format's extension, so a reader that trusted the name would
    // choose the wrong parser for each.
    const QString tiffAsJpeg = card.write("tiff.JPG", tinyTiff());
    ExifFixture::writeExif(tiffAsJpeg, {{"Exif.Image.Orientation", "Short", "3"}});
    const QString jpegAsTiff = card.path("jpeg.TIF");
    ExifFixture::writeJpeg(jpegAsTiff, 24, 8);

    const std::optional<ImageMetadata> tiff = ExifReader().metadata(tiffAsJpeg);
    ASSERT_TRUE(tiff);
    EXPECT_EQ(tiff->pixelWidth, 4);
    EXPECT_EQ(tiff->pixelHeight, 3);
    EXPECT_EQ(tiff->orientation, 3);
    const std::optional<ImageMetadata> jpeg = ExifReader().metadata(jpegAsTiff);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->pixelWidth, 24);
    EXPECT_EQ(jpeg->pixelHeight, 8);
}

// libheif pads the coded image to whole coding blocks and stores it as a grid; the size that counts
// is the primary image's, and Exiv2 0.27 alone finds neither it nor the EXIF item.
TEST(ExifReaderFile, readsAHeifWrittenWithLibheif)
{
    TempCard card;
    const QString path = card.path("DSCF0002.HIF");
    ExifFixture::writeHeif(path, 72, 40, fujifilmTags());
    const std::optional<ImageMetadata> m = ExifReader().metadata(path);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->pixelWidth, 72);
    EXPECT_EQ(m->pixelHeight, 40);
    EXPECT_EQ(m->orientation, 6);
    EXPECT_EQ(m->aperture, 2.8);
    EXPECT_EQ(m->captureDate, utc(2024, 5, 1, 14, 3, 59));
    EXPECT_EQ(m->subjectArea, QPointF(40, 30));
    ASSERT_TRUE(m->fuji);
    EXPECT_EQ(m->fuji->dynamicRange, "DR400");

    // Without EXIF: size, and the upright default.
    const QString bare = card.path("bare.heic");
    // An empty tag list makes a file without EXIF.
    ExifFixture::writeHeif(bare, 16, 16, {});
    ImageMetadata expected;
    expected.pixelWidth = 16;
    expected.pixelHeight = 16;
    expected.orientation = 1;
    EXPECT_EQ(ExifReader().metadata(bare), expected);
}

// A RAF is a header pointing at an embedded JPEG that carries the EXIF and maker note.
TEST(ExifReaderFile, readsTheEmbeddedJpegOfARaf)
{
    TempCard card;
    const QString jpegPath = card.path("preview.jpg");
    ExifFixture::writeJpeg(jpegPath, 32, 24);
    ExifFixture::writeExif(jpegPath, fujifilmTags());
    QFile jpegFile(jpegPath);
    ASSERT_TRUE(jpegFile.open(QIODevice::ReadOnly));
    const QByteArray jpeg = jpegFile.readAll();

    // These are 32 characters; the zeros after them bring the header to byte 84, where the
    // position and length of the JPEG are stored.
    QByteArray raf("FUJIFILMCCD-RAW 0201FF129502X-T5");
    raf.append(84 - raf.size(), '\0');
    // Writes the high byte first, the opposite of the TIFF above: 160 comes out as 0, 0, 0, 160.
    auto be32 = [&raf](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            raf.append(char((v >> shift) & 0xff));
    };
    // The position of the JPEG. It has to agree with the padding below, which fills the 92 bytes
    // written by then up to 160.
    be32(160);
    be32(static_cast<quint32>(jpeg.size()));
    raf.append(160 - raf.size(), '\0');
    raf.append(jpeg);

    const std::optional<ImageMetadata> m = ExifReader().metadata(card.write("DSCF0001.RAF", raf));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->captureDate, utc(2024, 5, 1, 14, 3, 59));
    EXPECT_EQ(m->orientation, 6);
    EXPECT_EQ(m->iso, 640);
    ASSERT_TRUE(m->fuji);
    EXPECT_EQ(m->fuji->filmSimulation, "Monochrome+R");
    EXPECT_EQ(m->fuji->grain, "Strong/Small");
    // No raw data, so LibRaw gives no decode size; the preview's size is not the RAW's.
    EXPECT_FALSE(m->pixelWidth);
}

// ---- videos ---------------------------------------------------------------------------------------

TEST(ExifReaderVideo, datesAClipByTheFileSystemBirthTime)
{
    TempCard card;
    // Image content under a video name: only the capture date is set, whatever the bytes hold.
    const QString upper = card.path("CLIP0001.MOV");
    ExifFixture::writeJpeg(upper, 16, 16);
    ExifFixture::writeExif(upper, fujifilmTags());
    const QString lower = card.write("clip0002.mp4", "not really a movie");

    for (const QString& path : {upper, lower}) {
        // Not every file system records a birth time. Where it is missing, the clip is expected to
        // have no date either.
        const QDateTime birth = QFileInfo(path).birthTime();
        std::optional<ImageMetadata> m = ExifReader().metadata(path);
        ASSERT_TRUE(m) << qPrintable(path);
        EXPECT_EQ(m->captureDate.has_value(), birth.isValid());
        if (birth.isValid()) {
            // Accepts a difference of one millisecond in either direction.
            EXPECT_LE(std::abs(m->captureDate->msecsTo(birth)), 1) << qPrintable(path);
        }
        // With the date checked, clearing it lets the rest be compared with an empty
        // ImageMetadata, which shows that the Fujifilm tags in the first clip were not read.
        m->captureDate.reset();
        EXPECT_EQ(*m, ImageMetadata{}) << "only the capture date is set for " << qPrintable(path);
    }
}

TEST(ExifReaderVideo, readsTheContainerCreationTime)
{
    TempCard card;
    const QString path = card.path("C0001.MOV");
    ExifFixture::writeMovie(path, "2024-05-01T14:03:59.000000Z");
    // Asks for the container's own time directly, without going through ExifReader, so the birth
    // time cannot stand in for it.
    EXPECT_EQ(VideoCreationDate::containerCreationTime(path), utc(2024, 5, 1, 14, 3, 59));
    EXPECT_FALSE(VideoCreationDate::containerCreationTime(card.write("broken.MOV", "xxxx")));
}

TEST(ExifReaderVideo, missingClipHasNoDate)
{
    TempCard card;
    const std::optional<ImageMetadata> m = ExifReader().metadata(card.path("gone.MP4"));
    // Unlike a missing image, which gives nothing, a missing clip gives metadata with every field
    // empty.
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, ImageMetadata{});
}

// ---- real camera files ----------------------------------------------------------------------------

QString cameraFile(const char* name) { return QStringLiteral(KESTREL_SHARED_DIR "/fixtures/cameras/") + name; }

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would carry on. One file is looked for on behalf of the
// whole folder.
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
    EXPECT_EQ(m->shutterString(), "4.0s");
}

TEST(ExifReaderCameraFiles, readOldFujifilmJpegWithoutFilmSettings)
{
    REQUIRE_CAMERA_FILES();
    ImageMetadata expected;
    expected.pixelWidth = 8;
    expected.pixelHeight = 8;
    expected.orientation = 1;
    expected.aperture = 3.5;
    expected.iso = 100;
    expected.captureDate = utc(2001, 5, 19, 18, 36, 41);
    // Exposure time, lens and Fujifilm settings are not set above, so they must come back absent,
    // although the file is from a Fujifilm camera.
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
    // The tones, grain and colour effects stay absent, and so does the white balance: a shift of
    // zero in both directions gives no text.
    FujiSettings fuji;
    fuji.filmSimulation = "Provia"; // FilmMode 0, Saturation 0
    fuji.dynamicRange = "DR Auto";  // DynamicRangeSetting 0; WhiteBalanceFineTune is 0 0
    expected.fuji = fuji;
    EXPECT_EQ(ExifReader().metadata(cameraFile("FujiFilm.raf")), expected);
}

// Exiv2 rejects this stripped CR3, so what is known comes from LibRaw.
TEST(ExifReaderCameraFiles, readCanonCr3ThroughLibRaw)
{
    REQUIRE_CAMERA_FILES();
    // Orientation is left unset on purpose of the comparison: on this path through LibRaw it must
    // stay absent, without the upright default seen for the JPEG files.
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
    // Copied because the calls to setenv below may invalidate the pointer. After that, old only
    // tells whether the variable was set.
    const std::string saved = old ? old : "";
    // One zone west of UTC and two east of it, the latter with offsets that are not whole hours,
    // so an error in hours or in minutes would show.
    for (const char* zone : {"America/New_York", "Asia/Kolkata", "Pacific/Chatham"}) {
        setenv("TZ", zone, 1);
        // Makes the C library take over the changed variable; without it the conversion could go
        // on using the previous zone.
        tzset();
        const std::optional<ImageMetadata> m = ExifReader().metadata(cameraFile("CanonRaw.cr3"));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->captureDate, utc(2018, 2, 21, 12, 8, 56)) << zone;
    }
    // A variable that was not set is removed again, since having it set, even to nothing, is not
    // the same. Tests that run later in this process depend on the zone being put back.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// ---- threads ----------------------------------------------------------------------------------------

TEST(ExifReaderThreads, eightReadersAtOnceAgreeWithOne)
{
    TempCard card;
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        const QString path = card.path(QStringLiteral("DSCF%1.JPG").arg(i));
        // The widths run from 16 to 21, so a result that ended up with the wrong file would not go
        // unnoticed.
        ExifFixture::writeJpeg(path, 16 + i, 16);
        // XMP too: Exiv2's XMP toolkit is the part with shared state.
        std::vector<ExifFixture::Tag> tags = fujifilmTags();
        tags.push_back({"Xmp.xmp.Rating", "", std::to_string(i)});
        tags.push_back({"Xmp.dc.creator", "", "Kestrel"});
        ExifFixture::writeExif(path, tags);
        paths.append(path);
    }
    // A file that fails is part of the mix, so errors in one thread happen while others are
    // reading. Its expected result is no metadata.
    paths.append(card.write("garbage.JPG", QByteArray(512, '\x01')));
    // The real files join in where they exist; without them the test still runs on the seven
    // written here.
    for (const char* name : {"FujiFilm.raf", "CanonRaw.cr3", "Canon.jpg"})
        if (QFileInfo(cameraFile(name)).isFile())
            paths.append(cameraFile(name));

    // One reader serves all the threads, so its metadata method has to bear being called on the
    // same object at once.
    const ExifReader reader;
    std::vector<std::optional<ImageMetadata>> expected;
    // The reference results are gathered before any thread starts.
    for (const QString& path : paths)
        expected.push_back(reader.metadata(path));

    // One list for each thread, all created up front. The threads append without a lock because
    // none touches another's list, and the outer vector must not grow while they hold references
    // into it.
    std::vector<std::vector<std::optional<ImageMetadata>>> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round)
                for (const QString& path : paths)
                    result.push_back(reader.metadata(path));
        });
    // Every thread must have ended before its list is read below.
    for (std::thread& t : threads)
        t.join();
    // A list holds its five rounds one after another, so the remainder gives the path: with 7
    // paths, result 9 is path 2 in the second round.
    for (const auto& result : results)
        for (size_t i = 0; i < result.size(); ++i)
            EXPECT_EQ(result[i], expected[i % paths.size()]) << qPrintable(paths[static_cast<qsizetype>(i % paths.size())]);
}

}
