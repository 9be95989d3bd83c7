/*
 * Splits the ordered items into runs in a single pass and finds the run around an index by binary
 * search, which relies on group() emitting bursts in ascending order without overlap.
 */
#include "media/BurstGrouping.h"

#include <algorithm>

namespace {

bool canJoin(const MediaItem& item)
{
    return item.kind() != MediaKind::video && item.captureDate().has_value();
}

}

std::vector<Burst> BurstGrouping::group(const std::vector<MediaItem>& items)
{
    std::vector<Burst> bursts;
    std::size_t start = 0;
    const auto close = [&](std::size_t end) {
        if (end - start >= 2)
            bursts.push_back(Burst{start, end - start, int(bursts.size()) + 1});
    };
    // Goes one step past the last item so that a run reaching the end is closed too.
    for (std::size_t i = 1; i <= items.size(); ++i) {
        // The gap is measured between neighbours, so shots at 0, 900 and 1800 ms form one burst.
        // The canJoin checks come first because the dates are dereferenced after them.
        const bool continues = i < items.size() && canJoin(items[i - 1]) && canJoin(items[i])
            && items[i - 1].captureDate()->msecsTo(*items[i].captureDate()) <= maxGap.count();
        if (!continues) {
            close(i);
            start = i;
        }
    }
    return bursts;
}

std::optional<Burst> BurstGrouping::burstAt(const std::vector<Burst>& bursts, std::size_t index)
{
    // Finds the first burst starting after index; only the one before it can hold index, and it
    // may have ended already.
    const auto after = std::upper_bound(bursts.begin(), bursts.end(), index,
                                        [](std::size_t i, const Burst& b) { return i < b.first; });
    if (after == bursts.begin())
        return std::nullopt;
    const Burst& candidate = *std::prev(after);
    if (!candidate.contains(index))
        return std::nullopt;
    return candidate;
}
