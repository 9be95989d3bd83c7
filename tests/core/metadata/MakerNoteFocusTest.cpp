/*
 * Checks the focus areas that MakerNoteFocus::areas reads from Canon and Panasonic maker notes,
 * given the image properties and the picture size. The table feeds it one note at a time, with
 * malformed or foreign notes expected to give an empty list. A last test goes through ExifReader
 * to check how these areas combine with the standard Exif tag.
 */
#include "metadata/MakerNoteFocus.h"

#include "metadata/ExifReader.h"

#include <QVariantList>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Found by argument lookup: FocusArea lives in the global namespace.
static void PrintTo(const FocusArea& a, std::ostream* os)
{
    *os << "(" << a.centre.x() << "," << a.centre.y() << " " << a.size.width() << "x" << a.size.height()
        << (a.inFocus ? " in" : " out") << (a.source == FocusArea::Source::MakerNote ? " note" : " exif") << ")";
}

namespace {

// Leaving out the size gives a default QSizeF, which Qt holds as invalid (-1 by -1), not as 0 by
// 0. That is what a note giving only a point must produce.
FocusArea noteArea(QPointF centre, QSizeF size = {}, bool inFocus = true)
{
    return {centre, size, inFocus, FocusArea::Source::MakerNote};
}

// One AF point in the middle of a 600 × 400 AF image, 60 × 40, in focus.
QVariantList canonRecord()
{
    // The area lies at x 30, y -20 from the centre of the AF image. The mask stores -20 as the
    // unsigned 16-bit value 65516, so the reader has to restore the sign.
    return {0, 2, 1, 1, 600, 400, 600, 400, 60, 40, 30, 0xffff & -20, 1, 1};
}

struct Case {
    std::string name;
    QVariantMap properties;
    QSize picture;
    std::vector<FocusArea> expected;
};

class MakerNoteFocusCases : public testing::TestWithParam<Case> {};

TEST_P(MakerNoteFocusCases, reads)
{
    EXPECT_EQ(MakerNoteFocus::areas(GetParam().properties, GetParam().picture), GetParam().expected);
}

// With a 1200 × 800 picture the scale is 2: x is (300 + 30) * 2 = 660 and y is (200 + 20) * 2 =
// 440. The PowerShot row has scale 1 and counts Y downwards, so its y is 200 - 20 = 180.
const QVariantMap eosNote{{"AFInfo", canonRecord()}, {"Model", "Canon EOS 7D"}};

INSTANTIATE_TEST_SUITE_P(
    Notes, MakerNoteFocusCases,
    testing::Values(
        // AF coordinates scale to the stored picture; an EOS counts Y upwards.
        Case{"canonEos", {{"{MakerCanon}", eosNote}}, {1200, 800}, {noteArea({660, 440}, {120, 80})}},
        Case{"canonPowerShot",
             {{"{MakerCanon}", QVariantMap{{"AFInfo", canonRecord()}, {"Model", "Canon PowerShot G7"}}}},
             {600, 400},
             {noteArea({330, 180}, {60, 40})}},
        Case{"canonRecordNotAList", {{"{MakerCanon}", QVariantMap{{"AFInfo", 3}}}}, {600, 400}, {}},
        Case{"canonWithoutPictureSize", {{"{MakerCanon}", eosNote}}, {}, {}},
        // Panasonic gives the primary AF area's centre as fractions of the frame.
        Case{"panasonic", {{"{MakerPanasonic}", QVariantMap{{"AFPointPosition", QVariantList{0.25, 0.75}}}}},
             {4000, 3000},
             {noteArea({1000, 2250})}},
        Case{"panasonicNone",
             {{"{MakerPanasonic}", QVariantMap{{"AFPointPosition", QVariantList{16777216.0, 16777216.0}}}}},
             {4000, 3000},
             {}},
        Case{"panasonicOneValue", {{"{MakerPanasonic}", QVariantMap{{"AFPointPosition", QVariantList{0.5}}}}},
             {4000, 3000},
             {}},
        Case{"panasonicText", {{"{MakerPanasonic}", QVariantMap{{"AFPointPosition", QVariantList{"a", "b"}}}}},
             {4000, 3000},
             {}},
        Case{"noNote", {{"{MakerFuji}", QVariantMap{{"FilmMode", 0}}}}, {4000, 3000}, {}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The standard tag is trusted first: its area leads, the maker note's follow.
TEST(MakerNoteFocusInMetadata, followsTheSubjectArea)
{
    // The pixel size matches the canonEos row, so the same Canon area is expected.
    const QVariantMap properties{{"PixelWidth", 1200},
                                 {"PixelHeight", 800},
                                 {"{Exif}", QVariantMap{{"SubjectArea", QVariantList{100, 200}}}},
                                 {"{MakerCanon}", eosNote}};
    const ImageMetadata m = ExifReader::metadataFromProperties(properties);
    // Stops the test here on a wrong count, since the next lines index both entries.
    ASSERT_EQ(m.focusAreas.size(), 2u);
    EXPECT_EQ(m.focusAreas[0], (FocusArea{{100, 200}, {}, true, FocusArea::Source::SubjectArea}));
    EXPECT_EQ(m.focusAreas[1], noteArea({660, 440}, {120, 80}));
    EXPECT_EQ(m.primaryFocus(), m.focusAreas[0]);
}

}
