// The compare view over the cull screen, offscreen, on a card with a burst of six whose pictures
// tell by their colour which pixel is shown.
#include "screens/compare/CompareView.h"

#include "BurstCard.h"
#include "QtPrinters.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "screens/compare/ComparePane.h"
#include "screens/common/ZoomView.h"
#include "screens/cull/CullScreen.h"
#include "screens/cull/FittedImageView.h"
#include "screens/common/RatingStars.h"
#include "screens/cull/RejectedBadge.h"
#include "state/AppState.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

using Key = KeyEvent::Key;

// A step of the pictures' colour is some four pixels; the JPEG moves colours by a step or two.
constexpr double tolerance = 10;

// The standard burst with one shot turned a quarter, so that its focus point must be carried
// through the orientation.
QList<BurstCard::Shot> shots()
{
    QList<BurstCard::Shot> result = BurstCard::standardShots();
    result[3].orientation = 6;
    return result;
}

class CompareViewTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { card = new BurstCard(shots()); }
    static void TearDownTestSuite()
    {
        delete card;
        card = nullptr;
    }

    void SetUp() override
    {
        widgetTestApplication();
        AppState::Environment surroundings;
        surroundings.sessionDirectory = temp.path() + "/sessions";
        surroundings.preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
        surroundings.videoOutput = VideoPlayer::Output::Headless;
        state = std::make_unique<AppState>(std::move(surroundings));
        state->start();
        state->offerFolderCard(card->card());
        state->startCulling();
        ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
        screen = std::make_unique<CullScreen>(*state);
        screen->resize(1200, 700);
        screen->show();
    }

    void TearDown() override
    {
        screen.reset();
        state.reset();
    }

    void at(qint64 index)
    {
        state->session()->jump(index);
        state->cursorMoved();
    }
    bool press(Key key) { return state->handleKeyDown(KeyEvent::of(key)); }
    bool type(const char* characters) { return state->handleKeyDown(KeyEvent::typed(characters)); }
    CompareView& view() const { return *screen->compareView(); }
    const std::vector<ComparePane*>& panes() const { return view().panes(); }
    QStringList shownNames() const
    {
        QStringList names;
        for (const ComparePane* pane : panes())
            names.append(pane->item().filename());
        return names;
    }
    bool allSharp() const
    {
        return std::all_of(panes().begin(), panes().end(), [](const ComparePane* pane) {
            return !pane->picture()->image().isNull() && !pane->picture()->isRough();
        });
    }
    bool allZoomedIn() const
    {
        return std::all_of(panes().begin(), panes().end(), [](const ComparePane* pane) {
            return pane->zoom() && !pane->zoom()->fullImage().isNull() && pane->zoom()->anchor();
        });
    }
    // The stored pixel each pane shows at its centre, read from what it draws.
    std::vector<QPointF> centres() const
    {
        std::vector<QPointF> result;
        for (ComparePane* pane : panes()) {
            ZoomView* zoom = pane->zoom();
            result.push_back(BurstCard::positionOf(zoom->grab().toImage().pixelColor(zoom->width() / 2, zoom->height() / 2)));
        }
        return result;
    }
    std::vector<QPointF> pictureCorners() const
    {
        std::vector<QPointF> result;
        for (ComparePane* pane : panes())
            result.push_back(pane->zoom()->pictureRect().topLeft());
        return result;
    }

    static BurstCard* card;
    QTemporaryDir temp;
    std::unique_ptr<AppState> state;
    std::unique_ptr<CullScreen> screen;
};

BurstCard* CompareViewTest::card = nullptr;

