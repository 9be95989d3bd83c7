/*
 * Checks how photos taken in quick succession are gathered into bursts, and how an item's index is
 * traced back to its burst. A row of the table describes a card in shorthand, card() turns it into
 * items in the same order, and the parameterised test compares the result with the expected
 * bursts. A burst is written as first index, length and running number, so {3, 2, 2} is the second
 * burst and covers items 3 and 4.
 */
#include "media/BurstGrouping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One shot of a card: 'p' a photo, 'v' a clip, '-' a photo without a capture time; at is its
// capture time in milliseconds after a fixed second.
struct Shot {
    char kind;
    qint64 at;
};

std::vector<MediaItem> card(const std::vector<Shot>& shots)
{
    const QDateTime base(QDate(2024, 5, 1), QTime(14, 3, 0), Qt::UTC);
    std::vector<MediaItem> items;
    for (const Shot& shot : shots) {
        // The number of items so far is the index of this shot, so names stay unique: the third
        // shot gets /card/DCIM/2.
        const QString name = QStringLiteral("/card/DCIM/%1").arg(items.size());
        const std::optional<QDateTime> date = shot.kind == '-' ? std::nullopt : std::optional(base.addMSecs(shot.at));
        if (shot.kind == 'v')
            items.emplace_back(name, MediaKind::video, std::nullopt, std::nullopt, name + ".MP4", date);
        else
            items.emplace_back(name, MediaKind::photo, std::nullopt, name + ".JPG", std::nullopt, date);
    }
    return items;
}

struct GroupingCase {
    const char* name;
    std::vector<Shot> shots;
    std::vector<Burst> bursts;
};

void PrintTo(const GroupingCase& c, std::ostream* os) { *os << c.name; }

class BurstGroupingCases : public testing::TestWithParam<GroupingCase> {};

TEST_P(BurstGroupingCases, groupsConsecutivePhotosAtMostASecondApart)
{
    const std::vector<MediaItem> items = card(GetParam().shots);
    EXPECT_EQ(BurstGrouping::group(items), GetParam().bursts);
}

// Gaps count between neighbours, not from the first shot: 0 to 2400 ms is one burst of four
// because each step is 800 ms. A gap of 1000 ms still joins, 1001 ms does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, BurstGroupingCases,
    testing::Values(
        GroupingCase{"empty", {}, {}},
        GroupingCase{"singleShot", {{'p', 0}}, {}},
        GroupingCase{"justUnderASecond", {{'p', 0}, {'p', 999}}, {{0, 2, 1}}},
        GroupingCase{"exactlyASecond", {{'p', 0}, {'p', 1000}}, {{0, 2, 1}}},
        GroupingCase{"justOverASecond", {{'p', 0}, {'p', 1001}}, {}},
        GroupingCase{"chainLongerThanASecond", {{'p', 0}, {'p', 800}, {'p', 1600}, {'p', 2400}}, {{0, 4, 1}}},
        GroupingCase{"sameSecondFractions", {{'p', 100}, {'p', 350}, {'p', 600}, {'p', 3000}}, {{0, 3, 1}}},
        GroupingCase{"clipBreaksARun", {{'p', 0}, {'v', 200}, {'p', 400}}, {}},
        GroupingCase{"clipsNeverFormOne", {{'v', 0}, {'v', 100}}, {}},
        GroupingCase{"noCaptureTime", {{'-', 0}, {'-', 0}, {'p', 0}, {'p', 500}}, {{2, 2, 1}}},
        GroupingCase{"twoBurstsNumbered", {{'p', 0}, {'p', 500}, {'p', 5000}, {'p', 9000}, {'p', 9400}}, {{0, 2, 1}, {3, 2, 2}}},
        GroupingCase{"burstAtTheCardsEnd", {{'p', 0}, {'p', 4000}, {'p', 4100}, {'p', 4200}}, {{1, 3, 1}}}),
    [](const testing::TestParamInfo<GroupingCase>& info) { return std::string(info.param.name); });

TEST(BurstGrouping, findsTheBurstOfAnIndex)
{
    // These cover items 1 to 3 and 6 to 7, so 4 and 8 are the first indexes past an end.
    const std::vector<Burst> bursts{{1, 3, 1}, {6, 2, 2}};
    const std::vector<std::pair<std::size_t, std::optional<Burst>>> cases{
        {0, std::nullopt}, {1, bursts[0]}, {3, bursts[0]}, {4, std::nullopt}, {7, bursts[1]}, {8, std::nullopt}};
    for (const auto& [index, expected] : cases)
        EXPECT_EQ(BurstGrouping::burstAt(bursts, index), expected) << index;
    EXPECT_EQ(BurstGrouping::burstAt({}, 0), std::nullopt);
}

}
