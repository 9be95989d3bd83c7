#include "screens/cull/FilmstripView.h"

#include "AppStateTestAccess.h"
#include "CullFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "decode/DecodePipeline.h"
#include "screens/common/Style.h"
#include "screens/cull/FilmstripAccessible.h"
#include "session/CullSession.h"

#include <QWheelEvent>
#include <QtTest/QTest>
#include <algorithm>
#include <vector>
#include <gtest/gtest.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

class FilmstripViewTest : public ::testing::Test, public CullFixture {
public:
    void SetUp() override { widgetTestApplication(); }

    void TearDown() override
    {
        codecs->releaseAll();
        strip.reset();
        state.reset();
    }

    void open(std::unique_ptr<AppState> made)
    {
        state = std::move(made);
        strip = std::make_unique<FilmstripView>(*state);
        strip->resize(900, strip->sizeHint().height());
        strip->show();
    }

    void step()
    {
        if (state->session()->advance())
            state->cursorMoved();
    }

    // The middle of the current cell lies in the middle of the strip (or as near as the ends allow).
    bool centredOnCurrent() const
    {
        return !strip->isGliding() && strip->centeredID() == state->session()->currentItem()->id()
            && std::abs(strip->cellRect(state->session()->currentIndex()).center().x() - strip->width() / 2) <= 1;
    }

