#include "screens/cull/CullScreen.h"

#include "CullFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "decode/DecodePipeline.h"
#include "decode/PictureHeader.h"
#include "screens/cull/FittedImageView.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

class CullScreenAreaTest : public ::testing::Test, public CullFixture {
public:
    CullScreenAreaTest()
        : CullFixture(largeJpegs())
    {
    }

    void SetUp() override { widgetTestApplication(); }

    void TearDown() override
    {
        codecs->releaseAll();
        screen.reset();
        state.reset();
    }

    // A cull screen of that size shown before the card is culled, so that the cull starts with its area.
    void cullIn(QSize size)
    {
        state = makeState(false);
        screen = std::make_unique<CullScreen>(*state);
        screen->resize(size);
        screen->show();
        startCulling(*state);
    }

    QImage sharpPicture() const { return screen->isStale() ? QImage() : screen->currentImage(); }

    // Decoded at least as large as the area shows it.
    bool notEnlarged(const QImage& image) const
    {
        const QSize shown = screen->picture()->fittedPixels(image.size());
        return !image.isNull() && !shown.isEmpty() && image.width() + 1 >= shown.width() &&
               image.height() + 1 >= shown.height();
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<CullScreen> screen;
};

// A small window decodes the picture for the part of it that shows the picture, not for the screen.
// When the window grows, the shot is decoded again for the larger area while the smaller picture stays
// up, and the shots around it follow.
TEST_F(CullScreenAreaTest, ThePictureIsDecodedForTheAreaItIsShownInAndAgainWhenThatGrows)
{
    cullIn(QSize(480, 400));
    const MediaItem current = *state->session()->currentItem();
    const MediaItem next = state->session()->items()[1];
    const QSize whole = PictureHeader::uprightSize(current.displayURL()).value();
    ASSERT_GE(whole.width(), 1600);

    ASSERT_TRUE(waitUntil([&] { return !sharpPicture().isNull(); }));
    const QImage small = sharpPicture();
    EXPECT_TRUE(notEnlarged(small));
    EXPECT_LE(small.width(), 481) << "bounded for the window, not for the screen or the whole picture";

    const QString decode = QFileInfo(current.displayURL()).fileName() + " screen";
    const int decodes = codecs->calls(decode);
    codecs->hold(decode);
    screen->resize(1500, 1100);
    ASSERT_TRUE(waitUntil([&] { return codecs->isWaiting(decode); }));
    EXPECT_EQ(sharpPicture().cacheKey(), small.cacheKey());

    codecs->release(decode);
    ASSERT_TRUE(waitUntil([&] { return notEnlarged(sharpPicture()); }));
    EXPECT_GT(sharpPicture().width(), small.width());
    EXPECT_EQ(codecs->calls(decode), decodes + 1);
    EXPECT_TRUE(waitUntil(
        [&] { return state->pipeline().cachedScreenImage(next, state->pictureAreaPixelSize()).result().has_value(); }));
}

// The filmstrip's cells in view reach further ahead than the prefetch would at rest: on a wide window
// every shot in view ahead has its screen image decoded, and the thumbnail cut from it.
TEST_F(CullScreenAreaTest, AWideFilmstripTakesThePrefetchPastItsCells)
{
    cullIn(QSize(1500, 400));
    const MediaItem last = state->session()->items().back();
    ASSERT_TRUE(waitUntil([&] { return state->pipeline().screenOrder().result().contains(last.id()); }));
    EXPECT_EQ(codecs->calls(QFileInfo(last.displayURL()).fileName() + " thumb"), 0);
}

}
