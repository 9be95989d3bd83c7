/*
 * Exercises CullSession, which holds a list of media items, a cursor, the set of rejected ids and
 * the star ratings. The first tests cover the cursor limits, the empty session and the filtering
 * of saved rejects. A table of scripted runs then replays toggles, group rejects, ratings, cursor
 * moves and undos on eight shots, and compares the final rejects, cursor and ratings. The last
 * tests cover saved ratings and the rule that ids are unique.
 */
#include "session/CullSession.h"

#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <variant>

namespace {

// Ties an item's id to its list index, so the tests can name shots by number.
QString idAt(int i) { return QStringLiteral("id%1").arg(i); }

// Makes photos with the distinct ids a session requires, id0 up to count - 1. The number in the
// path is padded to four digits: item 7 is DSCF0007.JPG.
std::vector<MediaItem> shots(int count)
{
    std::vector<MediaItem> items;
    for (int i = 0; i < count; ++i)
        items.emplace_back(idAt(i), MediaKind::photo, std::nullopt,
                           QStringLiteral("/card/DCIM/100_FUJI/DSCF%1.JPG").arg(i, 4, 10, QLatin1Char('0')),
                           std::nullopt);
    return items;
}

// A set, for comparisons where order does not matter; idsOf keeps the order for those where it
// does.
QSet<QString> ids(std::initializer_list<int> indices)
{
    QSet<QString> set;
    for (int i : indices)
        set.insert(idAt(i));
    return set;
}

std::vector<QString> idsOf(const std::vector<MediaItem>& items)
{
    std::vector<QString> result;
    for (const MediaItem& item : items)
        result.push_back(item.id());
    return result;
}

}

// The index and the expected cursor are 64 bits wide so that rows can hold the extreme qint64
// values. An empty list expects cursor 0.
struct ClampCase {
    int count;
    qint64 index;
    qint64 expected;
};

void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << c.count << " items, index " << c.index;
}

class CullSessionClamp : public testing::TestWithParam<ClampCase> {};

TEST_P(CullSessionClamp, indexIsClampedIntoTheList)
{
    const auto& c = GetParam();
    const CullSession session(shots(c.count), {}, c.index);
    EXPECT_EQ(session.currentIndex(), c.expected);
    EXPECT_EQ(session.currentItem().has_value(), c.count > 0);
    if (c.count > 0) {
        EXPECT_EQ(session.currentItem()->id(), idAt(int(c.expected)));
    }
    // Holds for the empty list too: with count 0 the test is 0 >= -1, so an empty session is at
    // its end.
    EXPECT_EQ(session.isAtEnd(), c.expected >= c.count - 1);
}

// The largest qint64 must land on the last item, 2. Narrowed to a 32-bit int it would turn into -1
// and be clamped to 0 instead.
INSTANTIATE_TEST_SUITE_P(Cases, CullSessionClamp,
                         testing::Values(ClampCase{0, 0, 0}, ClampCase{0, 7, 0}, ClampCase{0, -5, 0},
                                         ClampCase{10, -5, 0}, ClampCase{10, 1000, 9}, ClampCase{10, 9, 9},
                                         ClampCase{10, 4, 4}, ClampCase{1, 1, 0},
                                         ClampCase{3, std::numeric_limits<qint64>::max(), 2},
                                         ClampCase{3, std::numeric_limits<qint64>::min(), 0}));

TEST(CullSession, emptySessionRefusesEverything)
{
    // The rejected ids and the start index 3 refer to nothing here, so neither may leave a trace.
    CullSession session({}, ids({0, 1}), 3);
    EXPECT_FALSE(session.currentItem());
    EXPECT_TRUE(session.isAtEnd());
    EXPECT_FALSE(session.hasRejections());
    EXPECT_FALSE(session.advance());
    EXPECT_FALSE(session.retreat());
    EXPECT_FALSE(session.toggleRejectCurrent());
    EXPECT_FALSE(session.undo());
    session.jump(0);
    EXPECT_EQ(session.currentIndex(), 0);
    EXPECT_TRUE(session.rejectedItems().empty());
}

