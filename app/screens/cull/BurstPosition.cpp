/*
 * Turns a session index into its one-based place within its burst.
 */
#include "screens/cull/BurstPosition.h"

#include "session/CullSession.h"

#include <QCoreApplication>

namespace BurstPosition {

QString text(const CullSession& session, qint64 index)
{
    // A negative index would wrap to a huge one in the cast below.
    if (index < 0)
        return {};
    const std::optional<Burst> burst = BurstGrouping::burstAt(session.bursts(), std::size_t(index));
    if (!burst)
        return {};
    return QCoreApplication::translate("BurstPosition", "burst %1 of %2")
        .arg(qint64(std::size_t(index) - burst->first) + 1)
        .arg(qint64(burst->count));
}

}
