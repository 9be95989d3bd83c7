/*
 * Checks the four-step navigation in every phase: the colour of each step, whether it can be
 * clicked, how it is painted, the cursor over it and where a click leads. A table pairs a way of
 * reaching each phase with the looks and enabled flags expected there, and two tests walk it,
 * rebuilding the state and window for each row. The others compare pixels grabbed from the window
 * or send real mouse events, then read the phase back from the state.
 */
#include "screens/ProcessNav.h"

#include "AppPhasePrinter.h"
#include "AppStateTestAccess.h"
#include "QtPrinters.h"
#include "ScreenFixture.h"
#include "WidgetTestApplication.h"
#include "screens/RootView.h"
#include "screens/common/Style.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

// SetUp is also called by the table tests between rows, so it has to work on a fixture that is
// already in use.
class ProcessNavTest : public ::testing::Test, public ScreenFixture {
public:
    void SetUp() override
    {
        widgetTestApplication();
        // On a repeated call the old window still refers to the old state, so it must be gone
        // before the state is replaced.
        root.reset();
        state = makeState();
        root = std::make_unique<RootView>(*state);
        root->resize(1000, 700);
        root->show();
    }

    ProcessNav& nav() { return *root->processNav(); }

    std::unique_ptr<AppState> state;
    std::unique_ptr<RootView> root;
};

// The current step is green, the steps behind it are before and those ahead are after. While files
// are deleted, for example, Card, Cull and Review are before and Delete is green.
enum Look { green, before, after };

QColor colorOf(Look look)
{
    switch (look) {
    case green: return Style::green();
    case before: return Style::white(0.7);
    case after: return Style::white(0.3);
    }
    return {};
}

// Both arrays are indexed by step, from Card at 0 to Delete at 3. The setup receives the fixture
// instead of capturing a state, because the state is made anew for each row.
struct PhaseRow {
    const char* name;
    std::function<void(ProcessNavTest&)> setup;
    std::array<Look, 4> looks;
    std::array<bool, 4> enabled;
};

std::vector<PhaseRow> phaseRows()
{
    // The helpers build on one another and capture by value, as the rows that hold them outlive
    // this function's locals.
    const auto culling = [](ProcessNavTest& t) { ASSERT_TRUE(t.cull(*t.state)); };
    const auto rejecting = [culling](ProcessNavTest& t) {
        culling(t);
        t.state->session()->toggleRejectCurrent();
        t.state->sessionChanged();
    };
    const auto review = [culling](ProcessNavTest& t) {
        culling(t);
        t.state->finishCulling();
    };
    const auto reviewRejects = [rejecting](ProcessNavTest& t) {
        rejecting(t);
        t.state->finishCulling();
    };
    // The current step's flag is false in every row, since there is nowhere to go. Review can be
    // entered from culling even without a reject, and Delete is never enabled.
    return {
        {"card ready, no session", [](ProcessNavTest& t) { t.state->offerFolderCard(t.card()); },
         {green, after, after, after}, {false, false, false, false}},
        {"waiting, no card", [](ProcessNavTest&) {}, {green, after, after, after}, {false, false, false, false}},
        {"culling", culling, {before, green, after, after}, {true, false, true, false}},
        {"culling with a reject", rejecting, {before, green, after, after}, {true, false, true, false}},
        {"review", review, {before, before, green, after}, {true, true, false, false}},
        {"review with a reject", reviewRejects, {before, before, green, after}, {true, true, false, false}},
        {"deleting", [reviewRejects](ProcessNavTest& t) { reviewRejects(t); t.state->deleteProgressed(1, 4); },
         {before, before, before, green}, {false, false, false, false}},
        {"summary with the session", [review](ProcessNavTest& t) { review(t); t.state->deleteFinished({}, {}, 8); },
         {before, before, before, green}, {true, true, true, false}},
        {"summary without a session",
         [](ProcessNavTest& t) {
             t.state->offerFolderCard(t.card());
             t.state->deleteFinished({}, {}, 8);
             // Taken away after the summary is reached, which leaves Card as the one step to go
             // to; the row with a session also offers Cull and Review.
             AppStateTestAccess::setSession(*t.state, nullptr);
         },
         {before, before, before, green}, {true, false, false, false}},
        {"back on the card step with a session", [culling](ProcessNavTest& t) { culling(t); t.state->returnToCardScreen(); },
         {green, after, after, after}, {false, true, true, false}},
    };
}

