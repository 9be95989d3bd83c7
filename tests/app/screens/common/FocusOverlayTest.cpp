#include "screens/common/FocusOverlay.h"

#include "CullFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

// A 4000 × 2000 stored picture with one 400 × 200 area in focus centred at (1000, 500) and one faint
// point at (3000, 1500).
ImageMetadata twoAreas(int orientation)
{
    ImageMetadata meta;
    meta.pixelWidth = 4000;
    meta.pixelHeight = 2000;
    meta.orientation = orientation;
    meta.focusAreas = {{{1000, 500}, {400, 200}, true, FocusArea::Source::MakerNote},
                       {{3000, 1500}, {}, false, FocusArea::Source::MakerNote}};
    return meta;
}

struct Case {
    std::string name;
    int orientation;
    std::vector<FocusOverlay::Frame> expected;
};

class FocusOverlayFrames : public testing::TestWithParam<Case> {};

// The frames are parts of the upright picture, so they follow it whatever size it is drawn at.
TEST_P(FocusOverlayFrames, turnWithThePicture)
{
    EXPECT_EQ(FocusOverlay::framesOf(twoAreas(GetParam().orientation)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Orientations, FocusOverlayFrames,
    testing::Values(Case{"upright", 1, {{{0.2, 0.2, 0.1, 0.1}, true}, {{0.75, 0.75, 0, 0}, false}}},
                    Case{"halfTurn", 3, {{{0.7, 0.7, 0.1, 0.1}, true}, {{0.25, 0.25, 0, 0}, false}}},
                    // Turned clockwise: the stored top edge is the upright right edge.
                    Case{"clockwise", 6, {{{0.7, 0.2, 0.1, 0.1}, true}, {{0.25, 0.75, 0, 0}, false}}},
                    Case{"anticlockwise", 8, {{{0.2, 0.7, 0.1, 0.1}, true}, {{0.75, 0.25, 0, 0}, false}}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(FocusOverlayFramesWithoutSize, areNone)
{
    ImageMetadata meta = twoAreas(1);
    meta.pixelWidth.reset();
    EXPECT_TRUE(FocusOverlay::framesOf(meta).empty());
}

class FocusOverlayTest : public ::testing::Test, public CullFixture {
public:
    void SetUp() override
    {
        widgetTestApplication();
        state = makeState(false);
        host.resize(400, 200);
        host.setAutoFillBackground(true);
        QPalette black = host.palette();
        black.setColor(QPalette::Window, Qt::black);
        host.setPalette(black);
    }

    QColor at(int x, int y) { return host.grab().toImage().pixelColor(x, y); }

    std::unique_ptr<AppState> state;
    QWidget host;
};

// In focus bright, the others faint; nothing while the frames are off or the shot has none.
TEST_F(FocusOverlayTest, DrawsTheAreasOnlyWhileSwitchedOn)
{
    FocusOverlay overlay(*state, [this] { return QRectF(host.rect()); }, &host);
    host.show();
    overlay.setMetadata(twoAreas(1));
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(at(80, 50), QColor(Qt::black));

    state->setShowFocusAreas(true);
    EXPECT_TRUE(overlay.isVisible());
    const QColor bright = at(80, 50); // the left edge of the area in focus (0.2 × 400)
    const QColor faint = at(300 - int(FocusOverlay::pointSide / 2), 150); // the square about the point
    EXPECT_GT(bright.red(), 200);
    EXPECT_GT(faint.red(), 30);
    EXPECT_LT(faint.red(), bright.red() / 2);
    EXPECT_EQ(at(100, 50), QColor(Qt::black)); // inside the frame the picture stays as it is

    overlay.setMetadata(ImageMetadata{});
    EXPECT_FALSE(overlay.isVisible());
    overlay.setMetadata(twoAreas(1));
    EXPECT_TRUE(overlay.isVisible());
    state->setShowFocusAreas(false);
    EXPECT_FALSE(overlay.isVisible());
}

// The choice outlives the run: a new state on the same preferences starts with the frames on.
TEST_F(FocusOverlayTest, TheChoiceIsRemembered)
{
    EXPECT_FALSE(state->showFocusAreas());
    state->setShowFocusAreas(true);
    state.reset();
    state = makeState(false);
    EXPECT_TRUE(state->showFocusAreas());
}

}