    // The strip holds a loaded thumbnail for every cell in view and for no other.
    bool loadedExactlyInView() const
    {
        const auto [first, last] = strip->visibleRange();
        return strip->loadedThumbnails() == last - first + 1;
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<FilmstripView> strip;
};

// Shots of their own ids, all showing the display file of one shot of the sample card.
std::vector<MediaItem> shotsOf(const MediaItem& shot, const QString& prefix, int count)
{
    std::vector<MediaItem> items;
    for (int i = 0; i < count; ++i)
        items.emplace_back(QStringLiteral("%1 %2").arg(prefix).arg(i), MediaKind::photo, std::nullopt,
                           shot.displayURL(), std::nullopt);
    return items;
}

TEST_F(FilmstripViewTest, CountersTellThePositionAndTheRejects)
{
    open(makeState());
    EXPECT_EQ(strip->positionText(), QStringLiteral("1 / %1").arg(state->session()->items().size()));
    EXPECT_EQ(strip->rejectedText(), "0 rejected");
    EXPECT_EQ(strip->rejectedColor(), Style::secondary());
    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    EXPECT_EQ(strip->rejectedText(), "1 rejected");
    EXPECT_EQ(strip->rejectedColor(), Style::red());
    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    EXPECT_EQ(strip->rejectedColor(), Style::secondary());
}

// Shots seconds apart as listed, each showing the display file of one shot of the sample card:
// 0 and 0.4 form a burst, 20, 20.5 and 21.2 another.
std::vector<MediaItem> burstShots(const MediaItem& shot)
{
    const QDateTime start(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    std::vector<MediaItem> items;
    int i = 0;
    for (const double seconds : {0.0, 0.4, 10.0, 20.0, 20.5, 21.2, 40.0})
        items.emplace_back(QStringLiteral("burst %1").arg(i++), MediaKind::photo, std::nullopt, shot.displayURL(),
                           std::nullopt, start.addMSecs(qint64(seconds * 1000)));
    return items;
}

TEST_F(FilmstripViewTest, TheCounterAndTheCellNamesTellTheShotsPlaceInItsBurst)
{
    open(makeState());
    const MediaItem shot = state->session()->items()[size_t(indexOf(*state, "IMG_0001.JPG"))];
    AppStateTestAccess::setSession(*state, std::make_unique<CullSession>(burstShots(shot), QSet<QString>{}, 0));
    struct Case {
        qint64 index;
        const char* burst;
    };
    for (const Case c : {Case{0, "burst 1 of 2"}, Case{1, "burst 2 of 2"}, Case{2, ""}, Case{4, "burst 2 of 3"},
                         Case{6, ""}}) {
        state->session()->jump(c.index);
        state->cursorMoved();
        EXPECT_EQ(strip->burstText(), c.burst) << c.index;
        const QString name = FilmstripAccessible::shotName(*state->session(), c.index);
        const QString expected = QStringLiteral("IMG_0001.JPG, shot %1 of 7").arg(c.index + 1);
        EXPECT_EQ(name, *c.burst ? expected + ", " + c.burst : expected);
    }
}

TEST_F(FilmstripViewTest, ALineRunsUnderTheCellsOfEachBurstAndNowhereElse)
{
    open(makeState());
    const MediaItem shot = state->session()->items()[size_t(indexOf(*state, "IMG_0001.JPG"))];
    AppStateTestAccess::setSession(*state, std::make_unique<CullSession>(burstShots(shot), QSet<QString>{}, 0));
    ASSERT_TRUE(waitUntil([&] { return !strip->isGliding() && strip->visibleRange().second == 6; }));
    const QImage picture = strip->grab().toImage();
    const auto lit = [&](int x) { return picture.pixelColor(x, FilmstripView::burstLineTop).lightness() > 80; };
    const std::vector<bool> inBurst{true, true, false, true, true, true, false};
    for (qint64 index = 0; index < 7; ++index) {
        const QRect cell = strip->cellRect(index);
        EXPECT_EQ(lit(cell.center().x()), inBurst[size_t(index)]) << "under cell " << index;
        EXPECT_EQ(lit(cell.left()), inBurst[size_t(index)]) << "under the left edge of cell " << index;
        // Across the gap to the next cell only when both are in the same burst.
        if (index < 6) {
            EXPECT_EQ(lit(cell.right() + FilmstripView::cellSpacing / 2), inBurst[size_t(index)] && inBurst[size_t(index) + 1])
                << "after cell " << index;
        }
    }
    // Not over the cells: the thumbnails stay clear of it.
    EXPECT_GT(FilmstripView::burstLineTop, strip->cellRect(0).bottom());
    EXPECT_LT(FilmstripView::burstLineTop + FilmstripView::burstLineHeight, FilmstripView::stripHeight + 1);
}

TEST_F(FilmstripViewTest, AClickJumpsAndTheStripGlidesBackAfterAHandScroll)
{
    open(makeState());
    // Narrower than the cells, so the strip scrolls.
    strip->resize(400, strip->height());
    const qint64 before = state->changeCount();
    QTest::mouseClick(strip.get(), Qt::LeftButton, {}, strip->cellRect(5).center());
    EXPECT_EQ(state->session()->currentIndex(), 5);
    EXPECT_GT(state->changeCount(), before);
    ASSERT_TRUE(waitUntil([&] { return centredOnCurrent(); }));

    // Clicking the current cell still counts as a move.
    const qint64 again = state->changeCount();
    QTest::mouseClick(strip.get(), Qt::LeftButton, {}, strip->cellRect(5).center());
    EXPECT_GT(state->changeCount(), again);

    QWheelEvent wheel(QPointF(300, 30), strip->mapToGlobal(QPointF(300, 30)), QPoint(), QPoint(0, -360),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(strip.get(), &wheel);
    EXPECT_NE(strip->centeredID(), state->session()->currentItem()->id());
    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    EXPECT_TRUE(strip->isGliding());
    ASSERT_TRUE(waitUntil([&] { return centredOnCurrent(); }));
}

TEST_F(FilmstripViewTest, ARejectedClipIsDimmedCrossedAndMarked)
{
    open(makeState());
    const qint64 clip = indexOf(*state, "IMG_0009.MP4");
    state->session()->toggleReject(state->session()->items()[size_t(clip)].id());
    state->sessionChanged();
    ASSERT_TRUE(waitUntil([&] { return strip->loadedThumbnails() >= 8 && !strip->isGliding(); }));
    const QImage shot = strip->grab().toImage();
    const QRect cell = strip->cellRect(clip);
    const QColor cross = shot.pixelColor(cell.center());
    EXPECT_GT(cross.red(), 180);
    EXPECT_LT(cross.green(), 110);
    // The play mark in the bottom-right corner, 4 in.
    const QColor play = shot.pixelColor(cell.right() - 4 - 5, cell.bottom() - 4 - 6);
    EXPECT_GT(play.lightness(), 150);
    // Dimmed: the poster's bright top-left block shows darker than on a plain cell.
    const QColor dim = shot.pixelColor(cell.left() + 8, cell.top() + 30);
    EXPECT_LT(dim.lightness(), 110);
}

TEST_F(FilmstripViewTest, OnTenThousandShotsOnlyCellsInViewAskForThumbnails)
{
    std::vector<MediaItem> items;
    for (int i = 0; i < 10000; ++i) {
        const QString path = QStringLiteral("/nowhere/DCIM/IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
        items.emplace_back(path, MediaKind::photo, std::nullopt, path, std::nullopt);
    }
    auto made = makeState(false);
    AppStateTestAccess::setSession(*made, std::make_unique<CullSession>(std::move(items), QSet<QString>{}, 5000));
    AppStateTestAccess::setPhase(*made, AppPhase::culling());
    open(std::move(made));
    ASSERT_TRUE(waitUntil([&] { return centredOnCurrent() && strip->thumbnailRequests() > 0; }));
    const auto [first, last] = strip->visibleRange();
    const qint64 inView = last - first + 1;
    EXPECT_EQ(strip->thumbnailRequests(), inView);
    for (int i = 0; i < 100; ++i) {
        step();
        ASSERT_TRUE(waitUntil([&] { return centredOnCurrent(); }));
    }
    // Each step brings one new cell into view.
    EXPECT_GE(strip->thumbnailRequests(), inView + 100);
    EXPECT_LE(strip->thumbnailRequests(), inView + 110);
}

// Every decode worker is kept busy, so the thumbnails the strip asks for stay queued. The cells then
// leave, scrolled far out of view or swept away with their session: their queued decodes are dropped,
// and once the workers are free only the cells now in view are decoded.
TEST_F(FilmstripViewTest, CellsThatGoWithdrawTheirQueuedThumbnails)
{
    enum class Departure { scrolledFarAway, sessionReplaced };
    for (const Departure departure : {Departure::scrolledFarAway, Departure::sessionReplaced}) {
        SCOPED_TRACE(departure == Departure::scrolledFarAway ? "scrolled far away" : "session replaced");
        auto made = makeState();
        const MediaItem goneShot = made->session()->items()[size_t(indexOf(*made, "IMG_0005.HIF"))];
        const MediaItem keptShot = made->session()->items()[size_t(indexOf(*made, "IMG_0004.JPG"))];
        const MediaItem filler = made->session()->items()[size_t(indexOf(*made, "IMG_0002.JPG"))];
        // The first twenty cells show the shot whose thumbnails are to be withdrawn, the rest another.
        std::vector<MediaItem> items = shotsOf(goneShot, "gone", 20);
        for (MediaItem& item : shotsOf(keptShot, "kept", 80))
            items.push_back(std::move(item));
        AppStateTestAccess::setSession(*made, std::make_unique<CullSession>(std::move(items), QSet<QString>{}, 0));
        // The prefetch the cull started has ended, so nothing but the strip waits for a worker.
        ASSERT_TRUE(waitUntil([&] { return made->pipeline().inFlight().result().isEmpty(); }));

        // As many decodes as the pipeline runs at once, each held in a full-size decode of its own.
        const int workers = DecodePipeline::workerCount();
        const int fullsBefore = codecs->calls("IMG_0002.JPG full");
        codecs->hold("IMG_0002.JPG full");
        // Kept until the end, so nothing counts these decodes as unwanted and sets them aside.
        std::vector<QFuture<std::optional<QImage>>> fills;
        for (int i = 0; i < workers; ++i) {
            fills.push_back(made->pipeline().fullImage(MediaItem(QStringLiteral("worker %1").arg(i), MediaKind::photo,
                                                                 std::nullopt, filler.displayURL(), std::nullopt)));
        }
        ASSERT_TRUE(waitUntil([&] { return codecs->calls("IMG_0002.JPG full") == fullsBefore + workers; }));

        const int goneBefore = codecs->calls("IMG_0005.HIF thumb");
        const int keptBefore = codecs->calls("IMG_0004.JPG thumb");
        open(std::move(made));
        const auto [firstAtStart, lastAtStart] = strip->visibleRange();
        ASSERT_LT(lastAtStart, 20);
        const qint64 inViewAtStart = lastAtStart - firstAtStart + 1;
        ASSERT_TRUE(waitUntil([&] { return strip->thumbnailRequests() == inViewAtStart; }));

        if (departure == Departure::scrolledFarAway) {
            const QPoint middle(strip->width() / 2, FilmstripView::stripHeight / 2);
            const int pitch = FilmstripView::thumbSize + FilmstripView::cellSpacing;
            QWheelEvent wheel(middle, strip->mapToGlobal(middle), QPoint(-80 * pitch, 0), QPoint(), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(strip.get(), &wheel);
        } else {
            AppStateTestAccess::setSession(
                *state, std::make_unique<CullSession>(shotsOf(keptShot, "next", 100), QSet<QString>{}, 60));
        }
        strip->repaint();
        const auto [first, last] = strip->visibleRange();
        ASSERT_GE(first, 50);
        ASSERT_EQ(strip->thumbnailRequests(), inViewAtStart + (last - first + 1));
        // Answered by the strand after it has taken in every withdrawal made above.
        state->pipeline().inFlight().waitForFinished();

        codecs->release("IMG_0002.JPG full");
        ASSERT_TRUE(waitUntil([&] { return loadedExactlyInView(); }));
        EXPECT_EQ(codecs->calls("IMG_0004.JPG thumb"), keptBefore + (last - first + 1));
        // A prefetch waits behind every caller's decode: once it has run, any thumbnail decode still
        // queued has been started.
        const int screensBefore = codecs->calls("IMG_0002.JPG screen");
        const MediaItem behindAll(QStringLiteral("behind"), MediaKind::photo, std::nullopt, filler.displayURL(),
                                  std::nullopt);
        QFuture<void> behind = state->pipeline().prefetch({behindAll}, 0, 2 * DecodePipeline::thumbnailMaxPixel);
        ASSERT_TRUE(waitUntil([&] { return behind.isFinished(); }));
        ASSERT_EQ(codecs->calls("IMG_0002.JPG screen"), screensBefore + 1);
        EXPECT_EQ(codecs->calls("IMG_0005.HIF thumb"), goneBefore);
        TearDown();
    }
}

}
