#include "screens/cull/CullScreen.h"

#include "AppStateTestAccess.h"
#include "CullFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "decode/DecodePipeline.h"
#include "screens/common/ExifBar.h"
#include "screens/common/Spinner.h"
#include "screens/common/ZoomView.h"
#include "screens/cull/FilmstripView.h"
#include "screens/cull/FittedImageCache.h"
#include "screens/cull/FittedImageView.h"
#include "screens/cull/RejectedBadge.h"
#include "screens/cull/SharpestMark.h"
#include "HeldMeasure.h"
#include "screens/video/VideoPlayerView.h"
#include "screens/video/VideoTimeline.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <ostream>
#include <vector>
#include <gtest/gtest.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

class CullScreenTest : public ::testing::Test, public CullFixture {
public:
    void SetUp() override { widgetTestApplication(); }

    void TearDown() override
    {
        codecs->releaseAll();
        screen.reset();
        state.reset();
    }

    void open(bool cull = true, QSize size = {900, 600})
    {
        state = makeState(cull);
        screen = std::make_unique<CullScreen>(*state);
        screen->resize(size);
        screen->show();
    }

    // The screen shows this decode's picture, sharp or standing in.
    bool shows(const QString& decode) const
    {
        return codecs->gave(decode, screen->currentImage());
    }

    // How often the decode has been started once the requests of the steps just taken have reached the
    // pipeline. A prefetch from before the screen reported its area may have started one of its own.
    int decodesOnceTheRequestsAreIn(const QString& decode) const
    {
        waitUntil([] { return false; }, 100);
        return codecs->calls(decode);
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<CullScreen> screen;
};

bool allBlack(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); y += 7) {
        for (int x = area.left(); x <= area.right(); x += 7) {
            if (image.pixelColor(x, y) != QColor(Qt::black))
                return false;
        }
    }
    return true;
}

TEST_F(CullScreenTest, WithoutASessionTheAreaIsPlainBlack)
{
    open(false);
    EXPECT_TRUE(screen->currentImage().isNull());
    EXPECT_FALSE(screen->badge()->isVisible());
    EXPECT_EQ(screen->exifBar(), nullptr);
    EXPECT_FALSE(screen->filmstrip()->isVisible());
    EXPECT_FALSE(screen->spinner()->isVisible());
    const QImage shot = screen->grab().toImage();
    EXPECT_TRUE(allBlack(shot, shot.rect()));
}

TEST_F(CullScreenTest, APrefetchedShotShowsItsScreenImageAtOnce)
{
    open();
    const QString id = state->session()->items()[size_t(indexOf(*state, "IMG_0002.JPG"))].id();
    ASSERT_TRUE(waitUntil([&] { return state->pipeline().screenOrder().result().contains(id); }));
    jumpTo(*state, "IMG_0002.JPG");
    ASSERT_TRUE(waitUntil([&] { return shows("IMG_0002.JPG screen"); }));
    EXPECT_FALSE(screen->isStale());
}

// Two moves in quick succession; the decode of the first shot lands after that of the second and must
// not replace it. On a miss one decode serves both: the thumbnail is cut from the screen image.
TEST_F(CullScreenTest, ALateResultOfAShotLeftBehindIsDropped)
{
    for (const char* decode : {"IMG_0004.JPG screen", "IMG_0005.HIF screen"})
        codecs->hold(decode);
    open();
    jumpTo(*state, "IMG_0004.JPG");
    ASSERT_TRUE(waitUntil([&] { return codecs->isWaiting("IMG_0004.JPG screen"); }));
    jumpTo(*state, "IMG_0005.HIF");
    ASSERT_TRUE(waitUntil([&] { return codecs->isWaiting("IMG_0005.HIF screen"); }));

    codecs->release("IMG_0005.HIF screen");
    ASSERT_TRUE(waitUntil([&] { return shows("IMG_0005.HIF screen"); }));
    EXPECT_FALSE(screen->isStale());

    codecs->release("IMG_0004.JPG screen");
    ASSERT_TRUE(waitUntil([&] { return !codecs->isWaiting("IMG_0004.JPG screen"); }));
    // Time for anything late to land.
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(shows("IMG_0005.HIF screen"));
    EXPECT_EQ(codecs->calls("IMG_0004.JPG thumb") + codecs->calls("IMG_0005.HIF thumb"), 0);
}

