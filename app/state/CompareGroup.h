#pragma once

#include "media/BurstGrouping.h"

#include <optional>

class CullSession;

// The shots the compare view puts side by side for the shot at `index`: its burst, or outside a
// burst the shot and the next (the previous one for the last shot). None for a clip, a shot whose
// partner is a clip, or a session of a single shot. The group's number is its burst's, 0 for a pair.
std::optional<Burst> compareGroup(const CullSession& session, qint64 index);
