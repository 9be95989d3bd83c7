/*
 * Checks the small value types the media code is built on: the names of the media kinds, which
 * file of a shot stands for it, the extension tables, text comparison and the order in which shots
 * are shown. The text tests come before the shot order because file names and ids are what decide
 * between shots with equal dates. Nothing here touches the disk; paths are plain strings.
 */
#include "media/MediaExtensions.h"
#include "media/MediaItem.h"
#include "media/TextOrder.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Builds a photo with a preview and neither a RAW nor a clip, enough for tests about dates and
// order.
MediaItem photo(const QString& id, const QString& preview, std::optional<QDateTime> date = std::nullopt)
{
    return MediaItem(id, MediaKind::photo, std::nullopt, preview, std::nullopt, date);
}

QDateTime at(int second) { return QDateTime(QDate(2024, 5, 1), QTime(10, 0, second), Qt::UTC); }

}

TEST(MediaKind, RawValuesRoundTripAndRejectOtherSpellings)
{
    EXPECT_EQ(mediaKindFromRawValue("photo"), MediaKind::photo);
    EXPECT_EQ(mediaKindFromRawValue("video"), MediaKind::video);
    EXPECT_EQ(rawValue(MediaKind::video), "video");
    // Matching is exact: another case, a plural or an empty text gives no kind at all.
    for (const char* bad : {"Photo", "VIDEO", "", "photos"})
        EXPECT_EQ(mediaKindFromRawValue(bad), std::nullopt) << bad;
}

TEST(MediaItem, DerivedLocationsFollowPreviewRawVideoPrecedence)
{
    const MediaItem video("A/B.MOV#video", MediaKind::video, std::nullopt, std::nullopt, "/c/A/b.mov");
    EXPECT_EQ(video.displayURL(), "/c/A/b.mov");
    // The file name comes from the path and keeps its case, whatever the id looks like.
    EXPECT_EQ(video.filename(), "b.mov");
    EXPECT_EQ(video.fileURLs(), QStringList{"/c/A/b.mov"});

    const MediaItem pair("A/B", MediaKind::photo, "/c/A/B.CR3", "/c/A/B.JPG", std::nullopt);
    EXPECT_EQ(pair.displayURL(), "/c/A/B.JPG");
    // The RAW is listed first, although the JPEG is the file that is displayed.
    EXPECT_EQ(pair.fileURLs(), (QStringList{"/c/A/B.CR3", "/c/A/B.JPG"}));

    const MediaItem rawOnly("A/B", MediaKind::photo, "/c/A/B.CR3", std::nullopt, std::nullopt);
    EXPECT_EQ(rawOnly.displayURL(), "/c/A/B.CR3");
}

TEST(MediaItem, CopyHasItsOwnCaptureDate)
{
    const MediaItem original = photo("A/B", "/c/A/B.JPG");
    MediaItem copy = original;
    copy.setCaptureDate(at(1));
    EXPECT_FALSE(original.captureDate().has_value());
    EXPECT_NE(copy, original);
}

TEST(MediaItemDeathTest, ItemWithoutFilesStopsTheProgram)
{
    // The constructor runs in a child process, so its abort does not end the test run; the text is
    // matched against what the child writes to its error output.
    EXPECT_DEATH(MediaItem("X", MediaKind::photo, std::nullopt, std::nullopt, std::nullopt), "without any file");
}

TEST(MediaExtensions, MembershipIgnoresCaseAndTablesAreDisjoint)
{
    for (const char* name : {"a.jpg", "a.Jpg", "a.JPG", "a.heic", "a.TIF"})
        EXPECT_TRUE(MediaExtensions::isPreview(MediaExtensions::upperExtension(name))) << name;
    // In "dir.d/file" the dot belongs to the folder, so the file has no extension. None of the
    // three tables may claim these names.
    for (const char* name : {"a.jpe", "a.png", "noext", ".hidden", "dir.d/file"}) {
        const QString e = MediaExtensions::upperExtension(name);
        EXPECT_FALSE(MediaExtensions::isPreview(e) || MediaExtensions::isRaw(e) || MediaExtensions::isVideo(e)) << name;
    }
    EXPECT_TRUE(MediaExtensions::isRaw("3FR"));
    EXPECT_TRUE(MediaExtensions::isVideo("M2TS"));
    EXPECT_FALSE(MediaExtensions::isRaw("JPG"));
}