// The screen image and the thumbnail cut from it answer together; the thumbnail landing after the
// screen image does not take its place.
TEST_F(CullScreenTest, TheScreenImageDoesNotWaitForTheThumbnailNorGiveWayToIt)
{
    codecs->hold("IMG_0004.JPG screen");
    open();
    jumpTo(*state, "IMG_0004.JPG");
    ASSERT_TRUE(waitUntil([&] { return codecs->isWaiting("IMG_0004.JPG screen"); }));
    codecs->release("IMG_0004.JPG screen");
    ASSERT_TRUE(waitUntil([&] { return shows("IMG_0004.JPG screen"); }));
    EXPECT_FALSE(screen->isStale());

    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(shows("IMG_0004.JPG screen"));
    EXPECT_FALSE(screen->isStale());
    EXPECT_EQ(codecs->calls("IMG_0004.JPG thumb"), 0);
}

// Every decode worker is kept busy, so what the screen asks for at a shot stays queued; the cursor
// moves on before a worker is free. The shot left behind is one whose screen image nothing else wants:
// its prefetch run is replaced by one whose window (8 ahead, 4 behind) does not reach it, and its
// thumbnail, loaded beforehand, comes from the cache. The window is narrow enough that the resting
// prefetch, which reaches one shot beyond the filmstrip's cells, stays 8 ahead at the first shot too.
TEST_F(CullScreenTest, AShotTheCursorHasLeftHasItsQueuedDecodesWithdrawn)
{
    open(true, {600, 600});
    const MediaItem left = state->session()->items()[size_t(indexOf(*state, "IMG_0010.DNG"))];
    ASSERT_EQ(indexOf(*state, "IMG_0010.DNG"), 10);
    QFuture<std::optional<QImage>> thumbnail = state->pipeline().thumbnail(left);
    ASSERT_TRUE(waitUntil([&] {
        return state->pipeline().inFlight().result().isEmpty() && thumbnail.isFinished();
    }));
    ASSERT_TRUE(waitUntil([&] { return !screen->failureText().isEmpty(); }));
    ASSERT_FALSE(state->pipeline().screenOrder().result().contains(left.id()));

    // As many decodes as the pipeline runs at once, each held in a full-size decode of its own.
    const int workers = DecodePipeline::workerCount();
    const MediaItem filler = state->session()->items()[size_t(indexOf(*state, "IMG_0002.JPG"))];
    codecs->hold("IMG_0002.JPG full");
    std::vector<QFuture<std::optional<QImage>>> fills;
    for (int i = 0; i < workers; ++i) {
        fills.push_back(state->pipeline().fullImage(MediaItem(QStringLiteral("worker %1").arg(i), MediaKind::photo,
                                                              std::nullopt, filler.displayURL(), std::nullopt)));
    }
    ASSERT_TRUE(waitUntil([&] { return codecs->calls("IMG_0002.JPG full") == workers; }));

    jumpTo(*state, "IMG_0010.DNG");
    // The cached thumbnail standing in means the job got past its cache look-up and asked for both.
    ASSERT_TRUE(waitUntil([&] { return shows("IMG_0010.DNG thumb") && screen->isStale(); }));
    jumpTo(*state, "IMG_0001.JPG");
    ASSERT_TRUE(waitUntil([&] { return shows("IMG_0001.JPG screen") && !screen->isStale(); }));

    codecs->release("IMG_0002.JPG full");
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(fills.begin(), fills.end(), [](const auto& fill) { return fill.isFinished(); });
    }));
    for (const auto& fill : fills)
        EXPECT_TRUE(fill.resultCount() == 1 && fill.result().has_value());
    // The run around the shot left behind ends only once its decodes have been dropped or have landed.
    ASSERT_TRUE(waitUntil([&] { return state->pipeline().inFlight().result().isEmpty(); }));
    EXPECT_EQ(codecs->calls("IMG_0010.DNG screen"), 0);
    EXPECT_TRUE(shows("IMG_0001.JPG screen"));
}

