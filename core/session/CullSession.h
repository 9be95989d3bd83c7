#pragma once

#include "media/BurstGrouping.h"
#include "media/MediaItem.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// The working state of one cull of one card: the fixed list of shots in presentation order, the
// rejected ones, their star ratings, the cursor and the history of decisions for undo. One instance is owned by
// the application and used from one thread; it is neither copied nor moved.
//
// Invariants kept by every operation: ids in items are distinct, rejectedIDs holds only ids of
// items, ratings holds only ids of items with 0 to maxRating stars, currentIndex is 0 for an empty
// list and otherwise within it, and every undo entry names an item.
class CullSession {
public:
    static constexpr int maxRating = 5;

    // Stops the program when two items share an id. Rejected and rated ids that name no item, and
    // ratings outside 0 to maxRating, are dropped and the index is clamped into the list, so a save
    // made against another inventory is safe to apply.
    CullSession(std::vector<MediaItem> items, QSet<QString> rejectedIDs, qint64 currentIndex,
                QHash<QString, int> ratings = {});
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
    // Stars by item id. A shot never rated has no entry; one whose rating was cleared in the cull
    // has 0, so that the rating it had can be taken off the card too. A reject keeps its rating.
    const QHash<QString, int>& ratings() const { return m_ratings; }
    // 0 for an unrated shot.
    int rating(const MediaItem& item) const { return m_ratings.value(item.id(), 0); }

    // Flips the shot's reject state and records it for undo; true when it is rejected afterwards.
    // An id that names no item changes nothing and answers false.
    bool toggleReject(const QString& id);
    // toggleReject on the current item; false and no change without one.
    bool toggleRejectCurrent();
    // Rejects every listed shot not rejected yet, as one decision that one undo takes back whole,
    // returning the cursor to the shot it is on now. Ids that name no item are skipped; false, and
    // nothing recorded, when no shot changed.
    bool rejectAll(const std::vector<QString>& ids);
    // Gives the shot 1 to maxRating stars, or clears its rating with 0, and records it for undo;
    // true when its rating changed. An id that names no item, a count outside 0 to maxRating and
    // the rating the shot already has (0 for one never rated) change nothing and record nothing.
    bool setRating(const QString& id, int stars);
    // setRating on the current item; false and no change without one.
    bool setRatingCurrent(int stars);
    // Reverts the latest decision (a reject, a group reject or a rating) and puts the cursor back on
    // the shot it was about. False when there is none.
    bool undo();

    // Cursor moves; each answers whether the cursor moved.
    bool advance();
    bool retreat();
    // Moves to the index when it lies within the list, otherwise does nothing.
    void jump(qint64 to);
    // The item's place in the list; none for an id the list does not hold.
    std::optional<qint64> indexOf(const QString& id) const;

private:
    void flip(const QString& id);
    void rate(const QString& id, int stars);

    // One decision: the shots whose reject state it flipped, or the rating its shot had before
    // (-1: never rated), and the shot the cursor returns to.
    struct UndoStep {
        std::vector<QString> flipped;
        QString cursorID;
        std::optional<int> ratingBefore;
    };

    std::vector<MediaItem> m_items;
    std::vector<Burst> m_bursts;
    QSet<QString> m_rejectedIDs;
    QHash<QString, int> m_ratings;
    qint64 m_currentIndex = 0;
    std::vector<UndoStep> m_undoStack;
};
