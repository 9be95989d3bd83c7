#include "screens/compare/CompareLayout.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

constexpr QSize chrome{6, 32};
constexpr int gap = 8;

TEST(CompareLayoutTest, ARowInAWideAreaAGridInOneCloserToSquare)
{
    struct Case {
        QSize area;
        int shown;
        int columns;
    };
    const std::vector<Case> cases{
        {{1920, 1000}, 4, 2}, {{3400, 900}, 4, 4}, {{1000, 900}, 4, 2}, {{4000, 700}, 4, 4},
        {{1920, 1000}, 3, 2}, {{2600, 900}, 3, 3}, {{1280, 700}, 3, 2},
        // Two side by side whatever the shape; one alone.
        {{1000, 1000}, 2, 2}, {{3000, 700}, 2, 2}, {{800, 600}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.width() << "x" << c.area.height() << ", " << c.shown);
        EXPECT_EQ(CompareLayout::columns(c.area, c.shown, chrome, gap), c.columns);
    }
}

TEST(CompareLayoutTest, TheCellsFillTheAreaInReadingOrder)
{
    const QRect area(0, 0, 1008, 608);
    EXPECT_EQ(CompareLayout::cells(area, 4, 2, gap),
              (QList<QRect>{{0, 0, 500, 300}, {508, 0, 500, 300}, {0, 308, 500, 300}, {508, 308, 500, 300}}));
    EXPECT_EQ(CompareLayout::cells(area, 3, 2, gap),
              (QList<QRect>{{0, 0, 500, 300}, {508, 0, 500, 300}, {0, 308, 500, 300}}));
    EXPECT_EQ(CompareLayout::cells(QRect(10, 20, 1016, 400), 3, 3, gap),
              (QList<QRect>{{10, 20, 333, 400}, {351, 20, 333, 400}, {692, 20, 333, 400}}));
}

TEST(CompareLayoutTest, ABurstOfSixScrollsWithTheActiveShot)
{
    EXPECT_EQ(CompareLayout::shownCount(6), 4);
    EXPECT_EQ(CompareLayout::shownCount(2), 2);
    // The active shot walks to the end and back: the four shown move only when it would leave them.
    const std::vector<int> path{0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0};
    const std::vector<int> expected{0, 0, 0, 0, 1, 2, 2, 2, 2, 1, 0};
    int first = 0;
    std::vector<int> firsts;
    for (int active : path) {
        first = CompareLayout::firstShown(first, active, 6, 4);
        firsts.push_back(first);
    }
    EXPECT_EQ(firsts, expected);
    // A jump far ahead brings the active shot in as the last shown; a group that fits never scrolls.
    EXPECT_EQ(CompareLayout::firstShown(0, 5, 6, 4), 2);
    EXPECT_EQ(CompareLayout::firstShown(2, 1, 3, 3), 0);
}

}