// The next shot's screen image, once prefetched, is fitted to the area ahead of the step: showing it
// paints that picture and resamples nothing on the interface thread.
TEST_F(CullScreenTest, SteppingOntoAPrefetchedShotPaintsThePictureFittedAhead)
{
    open();
    jumpTo(*state, "IMG_0001.JPG");
    ASSERT_TRUE(waitUntil([&] { return !screen->currentImage().isNull() && !screen->isStale(); }));
    const MediaItem next = state->session()->items()[size_t(indexOf(*state, "IMG_0002.JPG"))];
    std::optional<QImage> cached;
    ASSERT_TRUE(waitUntil([&] { return (cached = state->pipeline().cachedScreenImage(next).result()).has_value(); }));
    const QSize size = screen->picture()->fittedPixels(cached->size());
    ASSERT_TRUE(waitUntil([&] { return screen->fittedImages()->value(*cached, size).has_value(); }));
    const QImage fitted = *screen->fittedImages()->value(*cached, size);

    const int scaled = screen->picture()->scaleCount();
    jumpTo(*state, "IMG_0002.JPG");
    ASSERT_TRUE(waitUntil([&] { return shows("IMG_0002.JPG screen"); }));
    const QImage shot = screen->picture()->grab().toImage();
    EXPECT_EQ(screen->picture()->scaleCount(), scaled);
    const QRect picture = screen->picture()->pictureRect();
    for (const QPoint& at : {QPoint(fitted.width() / 3, fitted.height() / 2), QPoint(fitted.width() / 2, 10)})
        EXPECT_EQ(shot.pixel(picture.topLeft() + at), fitted.pixel(at));
}

TEST_F(CullScreenTest, AScreenImageThatFailsLeavesTheThumbnailStandingIn)
{
    codecs->fail("IMG_0003.JPG screen");
    open();
    jumpTo(*state, "IMG_0003.JPG");
    ASSERT_TRUE(waitUntil([&] { return shows("IMG_0003.JPG thumb"); }));
    ASSERT_TRUE(waitUntil([&] { return codecs->calls("IMG_0003.JPG screen") > 0; }));
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(shows("IMG_0003.JPG thumb"));
    EXPECT_TRUE(screen->isStale());
    EXPECT_TRUE(screen->failureText().isEmpty());
}

// The shot before is on screen; nothing of the garbage file decodes, so its name and the reason
// take the picture's place rather than the previous shot's picture.
TEST_F(CullScreenTest, AShotThatCannotBeShownSaysSoInsteadOfShowingTheLastOne)
{
    open();
    jumpTo(*state, "IMG_0001.JPG");
    ASSERT_TRUE(waitUntil([&] { return !screen->currentImage().isNull() && !screen->isStale(); }));
    jumpTo(*state, "IMG_0011.JPG");
    ASSERT_TRUE(waitUntil([&] { return !screen->failureText().isEmpty(); }));
    EXPECT_EQ(screen->failureText(),
              "Kestrel cannot show this file: IMG_0011.JPG (not a picture format Kestrel reads)");
    EXPECT_TRUE(screen->currentImage().isNull());
    EXPECT_FALSE(screen->spinner()->isVisible());

    // Moving on clears it.
    jumpTo(*state, "IMG_0001.JPG");
    ASSERT_TRUE(waitUntil([&] { return !screen->currentImage().isNull(); }));
    EXPECT_TRUE(screen->failureText().isEmpty());
}

