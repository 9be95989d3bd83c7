#include "metadata/CanonAfInfo.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Found by argument lookup: FocusArea lives in the global namespace.
static void PrintTo(const FocusArea& a, std::ostream* os)
{
    *os << "(" << a.centre.x() << "," << a.centre.y() << " " << a.size.width() << "x" << a.size.height()
        << (a.inFocus ? " in" : " out") << ")";
}

namespace {

struct Point {
    int width, height, x, y;
};

// A record of the camera's layout: header, the four arrays, then the in-focus and selected masks.
QList<int> record(int afWidth, int afHeight, const std::vector<Point>& points, std::vector<int> inFocus,
                  std::vector<int> selected, int valid = -1)
{
    const int n = int(points.size());
    QList<int> r{0, 2, n, valid < 0 ? n : valid, afWidth, afHeight, afWidth, afHeight};
    for (int field = 0; field < 4; ++field)
        for (const Point& p : points) {
            const int v = field == 0 ? p.width : field == 1 ? p.height : field == 2 ? p.x : p.y;
            r.append(v & 0xffff); // as Exiv2 hands them over: unsigned shorts
        }
    const int words = (n + 15) / 16;
    for (const std::vector<int>* mask : {&inFocus, &selected}) {
        std::vector<int> bits(size_t(words), 0);
        for (int i : *mask)
            bits[size_t(i / 16)] |= 1 << (i % 16);
        for (int w : bits)
            r.append(w);
    }
    return r;
}

FocusArea area(QPointF centre, QSizeF size, bool inFocus)
{
    return {centre, size, inFocus, FocusArea::Source::MakerNote};
}


struct Case {
    std::string name;
    QList<int> values;
    QSize picture;
    bool eos;
    std::vector<FocusArea> expected;
};

class CanonAfInfoCases : public testing::TestWithParam<Case> {};

TEST_P(CanonAfInfoCases, decodes)
{
    const Case& c = GetParam();
    EXPECT_EQ(CanonAfInfo::parse(c.values, c.picture, c.eos), c.expected);
}

const std::vector<Point> three{{100, 60, -1000, 500}, {100, 60, 0, 0}, {80, 40, 1000, -500}};

QList<int> truncated(QList<int> values, qsizetype drop)
{
    values.resize(values.size() - drop);
    return values;
}

QList<int> withHeader(QList<int> values, qsizetype at, int value)
{
    values[at] = value;
    return values;
}

INSTANTIATE_TEST_SUITE_P(
    Records, CanonAfInfoCases,
    testing::Values(
        // EOS: Y counts upwards from the centre, so +500 lies above it; a 4000 × 2000 AF image on an
        // 8000 × 4000 picture doubles everything.
        Case{"eosInFocusAndSelected", record(4000, 2000, three, {0}, {0, 2}), {8000, 4000}, true,
             {area({2000, 1000}, {200, 120}, true), area({6000, 3000}, {160, 80}, false)}},
        // Other models count Y downwards and have no selected mask (the word there means something else).
        Case{"powerShotDownwards", record(4000, 2000, three, {2}, {0}), {4000, 2000}, false,
             {area({3000, 500}, {80, 40}, true)}},
        Case{"nothingMarked", record(4000, 2000, three, {}, {}), {4000, 2000}, true, {}},
        Case{"onlyValidPointsCount", record(4000, 2000, three, {2}, {2}, 2), {4000, 2000}, true, {}},
        Case{"emptyAreaSkipped", record(4000, 2000, {{0, 0, 10, 10}, {10, 10, 0, 0}}, {0, 1}, {}), {4000, 2000}, true,
             {area({2000, 1000}, {10, 10}, true)}},
        // The last in-focus bit of a second mask word.
        Case{"seventeenthPoint",
             record(1700, 100, std::vector<Point>(17, Point{10, 10, 0, 0}), {16}, {}), {1700, 100}, true,
             {area({850, 50}, {10, 10}, true)}},
        Case{"selectedMaskMissingIsNoSelection", truncated(record(4000, 2000, three, {1}, {0}), 1), {4000, 2000},
             true, {area({2000, 1000}, {100, 60}, true)}},
        Case{"inFocusMaskMissing", truncated(record(4000, 2000, three, {1}, {}), 2), {4000, 2000}, true, {}},
        Case{"headerOnly", QList<int>{0, 2, 3, 3, 4000, 2000, 4000}, {4000, 2000}, true, {}},
        Case{"noPoints", withHeader(record(4000, 2000, three, {1}, {}), 2, 0), {4000, 2000}, true, {}},
        Case{"countBeyondTheRecord", withHeader(record(4000, 2000, three, {1}, {}), 2, 0xffff), {4000, 2000}, true, {}},
        Case{"noAfImageWidth", withHeader(record(4000, 2000, three, {1}, {}), 6, 0), {4000, 2000}, true, {}},
        Case{"noPicture", record(4000, 2000, three, {1}, {}), {0, 2000}, true, {}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}
