/*
 * Looks for the burst around a photo first and only then pairs it with a neighbour.
 */
#include "state/CompareGroup.h"

#include "session/CullSession.h"

std::optional<Burst> compareGroup(const CullSession& session, qint64 index)
{
    const std::vector<MediaItem>& items = session.items();
    const auto count = qint64(items.size());
    if (index < 0 || index >= count || items[size_t(index)].kind() != MediaKind::photo)
        return std::nullopt;
    if (std::optional<Burst> burst = BurstGrouping::burstAt(session.bursts(), size_t(index)))
        return burst;
    if (count < 2)
        return std::nullopt;
    // The pair starts one earlier for the last shot: of 5 shots, index 4 gives 3 and 4.
    const qint64 first = index + 1 < count ? index : index - 1;
    // Clips have nothing to set a still against.
    if (items[size_t(first)].kind() != MediaKind::photo || items[size_t(first + 1)].kind() != MediaKind::photo)
        return std::nullopt;
    return Burst{size_t(first), 2, 0};
}
