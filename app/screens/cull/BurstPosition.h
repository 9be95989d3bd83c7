#pragma once

#include <QString>
#include <QtGlobal>

class CullSession;

// Where a shot stands in its burst, as the counter and assistive technology say it.
namespace BurstPosition {

// "burst 2 of 5" for the second shot of a burst of five; empty for a shot outside a burst or an
// index outside the session.
QString text(const CullSession& session, qint64 index);

}
