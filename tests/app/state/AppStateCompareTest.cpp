// The compare view's keys, headless: through AppState::handleKeyDown on a card with a burst of six
// (positions 0 … 5) and two single shots (6, 7).
#include "state/AppState.h"

#include "AppPhasePrinter.h"
#include "BurstCard.h"
#include "QtPrinters.h"
#include "TestApplication.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Key = KeyEvent::Key;

class AppStateCompareTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        testApplication();
        card = new BurstCard;
    }
    static void TearDownTestSuite()
    {
        delete card;
        card = nullptr;
    }

    void SetUp() override
    {
        AppState::Environment environment;
        environment.sessionDirectory = temp.path() + "/sessions";
        environment.preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
        environment.videoOutput = VideoPlayer::Output::Headless;
        state = std::make_unique<AppState>(std::move(environment));
        state->start();
        state->offerFolderCard(card->card());
        state->startCulling();
        ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
        ASSERT_EQ(state->session()->items().size(), 8u);
    }

    void at(qint64 index)
    {
        state->session()->jump(index);
        state->cursorMoved();
    }
    bool press(Key key) { return state->handleKeyDown(KeyEvent::of(key)); }
    bool type(const char* characters) { return state->handleKeyDown(KeyEvent::typed(characters)); }
    bool shiftType(const char* characters) { return state->handleKeyDown(KeyEvent::shifted(KeyEvent::typed(characters))); }
    qint64 cursor() const { return state->session()->currentIndex(); }
    bool rejected(qint64 index) const { return state->session()->isRejected(state->session()->items()[size_t(index)]); }
    std::vector<qint64> rejects() const
    {
        std::vector<qint64> result;
        for (qint64 i = 0; i < 8; ++i)
            if (rejected(i))
                result.push_back(i);
        return result;
    }

    static BurstCard* card;
    QTemporaryDir temp;
    std::unique_ptr<AppState> state;
};

BurstCard* AppStateCompareTest::card = nullptr;

TEST_F(AppStateCompareTest, COpensTheBurstOfTheShotAndEscOrCReturnsOnTheActiveShot)
{
    for (const Key close : {Key::escape, Key::other}) {
        SCOPED_TRACE(close == Key::escape ? "Esc" : "C");
        at(2);
        ASSERT_TRUE(type("c"));
        ASSERT_TRUE(state->comparing());
        EXPECT_EQ(state->compared(), (Burst{0, 6, 1}));
        EXPECT_EQ(cursor(), 2);
        EXPECT_TRUE(press(Key::right));
        EXPECT_TRUE(press(Key::right));
        EXPECT_EQ(cursor(), 4);
        EXPECT_TRUE(close == Key::escape ? press(Key::escape) : type("c"));
        EXPECT_FALSE(state->comparing());
        EXPECT_EQ(state->phase(), AppPhase::culling());
        EXPECT_EQ(cursor(), 4);
    }
}

