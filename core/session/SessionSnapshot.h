#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QtGlobal>

// The saved state of one card's cull: which shots are rejected, which are rated with how many
// stars, and where the cursor stood.
// The undo history and the item list are not part of it; a resume rescans the card.
struct SessionSnapshot {
    SessionSnapshot(QString volumeUUID, QString inventoryHash, QSet<QString> rejectedIDs, qint64 currentIndex,
                    QDateTime savedAt, QHash<QString, int> ratings = {})
        : volumeUUID(std::move(volumeUUID))
        , inventoryHash(std::move(inventoryHash))
        , rejectedIDs(std::move(rejectedIDs))
        , currentIndex(currentIndex)
        , savedAt(std::move(savedAt))
        , ratings(std::move(ratings))
    {
    }

    QString volumeUUID;
    // SessionStore::inventoryHash of the session's items when the snapshot was made.
    QString inventoryHash;
    QSet<QString> rejectedIDs;
    qint64 currentIndex;
    QDateTime savedAt;
    // Stars (1 to 5) by shot id, 0 for a rating cleared in the cull; shots never rated have no entry.
    QHash<QString, int> ratings;

    // savedAt compares as a point in time, whatever its time zone.
    friend bool operator==(const SessionSnapshot&, const SessionSnapshot&) = default;
};
