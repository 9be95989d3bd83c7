#pragma once

#include "media/MediaItem.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

// A run of photos taken in quick succession: items [first, first + count) of the presentation order.
struct Burst {
    std::size_t first = 0;
    std::size_t count = 0;
    // 1 for the card's first burst, and so on.
    int number = 0;

    bool contains(std::size_t index) const { return index >= first && index < first + count; }
    friend bool operator==(const Burst&, const Burst&) = default;
};

// Consecutive photos (in presentation order) whose capture times are at most a second apart form a
// burst of at least two. Clips and photos without a capture time never join one.
class BurstGrouping {
public:
    static constexpr std::chrono::milliseconds maxGap{1000};

    // The card's bursts in order.
    static std::vector<Burst> group(const std::vector<MediaItem>& items);
    // The burst holding the item at `index`, if any (bursts as group() returns them).
    static std::optional<Burst> burstAt(const std::vector<Burst>& bursts, std::size_t index);
};