TEST(CullSession, rejectedIdsNamingNoItemAreDropped)
{
    const CullSession session(shots(4), {idAt(1), idAt(3), QStringLiteral("gone"), QString()}, 0);
    EXPECT_EQ(session.rejectedIDs(), ids({1, 3}));
    EXPECT_EQ(session.rejectedCount(), 2);
    EXPECT_TRUE(session.isRejected(session.items()[3]));
    EXPECT_FALSE(session.isRejected(session.items()[0]));
}

TEST(CullSession, rejectedItemsFollowPresentationOrder)
{
    // The toggles come in the order 5, 1, 3, so a session that listed rejects by time of decision
    // would fail.
    CullSession session(shots(6), {}, 0);
    for (int i : {5, 1, 3})
        ASSERT_TRUE(session.toggleReject(idAt(i)));
    EXPECT_EQ(idsOf(session.rejectedItems()), (std::vector<QString>{idAt(1), idAt(3), idAt(5)}));
}

TEST(CullSession, cursorStopsAtBothEnds)
{
    CullSession session(shots(3), {}, 0);
    EXPECT_FALSE(session.retreat());
    EXPECT_EQ(session.currentIndex(), 0);
    EXPECT_TRUE(session.advance());
    EXPECT_TRUE(session.advance());
    EXPECT_TRUE(session.isAtEnd());
    EXPECT_FALSE(session.advance());
    EXPECT_EQ(session.currentIndex(), 2);
    // Unlike the start index, a jump outside the list is ignored, not clamped. The row -1 shows
    // the difference: clamping would move the cursor from 2 to 0.
    for (qint64 outside : {qint64(3), qint64(-1), std::numeric_limits<qint64>::max()}) {
        session.jump(outside);
        EXPECT_EQ(session.currentIndex(), 2) << outside;
    }
    session.jump(0);
    EXPECT_EQ(session.currentIndex(), 0);
    EXPECT_FALSE(session.retreat());
    EXPECT_EQ(session.currentIndex(), 0);
}

// A scripted run of operations, each with the answer it must give.
struct Toggle { int item; bool answer; };
// Toggles an id that no item has; the expected answer is fixed at false.
struct ToggleUnknown {};
struct ToggleCurrent { bool answer; };
// The answer is false when no decision is left to take back.
struct Undo { bool answer; };
struct Jump { int index; };
struct Advance {};
// A negative index stands for an id that is not on the card. The answer tells whether the group
// changed anything.
struct RejectAll { std::vector<int> items; bool answer; };
struct Rate { int item; int stars; bool answer; };
struct RateCurrent { int stars; bool answer; };
using Step = std::variant<Toggle, ToggleUnknown, ToggleCurrent, Undo, Jump, Advance, RejectAll, Rate, RateCurrent>;

// One scripted run on eight shots with the cursor starting at 0, and the state it must end in. The
// ratings have a default, so rows without stars can leave them out.
struct DecisionCase {
    const char* name;
    QSet<QString> initiallyRejected;
    std::vector<Step> steps;
    QSet<QString> rejectedAfter;
    qint64 cursorAfter;
    // Stars by item index; 0 for a rating cleared.
    std::map<int, int> ratingsAfter = {};
};

void PrintTo(const DecisionCase& c, std::ostream* os)
{
    *os << c.name;
}

class CullSessionDecisions : public testing::TestWithParam<DecisionCase> {};

