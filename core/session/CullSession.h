#pragma once

#include "media/BurstGrouping.h"
#include "media/MediaItem.h"

#include <QSet>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// The working state of one cull of one card: the fixed list of shots in presentation order, the
// rejected ones, the cursor and the history of reject decisions for undo. One instance is owned by
// the application and used from one thread; it is neither copied nor moved.
//
// Invariants kept by every operation: ids in items are distinct, rejectedIDs holds only ids of
// items, currentIndex is 0 for an empty list and otherwise within it, and every undo entry names an item.
class CullSession {
public:
    // Stops the program when two items share an id. Rejected ids that name no item are dropped and
    // the index is clamped into the list, so a save made against another inventory is safe to apply.
    CullSession(std::vector<MediaItem> items, QSet<QString> rejectedIDs, qint64 currentIndex);
    CullSession(const CullSession&) = delete;
    CullSession& operator=(const CullSession&) = delete;

    const std::vector<MediaItem>& items() const { return m_items; }
    // The bursts among items, found once: items never change.
    const std::vector<Burst>& bursts() const { return m_bursts; }
    const QSet<QString>& rejectedIDs() const { return m_rejectedIDs; }
    qint64 currentIndex() const { return m_currentIndex; }

    // None only when there are no items.
    std::optional<MediaItem> currentItem() const;
    // On the last item, or no items at all.
    bool isAtEnd() const;
    // The rejected items in presentation order.
    std::vector<MediaItem> rejectedItems() const;
    qsizetype rejectedCount() const { return m_rejectedIDs.size(); }
    bool hasRejections() const { return !m_rejectedIDs.isEmpty(); }
    bool isRejected(const MediaItem& item) const { return m_rejectedIDs.contains(item.id()); }

    // Flips the shot's reject state and records it for undo; true when it is rejected afterwards.
    // An id that names no item changes nothing and answers false.
    bool toggleReject(const QString& id);
    // toggleReject on the current item; false and no change without one.
    bool toggleRejectCurrent();
    // Rejects every listed shot not rejected yet, as one decision that one undo takes back whole,
    // returning the cursor to the shot it is on now. Ids that name no item are skipped; false, and
    // nothing recorded, when no shot changed.
    bool rejectAll(const std::vector<QString>& ids);
    // Reverts the latest decision and puts the cursor back on the shot it was about. False when there is none.
    bool undo();

    // Cursor moves; each answers whether the cursor moved.
    bool advance();
    bool retreat();
    // Moves to the index when it lies within the list, otherwise does nothing.
    void jump(qint64 to);

private:
    std::optional<qint64> indexOf(const QString& id) const;
    void flip(const QString& id);

    // One decision: the shots whose reject state it flipped, and the shot the cursor returns to.
    struct UndoStep {
        std::vector<QString> flipped;
        QString cursorID;
    };

    std::vector<MediaItem> m_items;
    std::vector<Burst> m_bursts;
    QSet<QString> m_rejectedIDs;
    qint64 m_currentIndex = 0;
    std::vector<UndoStep> m_undoStack;
};