TEST_F(AppStateCompareTest, TheArrowsMoveTheActiveShotWithinTheGroupOnly)
{
    at(0);
    ASSERT_TRUE(type("c"));
    EXPECT_TRUE(press(Key::left));
    EXPECT_EQ(cursor(), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(press(Key::right));
    // The last shot of the burst holds: → neither leaves the compare nor opens the review.
    EXPECT_EQ(cursor(), 5);
    EXPECT_TRUE(state->comparing());
    EXPECT_EQ(state->phase(), AppPhase::culling());
    EXPECT_TRUE(press(Key::left));
    EXPECT_EQ(cursor(), 4);
    // Up and down only pan, and only zoomed.
    EXPECT_FALSE(press(Key::up));
    EXPECT_FALSE(press(Key::down));
    // Return and I are not the compare view's keys.
    EXPECT_FALSE(press(Key::returnKey));
    EXPECT_FALSE(type("i"));
    EXPECT_EQ(state->phase(), AppPhase::culling());
}

TEST_F(AppStateCompareTest, XRejectsOrTakesBackTheActiveShotWithoutMovingOn)
{
    at(3);
    ASSERT_TRUE(type("c"));
    EXPECT_TRUE(type("x"));
    EXPECT_EQ(rejects(), std::vector<qint64>{3});
    EXPECT_EQ(cursor(), 3);
    EXPECT_TRUE(type("x"));
    EXPECT_EQ(rejects(), std::vector<qint64>{});
    EXPECT_EQ(cursor(), 3);
}

TEST_F(AppStateCompareTest, ShiftXRejectsTheOthersOfTheBurstAndOneUndoTakesThemBack)
{
    at(1);
    state->session()->toggleReject(state->session()->items()[4].id());
    state->sessionChanged();
    ASSERT_TRUE(type("c"));
    ASSERT_TRUE(press(Key::right));
    ASSERT_EQ(cursor(), 2);
    EXPECT_TRUE(shiftType("x"));
    EXPECT_EQ(rejects(), (std::vector<qint64>{0, 1, 3, 4, 5}));
    EXPECT_EQ(cursor(), 2);
    EXPECT_TRUE(state->comparing());

    state->undoDecision();
    // The shot rejected before stays rejected; the group's rejects went in one step.
    EXPECT_EQ(rejects(), std::vector<qint64>{4});
    EXPECT_EQ(cursor(), 2);
    EXPECT_TRUE(state->comparing());
    // With the others rejected already, Shift+X changes nothing and records nothing.
    EXPECT_TRUE(shiftType("x"));
    EXPECT_TRUE(shiftType("x"));
    state->undoDecision();
    EXPECT_EQ(rejects(), std::vector<qint64>{4});
}

TEST_F(AppStateCompareTest, ShiftXOnTheCullScreenRejectsTheOthersOfABurstOnly)
{
    at(5);
    EXPECT_TRUE(shiftType("x"));
    EXPECT_EQ(rejects(), (std::vector<qint64>{0, 1, 2, 3, 4}));
    EXPECT_EQ(cursor(), 5);
    EXPECT_FALSE(state->comparing());
    // A single shot has no others: the key is not taken, and Shift does not make it an X.
    at(6);
    EXPECT_FALSE(shiftType("x"));
    EXPECT_FALSE(rejected(6));
    EXPECT_EQ(cursor(), 6);
}

TEST_F(AppStateCompareTest, OutsideABurstCComparesTheShotWithTheNext)
{
    at(6);
    ASSERT_TRUE(type("c"));
    EXPECT_EQ(state->compared(), (Burst{6, 2, 0}));
    EXPECT_TRUE(press(Key::right));
    EXPECT_EQ(cursor(), 7);
    EXPECT_TRUE(shiftType("x"));
    EXPECT_EQ(rejects(), std::vector<qint64>{6});
    EXPECT_TRUE(press(Key::escape));
    // The last shot has no next: it is compared with the one before.
    at(7);
    ASSERT_TRUE(type("c"));
    EXPECT_EQ(state->compared(), (Burst{6, 2, 0}));
    EXPECT_EQ(cursor(), 7);
}

TEST_F(AppStateCompareTest, ZZoomsAllAndTheArrowsThenPanThemTogether)
{
    at(2);
    ASSERT_TRUE(type("c"));
    state->setZoomPan(QSizeF(5, 5));
    EXPECT_TRUE(type("z"));
    EXPECT_TRUE(state->zoomed());
    // Each zoom opens on the focus points, unpanned.
    EXPECT_EQ(state->zoomPan(), QSizeF(0, 0));
    EXPECT_TRUE(press(Key::left));
    EXPECT_TRUE(press(Key::up));
    EXPECT_TRUE(press(Key::up));
    EXPECT_TRUE(press(Key::right));
    EXPECT_TRUE(press(Key::right));
    EXPECT_TRUE(press(Key::down));
    EXPECT_EQ(state->zoomPan(), QSizeF(-80, 80));
    EXPECT_EQ(cursor(), 2);
    EXPECT_TRUE(type("z"));
    EXPECT_FALSE(state->zoomed());
    EXPECT_TRUE(state->comparing());
    EXPECT_TRUE(type("z"));
    EXPECT_EQ(state->zoomPan(), QSizeF(0, 0));
    // Leaving the compare leaves its zoom: the cull screen shows the shot fitted.
    EXPECT_TRUE(press(Key::escape));
    EXPECT_FALSE(state->zoomed());
}

TEST_F(AppStateCompareTest, TheCompareEndsWhenTheCursorOrTheCullLeavesIt)
{
    // An undo about a shot outside the burst takes the cursor there: the compare ends.
    at(6);
    ASSERT_TRUE(type("x"));
    at(2);
    ASSERT_TRUE(type("c"));
    state->undoDecision();
    EXPECT_EQ(cursor(), 6);
    EXPECT_FALSE(state->comparing());

    // A click on a shot of the burst in the filmstrip keeps it, with that shot active.
    at(2);
    ASSERT_TRUE(type("c"));
    at(4);
    EXPECT_TRUE(state->comparing());
    at(6);
    EXPECT_FALSE(state->comparing());

    at(2);
    ASSERT_TRUE(type("c"));
    state->finishCulling();
    EXPECT_FALSE(state->comparing());
    state->navigateToCull();
    EXPECT_FALSE(state->comparing());
}

}