TEST_F(CompareViewTest, TheBurstSideBySideScrolledWithTheActiveShot)
{
    at(1);
    ASSERT_TRUE(type("c"));
    ASSERT_TRUE(view().isVisible());
    EXPECT_FALSE(screen->picture()->isVisible());
    EXPECT_EQ(view().geometry(), screen->imageArea());
    EXPECT_EQ(shownNames(), (QStringList{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG"}));
    ASSERT_TRUE(waitUntil([&] { return allSharp(); }));

    // 1200 × 600 or so is closer to square than to four across: a 2 × 2 grid.
    EXPECT_EQ(view().columns(), 2);
    EXPECT_EQ(panes()[1]->y(), panes()[0]->y());
    EXPECT_GT(panes()[2]->y(), panes()[0]->y());
    screen->resize(2600, 600);
    EXPECT_EQ(view().columns(), 4);
    for (const ComparePane* pane : panes())
        EXPECT_EQ(pane->y(), panes()[0]->y());
    EXPECT_GT(panes()[3]->x(), panes()[2]->x());

    // The active shot is outlined, the others are not.
    for (ComparePane* pane : panes()) {
        SCOPED_TRACE(pane->item().filename().toStdString());
        const bool active = pane->item().filename() == "IMG_0002.JPG";
        EXPECT_EQ(pane->isActive(), active);
        EXPECT_EQ(pane->grab().toImage().pixelColor(pane->width() / 2, 0), active ? QColor(Qt::white) : QColor(Qt::black));
    }

    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(press(Key::right));
    EXPECT_EQ(state->session()->currentIndex(), 5);
    EXPECT_EQ(view().firstShown(), 2);
    EXPECT_EQ(shownNames(), (QStringList{"IMG_0003.JPG", "IMG_0004.JPG", "IMG_0005.JPG", "IMG_0006.JPG"}));
    EXPECT_TRUE(panes()[3]->isActive());
    ASSERT_TRUE(press(Key::left));
    EXPECT_EQ(view().firstShown(), 2);
    EXPECT_TRUE(panes()[2]->isActive());
    ASSERT_TRUE(waitUntil([&] { return allSharp(); }));
}

// A click makes a pane's shot the active one, as the arrows do, and the compare view stays.
TEST_F(CompareViewTest, AClickedPaneBecomesTheActiveShot)
{
    at(0);
    ASSERT_TRUE(type("c"));
    ComparePane* third = view().paneAt(2);
    ASSERT_NE(third, nullptr);
    QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
    EXPECT_EQ(state->session()->currentIndex(), 2);
    EXPECT_TRUE(state->comparing());
    EXPECT_TRUE(view().paneAt(2)->isActive());
    EXPECT_FALSE(view().paneAt(0)->isActive());
}

TEST_F(CompareViewTest, EachPaneSaysWhichShotItIsAndWhetherItIsRejected)
{
    at(2);
    ASSERT_TRUE(type("c"));
    ASSERT_TRUE(type("x"));
    ComparePane* active = view().paneAt(2);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->accessibleName(), "IMG_0003.JPG, 3 of 6, rejected, active");
    EXPECT_EQ(view().paneAt(1)->accessibleName(), "IMG_0002.JPG, 2 of 6");
    EXPECT_EQ(active->nameLabel()->text(), "IMG_0003.JPG");
    EXPECT_TRUE(active->badge()->isVisible());
    // In the corner of the picture, not of the bars beside it.
    ASSERT_TRUE(waitUntil([&] { return allSharp(); }));
    EXPECT_GT(active->picture()->pictureRect().left(), 0);
    EXPECT_EQ(active->badge()->pos(), active->pictureArea().topLeft() + active->picture()->pictureRect().topLeft()
                                          + QPoint(RejectedBadge::inset, RejectedBadge::inset));

    ASSERT_TRUE(state->handleKeyDown(KeyEvent::shifted(KeyEvent::typed("x"))));
    // Shift+X rejected the others and left the active shot as it was.
    for (qint64 i = 0; i < 4; ++i)
        EXPECT_TRUE(view().paneAt(i)->badge()->isVisible()) << i;
    state->undoDecision();
    for (qint64 i = 0; i < 4; ++i)
        EXPECT_EQ(view().paneAt(i)->badge()->isVisible(), i == 2) << i;

    // A mark beside the name, for whoever has something to say about the shot; a pane scrolled
    // into view later asks for its own.
    view().setMarks([](const MediaItem& item) { return item.filename() == "IMG_0003.JPG" ? QString("Sharpest") : QString("80 %"); });
    EXPECT_TRUE(active->markLabel()->isVisible());
    EXPECT_EQ(active->markLabel()->text(), "Sharpest");
    EXPECT_GT(active->markLabel()->x(), active->nameLabel()->x());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(press(Key::right));
    ASSERT_NE(view().paneAt(5), nullptr);
    EXPECT_EQ(view().paneAt(5)->markLabel()->text(), "80 %");
}

TEST_F(CompareViewTest, ZoomCentresEachShotOnItsOwnFocusPointAndPansThemTogether)
{
    at(1);
    ASSERT_TRUE(type("c"));
    ASSERT_TRUE(type("z"));
    ASSERT_TRUE(waitUntil([&] { return allZoomedIn(); }));
    const std::vector<QPointF> opened = centres();
    ASSERT_EQ(opened.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QPoint focus = card->shots()[qsizetype(i)].focus;
        EXPECT_NEAR(opened[i].x(), focus.x(), tolerance);
        EXPECT_NEAR(opened[i].y(), focus.y(), tolerance);
        EXPECT_FALSE(panes()[i]->picture()->isVisible());
    }

    // The arrows pan every shot alike: a step left shows 80 pixels more on the left of each.
    const std::vector<QPointF> before = pictureCorners();
    ASSERT_TRUE(press(Key::left));
    ASSERT_TRUE(press(Key::up));
    const std::vector<QPointF> stepped = pictureCorners();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(stepped[i] - before[i], QPointF(80, 80)) << i;

    // A drag on one shot moves them all while it goes on.
    ZoomView* dragged = panes()[2]->zoom();
    const QPoint from = dragged->rect().center();
    QTest::mousePress(dragged, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(40, -30)), dragged->mapToGlobal(QPointF(from + QPoint(40, -30))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dragged, &move);
    const std::vector<QPointF> dragging = pictureCorners();
    const std::vector<QPointF> shown = centres();
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dragging[i] - stepped[i], QPointF(40, -30));
        // Moved right and down by the pan, the picture shows what lay left of and above the focus
        // (in stored pixels for the unturned shots; the turned one moved alike, as its corner shows).
        if (card->shots()[qsizetype(i)].orientation == 1) {
            EXPECT_NEAR(shown[i].x(), opened[i].x() - 120, tolerance);
            EXPECT_NEAR(shown[i].y(), opened[i].y() - 50, tolerance);
        }
    }
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, from + QPoint(40, -30));
    EXPECT_EQ(state->zoomPan(), QSizeF(120, 50));

    ASSERT_TRUE(type("z"));
    for (const ComparePane* pane : panes()) {
        EXPECT_EQ(pane->zoom(), nullptr);
        EXPECT_TRUE(pane->picture()->isVisible());
    }
}

