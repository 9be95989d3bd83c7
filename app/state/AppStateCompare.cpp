// AppState's compare view: which shots it shows, and what its keys do. The cursor is the active
// shot, so the filmstrip follows it and the cull goes on from it.
#include "state/AppState.h"

#include "state/CompareGroup.h"

#include <algorithm>

namespace {

constexpr double panStep = 80;

using Command = KeyBinding::Command;

}

bool AppState::startComparing()
{
    if (!m_session)
        return false;
    const std::optional<Burst> group = compareGroup(*m_session, m_session->currentIndex());
    if (!group)
        return false;
    setZoomed(false);
    setZoomPan(QSizeF(0, 0));
    m_compared = group;
    emit comparingChanged();
    return true;
}

void AppState::stopComparing()
{
    if (!m_compared)
        return;
    m_compared.reset();
    setZoomed(false);
    emit comparingChanged();
}

void AppState::followCompare()
{
    if (m_compared
        && (!m_phase.is(Phase::Case::culling) || !m_session
            || !m_compared->contains(size_t(std::max<qint64>(0, m_session->currentIndex())))))
        stopComparing();
}

bool AppState::rejectOthers(const Burst& group)
{
    std::vector<QString> others;
    for (std::size_t i = group.first; i < group.first + group.count; ++i) {
        if (qint64(i) != m_session->currentIndex())
            others.push_back(m_session->items()[i].id());
    }
    if (!m_session->rejectAll(others))
        return false;
    sessionChanged();
    return true;
}

bool AppState::handleCompareKey(Command command)
{
    if (!m_session || !m_compared)
        return false;
    const Burst group = *m_compared;
    const qint64 current = m_session->currentIndex();
    if (const std::optional<int> stars = starsOf(command)) {
        if (const std::optional<MediaItem> active = m_session->currentItem())
            setRating(active->id(), *stars);
        return true;
    }

    switch (command) {
    case Command::previous:
    case Command::next: {
        const bool back = command == Command::previous;
        if (m_zoomed) {
            setZoomPan(m_zoomPan + QSizeF(back ? panStep : -panStep, 0));
            return true;
        }
        const qint64 to = current + (back ? -1 : 1);
        // The ends of the group hold the active shot: the compare is left with Esc or C only.
        if (to >= 0 && group.contains(size_t(to))) {
            m_session->jump(to);
            sessionChanged();
            prefetchAroundCurrent();
        }
        return true;
    }
    case Command::panUp:
    case Command::panDown:
        if (!m_zoomed)
            return false;
        setZoomPan(m_zoomPan + QSizeF(0, command == Command::panUp ? panStep : -panStep));
        return true;
    case Command::reject:
        m_session->toggleRejectCurrent();
        sessionChanged();
        return true;
    case Command::rejectOthers:
        rejectOthers(group);
        return true;
    case Command::zoom:
        // Every zoom opens on each shot's own focus point.
        if (!m_zoomed)
            setZoomPan(QSizeF(0, 0));
        setZoomed(!m_zoomed);
        return true;
    case Command::closeCompare:
        stopComparing();
        return true;
    default:
        return false;
    }
}
