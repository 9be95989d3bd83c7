#include "metadata/FocusAnchor.h"

#include "QtPrinters.h"
#include "decode/Orientation.h"

#include <gtest/gtest.h>

namespace {

// The stored picture's pixel (x, y) is marked; turning the picture upright must carry the mark to
// where the anchor says (the pixel's centre, x + 0.5, is what both move).
TEST(FocusAnchorTest, APointGoesWhereTheOrientationTurnsItsPixel)
{
    const QSize stored(40, 30);
    const QPoint marked(7, 22);
    QImage picture(stored, QImage::Format_RGB32);
    picture.fill(Qt::black);
    picture.setPixel(marked, qRgb(255, 255, 255));
    for (int code = 1; code <= 8; ++code) {
        SCOPED_TRACE(code);
        const QImage turned = Orientation::upright(picture, code);
        QPoint found(-1, -1);
        for (int y = 0; y < turned.height(); ++y)
            for (int x = 0; x < turned.width(); ++x)
                if (qRed(turned.pixel(x, y)) > 128)
                    found = QPoint(x, y);
        ImageMetadata meta;
        meta.orientation = code;
        const FocusArea point{QPointF(marked) + QPointF(0.5, 0.5), QSizeF(), true};
        const QRectF anchor = FocusAnchor::uprightRect(point, meta, turned.size());
        EXPECT_EQ(anchor.center(), QPointF(found) + QPointF(0.5, 0.5));
        EXPECT_TRUE(anchor.size().isNull());
    }
}

TEST(FocusAnchorTest, TheFocusLandsInThePictureAsShown)
{
    ImageMetadata meta;
    meta.pixelWidth = 6000;
    meta.pixelHeight = 4000;
    meta.focusAreas = {FocusArea{QPointF(1500, 1000), QSizeF(), false},
                       FocusArea{QPointF(4500, 1000), QSizeF(200, 200), true}};
    struct Case {
        std::optional<int> orientation;
        QSize picture;
        QPointF anchor;
    };
    const std::vector<Case> cases{
        // The area in focus, not the first; scaled to a picture decoded at half size.
        {std::nullopt, {3000, 2000}, {2250, 500}},
        {1, {6000, 4000}, {4500, 1000}},
        // Turned a quarter clockwise: the stored top edge is the right side.
        {6, {4000, 6000}, {3000, 4500}},
        {8, {2000, 3000}, {500, 750}},
        {3, {6000, 4000}, {1500, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation.value_or(0));
        meta.orientation = c.orientation;
        EXPECT_EQ(FocusAnchor::zoomCentre(meta, c.picture), c.anchor);
    }
    // Without the size the camera counts in, the picture's own stored size serves.
    meta.pixelWidth.reset();
    meta.orientation = 6;
    EXPECT_EQ(FocusAnchor::zoomCentre(meta, QSize(4000, 6000)), QPointF(3000, 4500));
    // No focus point: the middle.
    meta.focusAreas.clear();
    EXPECT_EQ(FocusAnchor::zoomCentre(meta, QSize(4000, 6000)), QPointF(2000, 3000));
}

}