TEST_F(CompareViewTest, EscReturnsToTheCullScreenOnTheActiveShot)
{
    at(0);
    ASSERT_TRUE(type("c"));
    ASSERT_TRUE(press(Key::right));
    ASSERT_TRUE(press(Key::right));
    ASSERT_TRUE(waitUntil([&] { return allSharp(); }));
    ASSERT_TRUE(press(Key::escape));
    EXPECT_FALSE(view().isVisible());
    EXPECT_TRUE(panes().empty());
    EXPECT_EQ(state->session()->currentIndex(), 2);
    EXPECT_TRUE(screen->picture()->isVisible());
    // The cull screen shows the shot the compare ended on, sharp.
    ASSERT_TRUE(waitUntil([&] { return !screen->currentImage().isNull() && !screen->isStale(); }));
    EXPECT_EQ(screen->picture()->accessibleName().section(',', 0, 0), "IMG_0003.JPG");
}

}

namespace {

// The panes carry what is known of their shots: the stars given in the compare view (undone like
// any decision) and, once every shot of the burst is scored, which is sharpest and how the others
// compare with it.
TEST_F(CompareViewTest, PanesShowTheStarsAndTheSharpnessOfTheirShots)
{
    screen.reset();
    state.reset();
    AppState::Environment surroundings;
    surroundings.sessionDirectory = temp.path() + "/sessions";
    surroundings.preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
    surroundings.videoOutput = VideoPlayer::Output::Headless;
    surroundings.sharpness = [](const MediaItem& item) -> std::optional<double> {
        return item.filename() == "IMG_0003.JPG" ? 0.004 : item.filename() == "IMG_0001.JPG" ? 0.001 : 0.003;
    };
    state = std::make_unique<AppState>(std::move(surroundings));
    state->start();
    state->offerFolderCard(card->card());
    state->startCulling();
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
    screen = std::make_unique<CullScreen>(*state);
    screen->resize(1200, 700);
    screen->show();

    at(1);
    ASSERT_TRUE(type("c"));
    ASSERT_TRUE(waitUntil([&] { return view().paneAt(2) && view().paneAt(2)->markLabel()->text() == "Sharpest"; }));
    EXPECT_EQ(view().paneAt(0)->markLabel()->text(), "25 % of the sharpest");
    EXPECT_EQ(view().paneAt(1)->markLabel()->text(), "75 % of the sharpest");

    ComparePane* active = view().paneAt(1);
    EXPECT_FALSE(active->stars()->isVisible());
    ASSERT_TRUE(type("4"));
    EXPECT_EQ(state->session()->rating(active->item()), 4);
    EXPECT_TRUE(active->stars()->isVisible());
    EXPECT_EQ(active->stars()->stars(), 4);
    EXPECT_EQ(active->accessibleName(), "IMG_0002.JPG, 2 of 6, 4 stars, active");
    EXPECT_FALSE(view().paneAt(2)->stars()->isVisible());
    ASSERT_TRUE(type("0"));
    EXPECT_FALSE(active->stars()->isVisible());
    state->undoDecision();
    EXPECT_EQ(active->stars()->stars(), 4);
    state->undoDecision();
    EXPECT_FALSE(active->stars()->isVisible());
    EXPECT_TRUE(state->comparing());
}

}
