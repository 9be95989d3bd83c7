// Which shots C puts side by side.
#include "state/CompareGroup.h"

#include "session/CullSession.h"

#include <gtest/gtest.h>

namespace {

// Shots at these seconds (a negative second: a clip at that second's absolute value).
CullSession sessionOf(const std::vector<int>& seconds)
{
    // The date is arbitrary but given in UTC, so adding seconds cannot cross a clock change: {0,
    // -60, 120} is a photo at 10:00:00, a clip at 10:01:00 and a photo at 10:02:00.
    const QDateTime start(QDate(2026, 6, 1), QTime(10, 0), Qt::UTC);
    std::vector<MediaItem> items;
    for (size_t i = 0; i < seconds.size(); ++i) {
        // The position, padded to four digits, keeps each path distinct: the third shot is
        // IMG_0002.
        const QString path = QStringLiteral("/card/DCIM/IMG_%1.%2").arg(i, 4, 10, QLatin1Char('0'))
                                 .arg(seconds[i] < 0 ? "MP4" : "JPG");
        // Zero counts as a photo, so a clip cannot be placed at the start time itself.
        if (seconds[i] < 0)
            items.emplace_back(path, MediaKind::video, std::nullopt, std::nullopt, path, start.addSecs(-seconds[i]));
        else
            items.emplace_back(path, MediaKind::photo, std::nullopt, path, std::nullopt, start.addSecs(seconds[i]));
    }
    return CullSession(std::move(items), {}, 0);
}

TEST(CompareGroupTest, ABurstOrTheShotAndItsNeighbour)
{
    struct Case {
        const char* name;
        std::vector<int> seconds;
        qint64 index;
        std::optional<Burst> group;
    };
    // In the expected Burst the first two values are the first index and the count: {3, 2, 0} is
    // shots 3 and 4. The third is 1 in the burst rows and 0 in the pairs.
    const std::vector<Case> cases{
        {"a shot of a burst: the burst", {0, 1, 2, 60, 120}, 1, Burst{0, 3, 1}},
        {"the burst's last shot", {0, 1, 2, 60, 120}, 2, Burst{0, 3, 1}},
        {"outside a burst: the shot and the next", {0, 1, 2, 60, 120}, 3, Burst{3, 2, 0}},
        {"the last shot: the one before and it", {0, 60, 120}, 2, Burst{1, 2, 0}},
        {"the next is a burst's first: still a pair", {0, 60, 61}, 0, Burst{0, 2, 0}},
        {"a clip compares nothing", {0, -60, 120}, 1, std::nullopt},
        {"a shot whose next is a clip", {0, -60, 120}, 0, std::nullopt},
        {"a single shot", {0}, 0, std::nullopt},
        {"out of range", {0, 60}, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CullSession session = sessionOf(c.seconds);
        const std::optional<Burst> group = compareGroup(session, c.index);
        // Fatal, because the comparison below dereferences both optionals.
        ASSERT_EQ(group.has_value(), c.group.has_value());
        if (group) {
            EXPECT_EQ(*group, *c.group);
        }
    }
}

}
