// When the cursor counts as riffling: the spacing of the steps, the key's auto-repeat, its release
// and the rest that ends it.
#include "state/CursorPace.h"
#include "TestApplication.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace {

const testing::Environment* const application = testing::AddGlobalTestEnvironment(new TestApplicationEnvironment);

struct Step {
    quint64 time;
    bool autoRepeat = false;
};

struct PaceCase {
    const char* what;
    std::vector<Step> steps;
    bool riffling;
};

std::ostream& operator<<(std::ostream& out, const PaceCase& c) { return out << c.what; }

class CursorPaceStepsTest : public testing::TestWithParam<PaceCase> {};

TEST_P(CursorPaceStepsTest, RifflesOnlyWhenStepsComeFasterThanThePicturesCanFollow)
{
    CursorPace pace;
    pace.setRest(60'000);
    for (const Step& step : GetParam().steps)
        pace.stepped(step.time, step.autoRepeat);
    EXPECT_EQ(pace.isRiffling(), GetParam().riffling);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, CursorPaceStepsTest,
    testing::Values(PaceCase{"one press", {{1000}}, false},
                    PaceCase{"presses 100 ms apart", {{1000}, {1100}, {1200}}, false},
                    PaceCase{"presses 80 ms apart", {{1000}, {1080}}, false},
                    PaceCase{"presses 79 ms apart", {{1000}, {1079}}, true},
                    PaceCase{"a slow press then a quick one", {{1000}, {1500}, {1530}}, true},
                    PaceCase{"the key's auto-repeat", {{1000}, {1500, true}}, true},
                    PaceCase{"an auto-repeat the first thing seen", {{1000, true}}, true},
                    PaceCase{"presses the program made, all at once", {{0}, {0}, {0}}, false},
                    PaceCase{"a clock that went back", {{1000}, {900}}, false}));

TEST(CursorPaceTest, TheKeyGoingUpEndsTheRiffleButNotTheRepeatsOwnRelease)
{
    CursorPace pace;
    pace.setRest(60'000);
    int changes = 0;
    QObject::connect(&pace, &CursorPace::riffleChanged, [&] { ++changes; });
    pace.stepped(1000, true);
    ASSERT_TRUE(pace.isRiffling());
    pace.released(true);
    EXPECT_TRUE(pace.isRiffling());
    pace.released(false);
    EXPECT_FALSE(pace.isRiffling());
    EXPECT_EQ(changes, 2);
}

TEST(CursorPaceTest, ACursorAtRestEndsTheRiffleByItself)
{
    CursorPace pace;
    pace.stepped(1000, true);
    ASSERT_TRUE(pace.isRiffling());
    EXPECT_TRUE(waitUntil([&] { return !pace.isRiffling(); }));
    // And a slow step after it starts none.
    pace.stepped(5000, false);
    EXPECT_FALSE(pace.isRiffling());
}

}
