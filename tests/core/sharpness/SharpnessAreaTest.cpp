// Where sharpness is judged: the focus area carried into the picture measured, or the middle.
#include "sharpness/SharpnessArea.h"

#include <gtest/gtest.h>

namespace {

FocusArea point(double x, double y)
{
    FocusArea area;
    area.centre = QPointF(x, y);
    return area;
}

FocusArea box(double x, double y, double w, double h)
{
    FocusArea area = point(x, y);
    area.size = QSizeF(w, h);
    return area;
}

struct Case {
    const char* name;
    QSize picture;
    std::optional<FocusArea> focus;
    QSize frame;
    QRect expected;
    SharpnessArea::Kind kind;
};

class SharpnessAreaCases : public testing::TestWithParam<Case> {};

TEST_P(SharpnessAreaCases, liesWhereTheCameraFocused)
{
    const Case c = GetParam();
    const SharpnessArea area = SharpnessArea::in(c.picture, c.focus, c.frame);
    EXPECT_EQ(area.rect, c.expected);
    EXPECT_EQ(area.kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharpnessAreaCases,
    testing::Values(
        // A tenth of the area, same shape: sides times the square root of a tenth.
        Case{"middleTenth", {6000, 4000}, std::nullopt, {}, QRect(2052, 1368, 1897, 1265), SharpnessArea::Kind::centre},
        Case{"pointSquare", {6000, 4000}, point(1500, 1000), {}, QRect(1250, 750, 500, 500), SharpnessArea::Kind::focusPoint},
        // A preview a quarter of the frame's size: the point scales with it.
        Case{"pointInPreview", {1500, 1000}, point(1500, 1000), {6000, 4000}, QRect(313, 188, 125, 125),
             SharpnessArea::Kind::focusPoint},
        Case{"pointAtTheEdge", {6000, 4000}, point(5990, 10), {}, QRect(5500, 0, 500, 500), SharpnessArea::Kind::focusPoint},
        Case{"smallBoxGrows", {6000, 4000}, box(3000, 2000, 100, 80), {}, QRect(2750, 1750, 500, 500),
             SharpnessArea::Kind::focusArea},
        Case{"largeBoxKept", {6000, 4000}, box(3000, 2000, 1200, 800), {}, QRect(2400, 1600, 1200, 800),
             SharpnessArea::Kind::focusArea},
        Case{"tinyPicture", {40, 30}, point(20, 15), {}, QRect(4, 0, 32, 30), SharpnessArea::Kind::focusPoint}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(SharpnessArea, turnsUprightWithTheOrientation)
{
    const QSize stored(600, 400);
    const QRect rect(10, 20, 30, 40); // x 10…39, y 20…59
    EXPECT_EQ(SharpnessArea::upright(rect, stored, 1), rect);
    EXPECT_EQ(SharpnessArea::upright(rect, stored, 3), QRect(560, 340, 30, 40));
    // 90° clockwise: the stored left column becomes the upright top row.
    EXPECT_EQ(SharpnessArea::upright(rect, stored, 6), QRect(340, 10, 40, 30));
    EXPECT_EQ(SharpnessArea::upright(rect, stored, 8), QRect(20, 560, 40, 30));
}

}