TEST_F(CullScreenTest, AClipHasNoPictureJobButKeepsBadgeAndBar)
{
    open();
    jumpTo(*state, "IMG_0001.JPG");
    ASSERT_TRUE(waitUntil([&] { return !screen->currentImage().isNull(); }));
    state->session()->toggleReject(state->session()->items()[size_t(indexOf(*state, "IMG_0009.MP4"))].id());
    jumpTo(*state, "IMG_0009.MP4");

    EXPECT_TRUE(screen->currentImage().isNull());
    EXPECT_TRUE(screen->badge()->isVisible());
    ASSERT_NE(screen->exifBar(), nullptr);
    EXPECT_EQ(screen->exifBar()->entries().first().text, "IMG_0009.MP4");
    ASSERT_TRUE(waitUntil([&] { return !screen->videoPlace()->image().isNull(); }));
    EXPECT_TRUE(screen->videoPlace()->isVisible());
    EXPECT_EQ(codecs->calls("IMG_0009.MP4 screen") + codecs->calls("IMG_0009.MP4 thumb"), 0);
    EXPECT_FALSE(screen->spinner()->isVisible());
    // Zoom does not apply to a clip.
    state->setZoomed(true);
    EXPECT_EQ(screen->zoomView(), nullptr);
}

TEST_F(CullScreenTest, ZoomReplacesThePictureAndKeepsBadgeAndBar)
{
    open();
    jumpTo(*state, "IMG_0001.JPG");
    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    state->setZoomed(true);
    ASSERT_NE(screen->zoomView(), nullptr);
    EXPECT_TRUE(screen->zoomView()->isVisible());
    EXPECT_EQ(screen->zoomView()->geometry(), screen->imageArea());
    EXPECT_FALSE(screen->picture()->isVisible());
    EXPECT_TRUE(screen->badge()->isVisible());
    ASSERT_NE(screen->exifBar(), nullptr);
    EXPECT_TRUE(screen->exifBar()->isVisible());

    state->setZoomed(false);
    EXPECT_EQ(screen->zoomView(), nullptr);
    EXPECT_TRUE(screen->picture()->isVisible());
}

TEST_F(CullScreenTest, TheBadgeIsRedInTheTopLeftCornerBelowTheBar)
{
    open();
    jumpTo(*state, "IMG_0001.JPG");
    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    ASSERT_TRUE(waitUntil([&] { return !screen->currentImage().isNull() && !screen->isStale(); }));
    for (const bool bar : {true, false}) {
        SCOPED_TRACE(bar ? "with the bar" : "without the bar");
        state->setShowExifBar(bar);
        const QRect badge = screen->badge()->geometry();
        EXPECT_EQ(badge.left(), RejectedBadge::inset);
        EXPECT_EQ(badge.top(), RejectedBadge::inset + (bar ? screen->exifBar()->height() : 0));
        // Left of the symbol, inside the capsule.
        const QColor pixel = screen->grab().toImage().pixelColor(badge.left() + 8, badge.center().y());
        EXPECT_GT(pixel.red(), 200);
        EXPECT_LT(pixel.green(), 90);
        EXPECT_LT(pixel.blue(), 90);
    }
    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    EXPECT_FALSE(screen->badge()->isVisible());
}

// The card's burst is IMG_0007.TIF and IMG_0008.JPG, taken in the same second.
TEST_F(CullScreenTest, TheSharpestShotOfABurstIsMarkedOnceEveryShotHasItsScore)
{
    const auto measure = std::make_shared<HeldMeasure>();
    measure->give("IMG_0007.TIF", 1.0);
    measure->give("IMG_0008.JPG", 2.0);
    // Shots are scored in order: IMG_0007.TIF has its score while IMG_0008.JPG, the sharper, waits.
    measure->hold("IMG_0008.JPG");
    // The state waits for the measure when it goes: never leave it held.
    const auto releaseAtEnd = qScopeGuard([&] { measure->releaseAll(); });
    sharpness = [measure](const MediaItem& item) { return (*measure)(item); };
    open();
    jumpTo(*state, "IMG_0007.TIF");
    ASSERT_TRUE(waitUntil([&] { return measure->isWaiting("IMG_0008.JPG"); }));
    EXPECT_TRUE(state->sharpness().score(state->session()->currentItem()->id()));
    // The sharpest so far is not yet the sharpest of the burst.
    EXPECT_FALSE(screen->sharpestMark()->isVisible());

    measure->release("IMG_0008.JPG");
    jumpTo(*state, "IMG_0008.JPG");
    ASSERT_TRUE(waitUntil([&] { return screen->sharpestMark()->isVisible(); }));
    EXPECT_EQ(screen->sharpestMark()->geometry().left(), RejectedBadge::inset);
    // On a rejected shot, beside the badge.
    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    EXPECT_TRUE(screen->sharpestMark()->isVisible());
    EXPECT_GT(screen->sharpestMark()->geometry().left(), screen->badge()->geometry().right());

    jumpTo(*state, "IMG_0007.TIF");
    EXPECT_FALSE(screen->sharpestMark()->isVisible());
    jumpTo(*state, "IMG_0001.JPG");
    EXPECT_FALSE(screen->sharpestMark()->isVisible());
}