TEST(TextOrder, ComparesCodePointsAfterNormalisation)
{
    // U+1F600 lies above U+FFFD as a code point, but its UTF-16 surrogates sort below it.
    EXPECT_TRUE(TextOrder::less(QString::fromUtf8("\xEF\xBF\xBD"), QString::fromUcs4(U"\U0001F600")));
    // Precomposed and decomposed é are the same text.
    EXPECT_EQ(TextOrder::compare(QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("e\xCC\x81")), 0);
    // ASCII: digits before upper case before lower case.
    EXPECT_TRUE(TextOrder::less(u"1", u"A"));
    EXPECT_TRUE(TextOrder::less(u"Z", u"a"));
    // Upper-casing can lengthen a text, as ß becomes SS. The literal is split because a hex escape
    // takes in each hex digit that follows, and e is one.
    EXPECT_EQ(TextOrder::upper(QString::fromUtf8("stra\xC3\x9F" "e")), "STRASSE");
}

// Decomposed names (as some file systems hand them over) order as their composed forms: the order
// must be the same whichever form each side comes in, or sorting is not consistent.
TEST(TextOrder, DecomposedNamesOrderAsComposed)
{
    const QString eAcute = QString::fromUtf8("\xC3\xA9");       // é, composed
    const QString eThenAcute = QString::fromUtf8("e\xCC\x81");  // e + U+0301
    const QString aRing = QString::fromUtf8("\xC3\x85");        // Å
    const QString aThenRing = QString::fromUtf8("A\xCC\x8A");   // A + U+030A
    const QString notLess = QString::fromUtf8("\xE2\x89\xAE"); // ≮, composed
    const QString lessThenSlash = QString::fromUtf8("<\xCC\xB8");
    // The first row shows the trap: a bare e (U+0065) sorts before f (U+0066), but the composed é
    // (U+00E9) sorts after it. Comparing the decomposed text unit by unit would give -1 where the
    // composed form gives 1.
    const struct {
        QString a, b;
        int order; // sign of compare(a, b)
    } cases[] = {
        {eThenAcute, "f", 1},
        {eAcute, "f", 1},
        {"f", eThenAcute, -1},
        {"d", eThenAcute, -1},
        {"IMG_" + eThenAcute + ".JPG", "IMG_f.JPG", 1},
        {"IMG_" + eThenAcute + "1.JPG", "IMG_" + eAcute + "2.JPG", -1},
        {"IMG_" + eThenAcute, "IMG_" + eAcute, 0},
        {aThenRing + "B", "B", 1},
        {aThenRing, aRing, 0},
        {lessThenSlash, "=", 1},
        {lessThenSlash, notLess, 0},
        {"ea", "e" + eThenAcute, -1},
        // A mark that composes with nothing leaves the letter as it is.
        {QString::fromUtf8("q\xCC\x81"), "r", -1},
        {"DSCF0001.JPG", "DSCF0002.JPG", -1},
    };
    for (const auto& c : cases) {
        // Just the sign of compare() matters, so any positive or negative result is brought down
        // to 1 or -1.
        const auto sign = [](int v) { return (v > 0) - (v < 0); };
        EXPECT_EQ(sign(TextOrder::compare(c.a, c.b)), c.order) << qPrintable(c.a) << " vs " << qPrintable(c.b);
        // Swapping the sides must turn the sign round. A comparison that breaks this makes
        // std::sort undefined.
        EXPECT_EQ(sign(TextOrder::compare(c.b, c.a)), -c.order) << qPrintable(c.b) << " vs " << qPrintable(c.a);
        // Composing both sides first must not change the order, so mixed forms in one list cannot
        // contradict each other.
        const QString nfcA = c.a.normalized(QString::NormalizationForm_C);
        const QString nfcB = c.b.normalized(QString::NormalizationForm_C);
        EXPECT_EQ(sign(TextOrder::compare(nfcA, nfcB)), c.order) << qPrintable(nfcA) << " vs " << qPrintable(nfcB);
    }
}

TEST(ShotOrder, DateThenFilenameThenId)
{
    // Expected presentation order, shuffled before sorting.
    std::vector<MediaItem> expected{
        photo("100_CAM/A", "/c/100_CAM/A.JPG"),               // undated, name A
        photo("100_CAM/B", "/c/100_CAM/B.JPG"),               // undated, name B
        photo("100_CAM/Z", "/c/100_CAM/Z.JPG", at(1)),
        photo("100_CAM/C", "/c/100_CAM/C.JPG", at(2)),        // same date and name: id decides
        photo("101_CAM/C", "/c/101_CAM/C.JPG", at(2)),
        photo("100_CAM/D", "/c/100_CAM/D.JPG", at(3)),
    };
    std::vector<MediaItem> items{expected[4], expected[2], expected[5], expected[0], expected[3], expected[1]};
    std::vector<MediaItem> bySort = items;
    // std::sort need not keep equal items in place, but the id settles ties between these, so one
    // result is possible. Sorting with shotOrder directly and through sortByShotOrder() must
    // agree.
    std::sort(bySort.begin(), bySort.end(), shotOrder);
    EXPECT_EQ(bySort, expected);
    sortByShotOrder(items);
    EXPECT_EQ(items, expected);
}
