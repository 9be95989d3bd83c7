/*
 * Checks which screen the root view puts up as the application phase changes, with the step
 * navigation kept visible above it. The fixture shows a root view over a fresh state; the tests
 * then move the phase, by force through AppStateTestAccess or by the state's own steps, and look
 * at the root's direct children. They also cover when the screens are created and how a widget
 * given to setScreen takes over a set of phases.
 */
#include "screens/RootView.h"

#include "AppPhasePrinter.h"
#include "AppStateTestAccess.h"
#include "ScreenFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "screens/ProcessNav.h"
#include "screens/card/CardScreen.h"
#include "screens/delete/DeleteProgressView.h"
#include "screens/delete/SummaryView.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

using Case = AppPhase::Case;

class RootViewTest : public ::testing::Test, public ScreenFixture {
public:
    void SetUp() override
    {
        widgetTestApplication();
        state = makeState();
        root = std::make_unique<RootView>(*state);
        root->resize(1200, 800);
        root->show();
    }

    // The one visible screen, besides the navigation.
    QWidget* shown() const
    {
        // Still null at the first visible child and set at a second, so two screens at once fail
        // the test. Null comes back when no screen is up.
        QWidget* found = nullptr;
        for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != root->processNav() && child->isVisible()) {
                EXPECT_EQ(found, nullptr) << "two screens shown";
                found = child;
            }
        }
        return found;
    }

    // Declared before root, so it is destroyed after the view that was built on it.
    std::unique_ptr<AppState> state;
    std::unique_ptr<RootView> root;
};

TEST_F(RootViewTest, EachPhaseShowsItsScreenUnderTheNavigation)
{
    struct Row {
        AppPhase phase;
        const char* screen; // class name; none for a phase without a screen yet
    };
    const std::vector<Row> rows{
        {AppPhase::waitingForCard(), "CardScreen"}, {AppPhase::needsAccess(), "CardScreen"},
        {AppPhase::scanning(), "CardScreen"},       {AppPhase::noMedia(), "CardScreen"},
        {AppPhase::cardReady(true), "CardScreen"},  {AppPhase::culling(), "CullScreen"},
        {AppPhase::review(), "ReviewScreen"},       {AppPhase::deleting(1, 2), "DeleteProgressView"},
        {AppPhase::summary(1, 0, 2), "SummaryView"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.phase.description().toStdString());
        // Forcing the phase spares the row the card, the scan and the deletion that would lead
        // there.
        AppStateTestAccess::setPhase(*state, row.phase);
        QWidget* screen = shown();
        if (!row.screen) {
            EXPECT_EQ(screen, nullptr);
        } else {
            ASSERT_NE(screen, nullptr);
            EXPECT_STREQ(screen->metaObject()->className(), row.screen);
            EXPECT_EQ(screen->geometry(), root->rect());
        }
        EXPECT_TRUE(root->processNav()->isVisible());
        // Qt paints siblings in child order, and raise() moves a widget to the end, so being last
        // means lying above the screen that fills the same area.
        EXPECT_EQ(root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).constLast(), root->processNav());
    }
}

// The first frame waits for the card screen alone; the others are made once it is up, or at once
// when their phase comes first.
TEST_F(RootViewTest, TheScreensBeyondTheCardScreenAreMadeAfterTheFirstFrame)
{
    EXPECT_NE(root->findChild<CardScreen*>(), nullptr);
    EXPECT_EQ(root->findChild<SummaryView*>(), nullptr);
    bool painted = false;
    QObject::connect(root.get(), &RootView::firstFramePainted, [&] { painted = true; });
    ASSERT_TRUE(waitUntil([&] { return painted && root->findChild<SummaryView*>() != nullptr; }));
    EXPECT_NE(root->findChild<DeleteProgressView*>(), nullptr);

    // Before any frame: entering the cull makes its screen there and then.
    RootView unpainted(*state);
    // This second view is never shown, so no first frame can have made the screen beforehand.
    ASSERT_TRUE(cull(*state));
    EXPECT_STREQ(unpainted.currentScreen()->metaObject()->className(), "CullScreen");
}

TEST_F(RootViewTest, AScreenPlugsInForItsPhases)
{
    root->makePendingScreens();
    // A QPointer turns null when its widget is destroyed, which lets the end of the test see that
    // the replaced screen is gone.
    QPointer<QWidget> summary = root->findChild<SummaryView*>();
    ASSERT_FALSE(summary.isNull());
    auto* culling = new QWidget;
    auto* review = new QWidget;
    root->setScreen(culling, {Case::culling});
    // One widget for three phases: the step from review to deleting must leave it in place.
    root->setScreen(review, {Case::review, Case::deleting, Case::summary});

    ASSERT_TRUE(cull(*state));
    EXPECT_EQ(shown(), culling);
    state->finishCulling();
    EXPECT_EQ(shown(), review);
    state->deleteProgressed(0, 1);
    EXPECT_EQ(shown(), review);
    // The screens no phase shows any more are gone.
    EXPECT_TRUE(summary.isNull());
    EXPECT_EQ(root->findChild<DeleteProgressView*>(), nullptr);
}

}
