// When the cursor counts as riffling: the spacing of the steps against the time a picture takes to
// follow, the key's auto-repeat, its release and the rest that ends it.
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
    int followMs = 0;
};

std::ostream& operator<<(std::ostream& out, const PaceCase& c) { return out << c.what; }

class CursorPaceStepsTest : public testing::TestWithParam<PaceCase> {};

TEST_P(CursorPaceStepsTest, RifflesOnlyWhenStepsComeFasterThanThePicturesCanFollow)
{
    CursorPace pace;
    pace.setRest(60'000);
    pace.setFollowTime(GetParam().followMs);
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
                    PaceCase{"a clock that went back", {{1000}, {900}}, false},
                    PaceCase{"presses 100 ms apart, pictures taking 120", {{1000}, {1100}}, true, 120},
                    PaceCase{"presses 100 ms apart, pictures taking 90", {{1000}, {1100}}, false, 90},
                    PaceCase{"presses 70 ms apart, pictures taking 40", {{1000}, {1070}}, true, 40},
                    PaceCase{"presses 200 ms apart, pictures taking a second", {{1000}, {1200}}, false, 1000},
                    PaceCase{"presses 140 ms apart, pictures taking a second", {{1000}, {1140}}, true, 1000}));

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

// Each quick press goes up before the next step: that is no rest, so only the rest ends the riffle.
TEST(CursorPaceTest, QuickPressesGoingUpLeaveTheRiffleToTheRest)
{
    CursorPace pace;
    pace.setRest(60'000);
    pace.stepped(1000, false);
    pace.released(false);
    pace.stepped(1050, false);
    ASSERT_TRUE(pace.isRiffling());
    pace.released(false);
    EXPECT_TRUE(pace.isRiffling());
    // A held key that follows still ends it on its release.
    pace.stepped(1100, false);
    pace.stepped(1400, true);
    pace.released(false);
    EXPECT_FALSE(pace.isRiffling());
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