TEST_F(CullScreenTest, APictureTheDecoderMarkedDamagedCarriesTheMark)
{
    codecs->markDamaged("IMG_0002.JPG thumb");
    codecs->markDamaged("IMG_0002.JPG screen");
    open();
    jumpTo(*state, "IMG_0001.JPG");
    ASSERT_TRUE(waitUntil([&] { return !screen->currentImage().isNull() && !screen->isStale(); }));
    EXPECT_FALSE(screen->damagedMark()->isVisible());
    jumpTo(*state, "IMG_0002.JPG");
    ASSERT_TRUE(waitUntil([&] { return screen->damagedMark()->isVisible(); }));
    EXPECT_EQ(screen->damagedMark()->text(), "Damaged file");
    // Beside the badge once the shot is rejected.
    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    EXPECT_GT(screen->damagedMark()->geometry().left(), screen->badge()->geometry().right());
}

TEST_F(CullScreenTest, AFailedSaveIsShownUntilASaveSucceeds)
{
    open();
    const QString sessions = root() + "/sessions";
    QDir(sessions).removeRecursively();
    QFile placeholder(sessions);
    ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly));
    placeholder.close();

    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    ASSERT_TRUE(waitUntil([&] { return screen->saveErrorLine()->isVisible(); }));
    EXPECT_TRUE(screen->saveErrorLine()->text().startsWith("The cull is not being saved: "));
    EXPECT_EQ(screen->saveErrorLine()->geometry().bottom(), screen->imageArea().bottom());
    EXPECT_EQ(screen->saveErrorLine()->width(), screen->imageArea().width());

    QFile::remove(sessions);
    QDir().mkpath(sessions);
    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    ASSERT_TRUE(waitUntil([&] { return !screen->saveErrorLine()->isVisible(); }));
}

TEST_F(CullScreenTest, LeavingTheScreenDropsItsPicture)
{
    open();
    jumpTo(*state, "IMG_0001.JPG");
    ASSERT_TRUE(waitUntil([&] { return !screen->currentImage().isNull() && !screen->isStale(); }));
    screen->hide();
    EXPECT_TRUE(screen->currentImage().isNull());
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return !screen->currentImage().isNull() && !screen->isStale(); }));
}

// Where the pointer is when the clip comes on screen.
// --- riffling ---------------------------------------------------------------------------------------

// Holds → from the current shot until the cursor is at the shot with this display file: every step
// on the key's auto-repeat, 33 ms apart.
void holdRightTo(CullFixture& fixture, AppState& state, const QString& filename)
{
    const qint64 target = fixture.indexOf(state, filename);
    quint64 time = 1000;
    while (state.session()->currentIndex() < target) {
        state.handleKeyDown(KeyEvent{KeyEvent::Key::right, {}, false, true, time});
        time += 33;
    }
}

void releaseRight(AppState& state)
{
    state.handleKeyUp(KeyEvent{KeyEvent::Key::right, {}, false, false, 9000});
}