TEST_F(ProcessNavTest, ColoursAndEnabledStepsOfEveryPhase)
{
    for (const PhaseRow& row : phaseRows()) {
        SCOPED_TRACE(row.name);
        // Gives the row a fresh state and window, so that it cannot depend on the phase the
        // previous row ended in.
        SetUp();
        row.setup(*this);
        for (int step = 0; step < ProcessNav::stepCount; ++step) {
            SCOPED_TRACE(ProcessNav::label(step).toStdString());
            EXPECT_EQ(nav().stepColor(step), colorOf(row.looks[size_t(step)]));
            EXPECT_EQ(nav().isStepEnabled(step), row.enabled[size_t(step)]);
        }
    }
}

// How strongly a step's label is painted over black: its brightest pixel as a share of the full
// colour, which is the opacity it was painted at.
double inkOf(const QImage& shot, const QRect& place, const QColor& full)
{
    // The green channel serves for every look, white ones included, provided the full colour has
    // some green to divide by. White at 0.7 over black peaks near 179, and 179 / 255 is about 0.7.
    int brightest = 0;
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x)
            brightest = std::max(brightest, shot.pixelColor(x, y).green());
    }
    return double(brightest) / full.green();
}

TEST_F(ProcessNavTest, AStepThatCannotBeClickedIsPaintedAtHalfItsOpacityAndOffersNoHand)
{
    for (const PhaseRow& row : phaseRows()) {
        SCOPED_TRACE(row.name);
        SetUp();
        row.setup(*this);
        // The navigation is drawn alone on opaque black, so a pixel's brightness depends on the
        // opacity of the paint and not on the screen behind it.
        QImage shot(nav().size(), QImage::Format_RGB32);
        shot.fill(Qt::black);
        nav().render(&shot);
        for (int step = 0; step < ProcessNav::stepCount; ++step) {
            SCOPED_TRACE(ProcessNav::label(step).toStdString());
            const QColor full = colorOf(row.looks[size_t(step)]);
            // The current step keeps its full green, but not while files are being deleted.
            const bool deleting = state->phase().is(AppPhase::Case::deleting);
            // While culling, Cull is disabled but green and so keeps its full strength, whereas
            // Card is enabled and Delete is dimmed. While deleting, all four are disabled and even
            // the green one is dimmed.
            const bool dimmed = !row.enabled[size_t(step)] && (row.looks[size_t(step)] != green || deleting);
            const double expected = full.alphaF() * (dimmed ? 0.5 : 1.0);
            // A disabled step ahead is expected at 0.3 * 0.5 = 0.15. The tolerance of 0.06 is
            // small enough to tell that from the undimmed 0.3, and 0.35 from 0.7.
            EXPECT_NEAR(inkOf(shot, nav().stepRect(step), QColor(full.rgb())), expected, 0.06);

            // The pointer leaves the navigation first, so that the next move enters it again and
            // the cursor is decided afresh for this step.
            QTest::mouseMove(root.get(), QPoint(root->width() / 2, root->height() / 2));
            QTest::mouseMove(&nav(), nav().stepRect(step).center());
            EXPECT_EQ(nav().cursor().shape(), row.enabled[size_t(step)] ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
    }
}

TEST_F(ProcessNavTest, TheHandGoesWhenTheStepUnderItTurnsDisabled)
{
    ASSERT_TRUE(cull(*state));
    state->session()->toggleRejectCurrent();
    state->finishCulling();
    QTest::mouseMove(&nav(), nav().stepRect(0).center());
    ASSERT_EQ(nav().cursor().shape(), Qt::PointingHandCursor);
    // No mouse event follows, so the change of phase alone has to update the cursor under a
    // resting pointer.
    state->deleteProgressed(0, 2);
    EXPECT_EQ(nav().cursor().shape(), Qt::ArrowCursor);
}

// The share of a step label's pixels that are clearly green.
int greenPixels(const QImage& shot, const QRect& place)
{
    // A plain count, to which each matching pixel adds one. Green must lead both other channels by
    // more than 50, so (40, 200, 80) counts and a white or grey pixel does not.
    int greenish = 0;
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            greenish += pixel.value() >= 60 && pixel.green() > pixel.red() + 50 && pixel.green() > pixel.blue() + 50;
        }
    }
    return greenish;
}

