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

class ProcessNavTest : public ::testing::Test, public ScreenFixture {
public:
    void SetUp() override
    {
        widgetTestApplication();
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

TEST_F(ProcessNavTest, ColoursAndEnabledStepsOfEveryPhase)
{
    struct Row {
        const char* name;
        std::function<void(ProcessNavTest&)> setup;
        std::array<Look, 4> looks;
        std::array<bool, 4> enabled;
    };
    const auto culling = [](ProcessNavTest& t) { ASSERT_TRUE(t.cull(*t.state)); };
    const auto review = [culling](ProcessNavTest& t) {
        culling(t);
        t.state->finishCulling();
    };
    const std::vector<Row> rows{
        {"card ready, no session", [](ProcessNavTest& t) { t.state->offerFolderCard(t.card()); },
         {green, after, after, after}, {false, false, false, false}},
        {"waiting, no card", [](ProcessNavTest&) {}, {green, after, after, after}, {false, false, false, false}},
        {"culling", culling, {before, green, after, after}, {true, false, true, false}},
        {"review", review, {before, before, green, after}, {true, true, false, false}},
        {"deleting", [review](ProcessNavTest& t) { review(t); t.state->deleteProgressed(1, 4); },
         {before, before, before, green}, {false, false, false, false}},
        {"summary with the session", [review](ProcessNavTest& t) { review(t); t.state->deleteFinished({}, {}, 8); },
         {before, before, before, green}, {true, true, true, false}},
        {"summary without a session",
         [](ProcessNavTest& t) {
             t.state->offerFolderCard(t.card());
             t.state->deleteFinished({}, {}, 8);
             AppStateTestAccess::setSession(*t.state, nullptr);
         },
         {before, before, before, green}, {true, false, false, false}},
        {"back on the card step with a session", [culling](ProcessNavTest& t) { culling(t); t.state->returnToCardScreen(); },
         {green, after, after, after}, {false, true, true, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        row.setup(*this);
        for (int step = 0; step < ProcessNav::stepCount; ++step) {
            SCOPED_TRACE(ProcessNav::label(step).toStdString());
            EXPECT_EQ(nav().stepColor(step), colorOf(row.looks[size_t(step)]));
            EXPECT_EQ(nav().isStepEnabled(step), row.enabled[size_t(step)]);
        }
    }
}

// The share of a step label's pixels that are clearly green.
int greenPixels(const QImage& shot, const QRect& place)
{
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
            if (pixel.value() < 60)
                continue;
            ++lit;
            if (pixel.green() > pixel.red() + 50 && pixel.green() > pixel.blue() + 50)
                ++greenish;
        }
    }
    return lit ? double(greenish) / lit : 0;
}

TEST_F(ProcessNavTest, TheCurrentStepIsGreenOnScreenInTheTopRightCorner)
{
    state->offerFolderCard(card());
    QImage shot = root->grab().toImage();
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
    ASSERT_TRUE(cull(*state));
    shot = root->grab().toImage();
    EXPECT_EQ(greenPixels(shot, placeOf(0)), 0);
    EXPECT_GT(greenPixels(shot, placeOf(1)), cardInk / 2);
}

TEST_F(ProcessNavTest, ClickingAStepMovesThere)
{
    ASSERT_TRUE(cull(*state));
    const auto click = [&](int step) { QTest::mouseClick(&nav(), Qt::LeftButton, {}, nav().stepRect(step).center()); };
    click(2);
    EXPECT_EQ(state->phase(), AppPhase::review());
    click(1);
    EXPECT_EQ(state->phase(), AppPhase::culling());
    click(0);
    EXPECT_EQ(state->phase(), AppPhase::cardReady(true));
    // Delete is never a step to click.
    click(3);
    EXPECT_EQ(state->phase(), AppPhase::cardReady(true));
    state->deleteProgressed(0, 3);
    click(0);
    EXPECT_EQ(state->phase(), AppPhase::deleting(0, 3));
}

}