// While the key races, the shot's thumbnail never stands in: the previous sharp picture stays until the
// shot's screen image is there, and at rest that one is final: nothing is decoded again.
TEST_F(CullScreenTest, HeldStepsKeepThePreviousPictureUpUntilTheScreenImageArrives)
{
    codecs->hold("IMG_0004.JPG thumb");
    codecs->hold("IMG_0004.JPG screen");
    open();
    AppStateTestAccess::cursorPace(*state).setRest(60'000);
    jumpTo(*state, "IMG_0002.JPG");
    ASSERT_TRUE(waitUntil([&] { return shows("IMG_0002.JPG screen"); }));
    holdRightTo(*this, *state, "IMG_0004.JPG");
    ASSERT_TRUE(state->riffling());
    ASSERT_TRUE(waitUntil([&] { return codecs->isWaiting("IMG_0004.JPG screen"); }));
    const int decoded = decodesOnceTheRequestsAreIn("IMG_0004.JPG screen");
    codecs->release("IMG_0004.JPG thumb");
    ASSERT_TRUE(waitUntil([&] { return !codecs->isWaiting("IMG_0004.JPG thumb"); }));
    waitUntil([] { return false; }, 200);
    EXPECT_FALSE(shows("IMG_0004.JPG thumb"));
    EXPECT_FALSE(screen->currentImage().isNull());
    EXPECT_FALSE(screen->isStale());

    codecs->release("IMG_0004.JPG screen");
    ASSERT_TRUE(waitUntil([&] { return shows("IMG_0004.JPG screen"); }));
    releaseRight(*state);
    EXPECT_FALSE(state->riffling());
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(shows("IMG_0004.JPG screen"));
    EXPECT_EQ(codecs->calls("IMG_0004.JPG screen"), decoded);
}

// A racing step whose screen image is not coming (here its decode fails) leaves no other shot's
// picture up: the shot's cached thumbnail stands in.
TEST_F(CullScreenTest, ARacingStepThatGetsNoScreenImageShowsTheShotsCachedThumbnail)
{
    codecs->fail("IMG_0004.JPG screen");
    open();
    AppStateTestAccess::cursorPace(*state).setRest(60'000);
    jumpTo(*state, "IMG_0002.JPG");
    ASSERT_TRUE(waitUntil([&] { return shows("IMG_0002.JPG screen"); }));
    const QString id = state->session()->items()[size_t(indexOf(*state, "IMG_0004.JPG"))].id();
    ASSERT_TRUE(waitUntil([&] { return state->pipeline().thumbOrder().result().contains(id); }));
    holdRightTo(*this, *state, "IMG_0004.JPG");
    ASSERT_TRUE(state->riffling());
    EXPECT_TRUE(waitUntil([&] { return shows("IMG_0004.JPG thumb") && screen->isStale(); }));
}

// The decode the racing step waited for fails once the cursor rests, and the shot has no picture at
// all: the screen says so rather than leave the previous shot's picture up.
TEST_F(CullScreenTest, ARacingDecodeFailingAfterTheRestLeavesNoOtherShotsPictureUp)
{
    for (const char* decode : {"IMG_0004.JPG screen", "IMG_0004.JPG thumb"}) {
        codecs->fail(decode);
        codecs->hold(decode);
    }
    open();
    jumpTo(*state, "IMG_0002.JPG");
    ASSERT_TRUE(waitUntil([&] { return shows("IMG_0002.JPG screen"); }));
    holdRightTo(*this, *state, "IMG_0004.JPG");
    ASSERT_TRUE(waitUntil([&] { return codecs->isWaiting("IMG_0004.JPG screen"); }));
    ASSERT_TRUE(waitUntil([&] { return !state->riffling(); }));
    codecs->releaseAll();
    EXPECT_TRUE(waitUntil([&] { return !screen->failureText().isEmpty(); }));
    EXPECT_TRUE(screen->currentImage().isNull());
}

enum class Rest { keyReleased, cursorStill };

void PrintTo(Rest rest, std::ostream* out) { *out << (rest == Rest::keyReleased ? "key released" : "cursor still"); }

class CullScreenRestTest : public CullScreenTest, public ::testing::WithParamInterface<Rest> {};

// The screen image asked for while the key was held lands after the cursor has come to rest: the job
// started again at rest waits for that decode rather than start another, and shows it for good.
TEST_P(CullScreenRestTest, AScreenImageLandingAfterTheCursorRestsIsShownAndNotDecodedAgain)
{
    codecs->hold("IMG_0004.JPG screen");
    // A window inside the screen, as a real one is: the prefetch from before the picture area was known
    // decodes for the whole screen, which then covers the area, so the shot has one decode to wait for.
    open(true, {760, 560});
    if (GetParam() == Rest::keyReleased)
        AppStateTestAccess::cursorPace(*state).setRest(60'000);
    jumpTo(*state, "IMG_0002.JPG");
    ASSERT_TRUE(waitUntil([&] { return shows("IMG_0002.JPG screen"); }));
    holdRightTo(*this, *state, "IMG_0004.JPG");
    ASSERT_TRUE(waitUntil([&] { return codecs->isWaiting("IMG_0004.JPG screen"); }));
    const int decoded = decodesOnceTheRequestsAreIn("IMG_0004.JPG screen");
    if (GetParam() == Rest::keyReleased)
        releaseRight(*state);
    ASSERT_TRUE(waitUntil([&] { return !state->riffling(); }));

    codecs->release("IMG_0004.JPG screen");
    ASSERT_TRUE(waitUntil([&] { return shows("IMG_0004.JPG screen"); }));
    // Time for anything late to land.
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(shows("IMG_0004.JPG screen"));
    EXPECT_FALSE(screen->isStale());
    EXPECT_EQ(codecs->calls("IMG_0004.JPG screen"), decoded);
}

INSTANTIATE_TEST_SUITE_P(Rests, CullScreenRestTest, ::testing::Values(Rest::keyReleased, Rest::cursorStill));

enum class PointerStart { offTheClip, overTheArea };

void PrintTo(PointerStart start, std::ostream* out)
{
    *out << (start == PointerStart::offTheClip ? "off the clip" : "over the area");
}

class CullScreenClipTest : public CullScreenTest, public ::testing::WithParamInterface<PointerStart> {};

// The pointer over a clip shows its slider and leaving the clip hides it, the pointer moving as a
// user's does: through the window, which finds the widget under it.
TEST_P(CullScreenClipTest, ThePointerOverTheClipShowsItsSlider)
{
    open();
    auto* view = new VideoPlayerView(*state, screen.get());
    view->hide();
    screen->setVideoView([view] { return view; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    const QRect area = screen->imageArea();
    const QPoint offTheClip(area.center().x(), screen->height() - 4);
    const bool overFirst = GetParam() == PointerStart::overTheArea;
    QTest::mouseMove(screen.get(), overFirst ? area.center() : offTheClip);

    jumpTo(*state, "IMG_0009.MP4");
    ASSERT_EQ(view->parentWidget(), screen->videoPlace());
    ASSERT_TRUE(waitUntil([&] { return state->videoPlayer() != nullptr; }));
    if (!overFirst) {
        EXPECT_EQ(view->timeline(), nullptr) << "a slider without the pointer over the clip";
        QTest::mouseMove(screen.get(), area.center());
    }
    ASSERT_TRUE(waitUntil([&] { return view->timeline() != nullptr; })) << "no slider over the clip";
    EXPECT_TRUE(view->timeline()->isVisible());

    QTest::mouseMove(screen.get(), offTheClip);
    EXPECT_TRUE(waitUntil([&] { return view->timeline() == nullptr; })) << "the slider stays after the pointer left";
}

INSTANTIATE_TEST_SUITE_P(Pointer, CullScreenClipTest,
                         ::testing::Values(PointerStart::offTheClip, PointerStart::overTheArea),
                         [](const auto& info) {
                             return std::string(info.param == PointerStart::offTheClip ? "ComesToTheClip"
                                                                                       : "RestsOnTheArea");
                         });

}