double greenShare(const QImage& shot, const QRect& place)
{
    int lit = 0, greenish = 0;
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            // Dark background pixels are left out of the total, so the share is taken among lit
            // pixels only and does not fall with the empty space around the letters.
            if (pixel.value() < 60)
                continue;
            ++lit;
            if (pixel.green() > pixel.red() + 50 && pixel.green() > pixel.blue() + 50)
                ++greenish;
        }
    }
    // A place with no lit pixel gives 0 instead of dividing by zero.
    return lit ? double(greenish) / lit : 0;
}

TEST_F(ProcessNavTest, TheCurrentStepIsGreenOnScreenInTheTopRightCorner)
{
    state->offerFolderCard(card());
    QImage shot = root->grab().toImage();
    // The grab covers the whole window, so a step's rectangle has to be moved from the
    // navigation's coordinates into the root's.
    const auto placeOf = [&](int step) {
        return QRect(nav().mapTo(root.get(), nav().stepRect(step).topLeft()), nav().stepRect(step).size());
    };
    EXPECT_GT(greenShare(shot, placeOf(0)), 0.8);
    EXPECT_EQ(greenShare(shot, placeOf(1)), 0.0);
    // Anchored 10 from the right and 6 from the top.
    EXPECT_EQ(nav().geometry().right(), root->width() - 1 - ProcessNav::marginRight);
    EXPECT_EQ(nav().geometry().top(), ProcessNav::marginTop);

    // Over the cull screen the shot shows through the capsule, so the label is judged by its green
    // ink: a good part of what "Card" had, all of it moved to "Cull".
    const int cardInk = greenPixels(shot, placeOf(0));
    // The ink of "Card" has to be measured before this, while that step is still the green one.
    ASSERT_TRUE(cull(*state));
    shot = root->grab().toImage();
    EXPECT_EQ(greenPixels(shot, placeOf(0)), 0);
    EXPECT_GT(greenPixels(shot, placeOf(1)), cardInk / 2);
}

TEST_F(ProcessNavTest, ClickingAStepMovesThere)
{
    ASSERT_TRUE(cull(*state));
    // The rectangle is asked for at each click, so the click follows the step should the layout
    // change with the phase.
    const auto click = [&](int step) { QTest::mouseClick(&nav(), Qt::LeftButton, {}, nav().stepRect(step).center()); };
    click(2);
    EXPECT_EQ(state->phase(), AppPhase::review());
    click(1);
    EXPECT_EQ(state->phase(), AppPhase::culling());
    click(0);
    // True because the cull is kept: going back to the card does not drop the session.
    EXPECT_EQ(state->phase(), AppPhase::cardReady(true));
    // Delete is never a step to click.
    click(3);
    EXPECT_EQ(state->phase(), AppPhase::cardReady(true));
    // Every step is disabled during deletion, so clicking Card must leave the phase as it is, with
    // its counts of 0 and 3 unchanged.
    state->deleteProgressed(0, 3);
    click(0);
    EXPECT_EQ(state->phase(), AppPhase::deleting(0, 3));
}

}
