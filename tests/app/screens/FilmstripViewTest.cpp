/*
 * Drives a FilmstripView over an AppState and checks its counters, its clicks and glides, the
 * pixels of a rejected clip and how many thumbnails it asks for. Each test hands a state to
 * open(), which builds and shows the strip on it. Tests then change the session directly and must
 * announce it with sessionChanged() or cursorMoved(), which the strip follows. Glides take time,
 * so positions and pixels are read only after waiting for them to end.
 */
#include "screens/FilmstripView.h"

#include "AppStateTestAccess.h"
#include "CullFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "screens/Style.h"

#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

class FilmstripViewTest : public ::testing::Test, public CullFixture {
public:
    void SetUp() override { widgetTestApplication(); }

    // Takes ownership of the state and keeps it in the fixture, because the strip holds on to it.
    // The height comes from the strip's own size hint; only the width is chosen here.
    void open(std::unique_ptr<AppState> made)
    {
        state = std::move(made);
        strip = std::make_unique<FilmstripView>(*state);
        strip->resize(900, strip->sizeHint().height());
        strip->show();
    }

    // At the last shot advance() returns false and nothing is announced, as the cursor has not
    // moved.
    void step()
    {
        if (state->session()->advance())
            state->cursorMoved();
    }

    // The middle of the current cell lies in the middle of the strip (or as near as the ends allow).
    bool centredOnCurrent() const
    {
        // One pixel of slack covers integer rounding: a cell 60 wide starting at 170 ends at 229,
        // so its centre is 199, while the middle of a strip 400 wide is 200.
        return !strip->isGliding() && strip->centeredID() == state->session()->currentItem()->id()
            && std::abs(strip->cellRect(state->session()->currentIndex()).center().x() - strip->width() / 2) <= 1;
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<FilmstripView> strip;
};

TEST_F(FilmstripViewTest, CountersTellThePositionAndTheRejects)
{
    open(makeState());
    EXPECT_EQ(strip->positionText(), QStringLiteral("1 / %1").arg(state->session()->items().size()));
    EXPECT_EQ(strip->rejectedText(), "0 rejected");
    EXPECT_EQ(strip->rejectedColor(), Style::secondary());
    // Toggling alters only the session; the call after it is what tells the strip.
    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    EXPECT_EQ(strip->rejectedText(), "1 rejected");
    EXPECT_EQ(strip->rejectedColor(), Style::red());
    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    EXPECT_EQ(strip->rejectedColor(), Style::secondary());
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

    // A turn of -360 is three standard wheel notches of 120. The event is sent and not posted, so
    // the strip has handled it by the time the next line looks at the centred cell.
    QWheelEvent wheel(QPointF(300, 30), strip->mapToGlobal(QPointF(300, 30)), QPoint(), QPoint(0, -360),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(strip.get(), &wheel);
    EXPECT_NE(strip->centeredID(), state->session()->currentItem()->id());
    // Rejecting leaves the cursor on cell 5, so the glide that follows is a return to the current
    // cell and not a move to another.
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
    // A glide would shift the cell between the grab and the reading of its rectangle, and a
    // missing thumbnail would leave nothing to judge the dimming by.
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
        // The number is padded to five digits, so 7 gives IMG_00007.JPG and every path is
        // distinct. The files need not exist, since requests are counted and not loaded pictures.
        const QString path = QStringLiteral("/nowhere/DCIM/IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
        items.emplace_back(path, MediaKind::photo, std::nullopt, path, std::nullopt);
    }
    auto made = makeState(false);
    AppStateTestAccess::setSession(*made, std::make_unique<CullSession>(std::move(items), QSet<QString>{}, 5000));
    AppStateTestAccess::setPhase(*made, AppPhase::culling());
    open(std::move(made));
    ASSERT_TRUE(waitUntil([&] { return centredOnCurrent() && strip->thumbnailRequests() > 0; }));
    // Both ends are inclusive, hence the one added: cells 10 to 24 are 15 cells.
    const auto [first, last] = strip->visibleRange();
    const qint64 inView = last - first + 1;
    EXPECT_EQ(strip->thumbnailRequests(), inView);
    for (int i = 0; i < 100; ++i) {
        step();
        // Waiting out each glide keeps the steps apart, so the count reflects a hundred separate
        // moves.
        ASSERT_TRUE(waitUntil([&] { return centredOnCurrent(); }));
    }
    // Each step brings one new cell into view.
    EXPECT_GE(strip->thumbnailRequests(), inView + 100);
    // With 15 cells in view the total must lie between 115 and 125. Asking again for the whole
    // view at every step would add some 1500 and fail.
    EXPECT_LE(strip->thumbnailRequests(), inView + 110);
}

}
