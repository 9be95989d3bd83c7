/*
 * Checks that the compared group is exactly one of the session's bursts, then sets the item's
 * score against that of the burst's sharpest shot.
 */
#include "screens/compare/SharpnessMark.h"

#include "state/AppState.h"

#include <cmath>

QString SharpnessMark::text(AppState& state, const MediaItem& item)
{
    const std::optional<Burst>& group = state.compared();
    const CullSession* session = state.session();
    if (!group || !session)
        return {};
    const std::optional<Burst> burst = BurstGrouping::burstAt(session->bursts(), group->first);
    if (!burst || *burst != *group)
        return {};
    SharpnessScorer& scores = state.sharpness();
    const std::optional<QString> sharpest = scores.sharpestOf(*burst);
    if (!sharpest)
        return {};
    if (*sharpest == item.id())
        return tr("Sharpest");
    const std::optional<double> best = scores.score(*sharpest);
    const std::optional<double> own = scores.score(item.id());
    // The best score is the divisor, so zero stops here; 30 against a best of 40 gives 75.
    if (!best || !own || !(*best > 0))
        return {};
    return tr("%1 % of the sharpest").arg(std::lround(100.0 * *own / *best));
}
