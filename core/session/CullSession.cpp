/*
 * Keeps the reject marks, ratings and cursor over a fixed list of shots. A decision checks its ids
 * first, records an UndoStep and changes state only through flip and rate, which undo calls again
 * to go back. Cursor moves record nothing, yet undo moves the cursor to the shot its step names.
 * flip and rate check nothing themselves, so a new caller must pass only ids of items and ratings
 * in range.
 */
#include "session/CullSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// m_items is declared before m_bursts, so the grouping sees the list already moved in; swapping
// those declarations would read m_items before it is constructed.
CullSession::CullSession(std::vector<MediaItem> items, QSet<QString> rejectedIDs, qint64 currentIndex,
                         QHash<QString, int> ratings)
    : m_items(std::move(items))
    , m_bursts(BurstGrouping::group(m_items))
{
    // Checked in every build type: with repeated ids, toggles, undo and the saved reject set would
    // silently act on the wrong shot.
    QSet<QString> ids;
    ids.reserve(qsizetype(m_items.size()));
    for (const MediaItem& item : m_items) {
        if (ids.contains(item.id())) {
            std::fprintf(stderr, "CullSession was built with the id '%s' more than once\n", qUtf8Printable(item.id()));
            std::abort();
        }
        ids.insert(item.id());
    }

    for (const QString& id : std::as_const(rejectedIDs))
        if (ids.contains(id))
            m_rejectedIDs.insert(id);
    for (auto it = ratings.cbegin(); it != ratings.cend(); ++it)
        if (ids.contains(it.key()) && it.value() >= 0 && it.value() <= maxRating)
            m_ratings.insert(it.key(), it.value());

    const auto count = qint64(m_items.size());
    // With 10 shots a saved index of 12 becomes 9 and -3 becomes 0. The empty list is handled
    // apart because clamp needs an upper bound no lower than its lower one, and count - 1 would be
    // -1.
    m_currentIndex = count == 0 ? 0 : std::clamp<qint64>(currentIndex, 0, count - 1);
}

std::optional<MediaItem> CullSession::currentItem() const
{
    if (m_currentIndex < 0 || m_currentIndex >= qint64(m_items.size()))
        return std::nullopt;
    return m_items[size_t(m_currentIndex)];
}

bool CullSession::isAtEnd() const
{
    // The cast comes before the subtraction: an unsigned size of 0 minus 1 would wrap round, while
    // here an empty list gives 0 >= -1, which is true.
    return m_currentIndex >= qint64(m_items.size()) - 1;
}

std::vector<MediaItem> CullSession::rejectedItems() const
{
    std::vector<MediaItem> rejected;
    rejected.reserve(size_t(m_rejectedIDs.size()));
    for (const MediaItem& item : m_items)
        if (m_rejectedIDs.contains(item.id()))
            rejected.push_back(item);
    return rejected;
}

bool CullSession::toggleReject(const QString& id)
{
    if (!indexOf(id))
        return false;
    m_undoStack.push_back(UndoStep{{id}, id, std::nullopt});
    flip(id);
    return m_rejectedIDs.contains(id);
}

bool CullSession::rejectAll(const std::vector<QString>& ids)
{
    UndoStep step;
    // A shot listed twice must enter the step once, since a second flip would take its rejection
    // back.
    for (const QString& id : ids)
        if (!m_rejectedIDs.contains(id) && indexOf(id) && std::find(step.flipped.begin(), step.flipped.end(), id) == step.flipped.end())
            step.flipped.push_back(id);
    if (step.flipped.empty())
        return false;
    if (const std::optional<MediaItem> current = currentItem())
        step.cursorID = current->id();
    for (const QString& id : step.flipped)
        flip(id);
    m_undoStack.push_back(std::move(step));
    return true;
}

bool CullSession::toggleRejectCurrent()
{
    if (m_currentIndex < 0 || m_currentIndex >= qint64(m_items.size()))
        return false;
    return toggleReject(m_items[size_t(m_currentIndex)].id());
}

bool CullSession::setRating(const QString& id, int stars)
{
    if (stars < 0 || stars > maxRating || !indexOf(id))
        return false;
    const auto before = m_ratings.constFind(id);
    if ((before == m_ratings.cend() ? 0 : *before) == stars)
        return false;
    // The old rating is read before rate changes the hash, which can invalidate the iterator. With
    // -1 for no entry, undoing a first rating of 3 removes the entry, while undoing a change from
    // a cleared 0 writes the 0 back.
    m_undoStack.push_back(UndoStep{{}, id, before == m_ratings.cend() ? -1 : *before});
    rate(id, stars);
    return true;
}

bool CullSession::setRatingCurrent(int stars)
{
    if (m_currentIndex < 0 || m_currentIndex >= qint64(m_items.size()))
        return false;
    return setRating(m_items[size_t(m_currentIndex)].id(), stars);
}

bool CullSession::undo()
{
    if (m_undoStack.empty())
        return false;
    const UndoStep step = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    for (const QString& id : step.flipped)
        flip(id);
    if (step.ratingBefore)
        rate(step.cursorID, *step.ratingBefore);
    if (const auto index = indexOf(step.cursorID))
        m_currentIndex = *index;
    return true;
}

bool CullSession::advance()
{
    if (m_currentIndex >= qint64(m_items.size()) - 1)
        return false;
    ++m_currentIndex;
    return true;
}

bool CullSession::retreat()
{
    if (m_currentIndex < 1)
        return false;
    --m_currentIndex;
    return true;
}

void CullSession::jump(qint64 to)
{
    if (to >= 0 && to < qint64(m_items.size()))
        m_currentIndex = to;
}

std::optional<qint64> CullSession::indexOf(const QString& id) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].id() == id)
            return qint64(i);
    return std::nullopt;
}

void CullSession::rate(const QString& id, int stars)
{
    if (stars < 0)
        m_ratings.remove(id);
    else
        m_ratings.insert(id, stars);
}

void CullSession::flip(const QString& id)
{
    // remove answers false when the id was absent, so one call toggles and a second one, as undo
    // makes, restores the earlier state.
    if (!m_rejectedIDs.remove(id))
        m_rejectedIDs.insert(id);
}