// Replays the steps in order on one session, checking the answer of each step that gives one, and
// compares the whole state only at the end.
TEST_P(CullSessionDecisions, undoStepsBackThroughDecisions)
{
    const auto& c = GetParam();
    CullSession session(shots(8), c.initiallyRejected, 0);
    int n = 0;
    for (const Step& step : c.steps) {
        // Numbers the steps from 0, so that a failure names the step in the row.
        SCOPED_TRACE(testing::Message() << "step " << n++);
        // Advance has no branch of its own and takes the final else, so a new kind added to Step
        // needs a branch before it.
        if (auto* t = std::get_if<Toggle>(&step))
            EXPECT_EQ(session.toggleReject(idAt(t->item)), t->answer);
        else if (std::holds_alternative<ToggleUnknown>(step))
            EXPECT_FALSE(session.toggleReject(QStringLiteral("not-on-card")));
        else if (auto* tc = std::get_if<ToggleCurrent>(&step))
            EXPECT_EQ(session.toggleRejectCurrent(), tc->answer);
        else if (auto* u = std::get_if<Undo>(&step))
            EXPECT_EQ(session.undo(), u->answer);
        else if (auto* j = std::get_if<Jump>(&step))
            session.jump(j->index);
        else if (auto* r = std::get_if<RejectAll>(&step)) {
            std::vector<QString> group;
            for (int i : r->items)
                group.push_back(i < 0 ? QStringLiteral("not-on-card") : idAt(i));
            EXPECT_EQ(session.rejectAll(group), r->answer);
        }
        else if (auto* r = std::get_if<Rate>(&step))
            EXPECT_EQ(session.setRating(idAt(r->item), r->stars), r->answer);
        else if (auto* rc = std::get_if<RateCurrent>(&step))
            EXPECT_EQ(session.setRatingCurrent(rc->stars), rc->answer);
        else
            session.advance();
    }
    EXPECT_EQ(session.rejectedIDs(), c.rejectedAfter);
    EXPECT_EQ(session.currentIndex(), c.cursorAfter);
    // An entry with 0 stars is not the same as no entry: a cleared shot stays in the table, while
    // undoing a first rating removes it.
    QHash<QString, int> ratings;
    for (const auto& [item, stars] : c.ratingsAfter)
        ratings.insert(idAt(item), stars);
    EXPECT_EQ(session.ratings(), ratings);
}

