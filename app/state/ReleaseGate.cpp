/*
 * Tells a fresh key press from a held key's repeats by the release before it.
 */
#include "state/ReleaseGate.h"

#include <QKeyEvent>

void ReleaseGate::released(quint64 time, bool autoRepeat)
{
    // The first half of a repeat: the key is still down.
    if (autoRepeat) {
        m_open = false;
        return;
    }
    m_open = true;
    m_releasedAt = time;
}

bool ReleaseGate::pressed(quint64 time, bool autoRepeat)
{
    // Two program-made events both carry time 0, which must not count as a match.
    const bool secondHalfOfRepeat = time != 0 && time == m_releasedAt;
    const bool acts = m_open && !autoRepeat && !secondHalfOfRepeat;
    m_open = false;
    return acts;
}

quint64 ReleaseGate::timeOf(const QKeyEvent& event)
{
    return event.nativeScanCode() != 0 ? event.timestamp() : 0;
}