// Toggling or rating by id leaves the cursor alone; undo moves it to the shot it restores, or, for
// a group, to where it stood when the group was rejected. In groupRejectIsOneDecision shot 3 is
// already rejected, so the group adds only 1 and 4; one undo takes back both, keeps 3 and returns
// from 7 to 2. In mostRecentFirst the first undo rejects shot 0 again and the second frees shot 1,
// leaving {0} and cursor 1. Calls that change nothing leave no undo step.
INSTANTIATE_TEST_SUITE_P(
    Cases, CullSessionDecisions,
    testing::Values(
        DecisionCase{"twoRejectsUndoneLandOnTheFirst", {},
                     {Toggle{1, true}, Toggle{3, true}, Jump{6}, Undo{true}, Undo{true}, Undo{false}}, {}, 1},
        DecisionCase{"rescueIsUndoneByRejectingAgain", {},
                     {Toggle{2, true}, Toggle{2, false}, Undo{true}}, ids({2}), 2},
        DecisionCase{"sameShotTwiceNeedsTwoUndos", {},
                     {Toggle{2, true}, Toggle{2, false}, Undo{true}, Undo{true}, Undo{false}}, {}, 2},
        DecisionCase{"unknownIdRecordsNothing", {}, {ToggleUnknown{}, Undo{false}}, {}, 0},
        DecisionCase{"undoReturnsToTheChangedShot", {},
                     {Jump{4}, ToggleCurrent{true}, Jump{0}, Advance{}, Undo{true}}, {}, 4},
        DecisionCase{"resumedRejectRescuedThenRestored", ids({5}),
                     {Toggle{5, false}, Jump{7}, Undo{true}, Undo{false}}, ids({5}), 5},
        DecisionCase{"cursorMovesAreNotUndone", {}, {Advance{}, Advance{}, Jump{6}, Undo{false}}, {}, 6},
        DecisionCase{"mostRecentFirst", {},
                     {Toggle{0, true}, Toggle{1, true}, Toggle{0, false}, Undo{true}, Jump{7}, Undo{true}},
                     ids({0}), 1},
        DecisionCase{"groupRejectIsOneDecision", ids({3}),
                     {Jump{2}, RejectAll{{1, 3, 4, -1, 4}, true}, Jump{7}, Undo{true}}, ids({3}), 2},
        DecisionCase{"groupRejectUndoneAfterLaterToggle", {},
                     {Jump{1}, RejectAll{{0, 2}, true}, Toggle{5, true}, Undo{true}, Undo{true}, Undo{false}}, {}, 1},
        DecisionCase{"groupRejectOfRejectedShotsRecordsNothing", ids({1, 2}),
                     {RejectAll{{1, 2, -1}, false}, RejectAll{{}, false}, Undo{false}}, ids({1, 2}), 0},
        DecisionCase{"groupRejectThenRatingUndoneInTurn", {},
                     {Jump{1}, RejectAll{{0, 2}, true}, Rate{2, 4, true}, Undo{true}, Undo{true}}, {}, 1},
        DecisionCase{"ratingsAreUndoneOneByOne", {},
                     {Rate{2, 3, true}, Rate{2, 5, true}, Jump{6}, Undo{true}}, {}, 2, {{2, 3}}},
        DecisionCase{"undoneFirstRatingLeavesTheShotUnrated", {},
                     {Rate{2, 3, true}, Undo{true}, Undo{false}}, {}, 2},
        DecisionCase{"clearingKeepsTheShotAsCleared", {}, {Rate{1, 4, true}, Rate{1, 0, true}}, {}, 0, {{1, 0}}},
        DecisionCase{"clearingUndoneBringsTheStarsBack", {},
                     {Rate{1, 4, true}, Rate{1, 0, true}, Undo{true}}, {}, 1, {{1, 4}}},
        DecisionCase{"clearingAnUnratedShotRecordsNothing", {}, {Rate{1, 0, false}, Undo{false}}, {}, 0},
        DecisionCase{"theSameRatingAgainRecordsNothing", {},
                     {Rate{1, 2, true}, Rate{1, 2, false}, Undo{true}, Undo{false}}, {}, 1},
        DecisionCase{"starsOutsideTheScaleAndUnknownIdsChangeNothing", {},
                     {Rate{1, 6, false}, Rate{1, -1, false}, Undo{false}}, {}, 0},
        DecisionCase{"aRejectKeepsItsRatingAndUndoWalksBothKinds", {},
                     {Jump{3}, RateCurrent{2, true}, ToggleCurrent{true}, Jump{0}, Undo{true}}, {}, 3, {{3, 2}}},
        DecisionCase{"rejectAndRatingUndoneInTurn", {},
                     {Toggle{3, true}, Rate{3, 5, true}, Rate{4, 1, true}, Undo{true}, Undo{true}, Undo{true}}, {}, 3},
        DecisionCase{"aRejectedShotCanBeRated", ids({6}), {Rate{6, 4, true}}, ids({6}), 0, {{6, 4}}}),
    [](const testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

TEST(CullSession, savedRatingsNamingNoItemOrOffTheScaleAreDropped)
{
    // Only 5 and 0 survive: 6 is off the scale, and "id2x" shows that an id must match in full,
    // not just at its start.
    const CullSession session(shots(3), {}, 0,
                              {{idAt(0), 5}, {idAt(1), 0}, {idAt(2), 6}, {QStringLiteral("gone"), 3}, {idAt(2) + "x", 1}});
    EXPECT_EQ(session.ratings(), (QHash<QString, int>{{idAt(0), 5}, {idAt(1), 0}}));
    EXPECT_EQ(session.rating(session.items()[0]), 5);
    EXPECT_EQ(session.rating(session.items()[1]), 0);
    // A dropped rating reads as 0, just like the cleared one above; only ratings() tells the two
    // apart.
    EXPECT_EQ(session.rating(session.items()[2]), 0);
}

TEST(CullSessionDeathTest, repeatedIdsStopTheProgram)
{
    // The threadsafe style runs the test binary afresh for the child process instead of continuing
    // from a plain fork, which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto items = shots(3);
    // Reuses id1 with another kind and path, so the clash lies in the id alone.
    items.emplace_back(idAt(1), MediaKind::video, std::nullopt, std::nullopt, QStringLiteral("/card/DCIM/x.MOV"));
    // The constructor runs in the child process, which must die with this text on its standard
    // error.
    EXPECT_DEATH(CullSession(std::move(items), {}, 0), "id1' more than once");
}
