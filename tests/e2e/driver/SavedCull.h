#pragma once

#include <QSet>
#include <QString>
#include <optional>

// A card's cull as Kestrel saved it, read straight from its file in the sessions folder.
struct SavedCull {
    QString volumeUUID;
    QSet<QString> rejectedIDs;
    qint64 currentIndex = -1;

    // The file the cull of this volume is saved in: the lower-case hex SHA-256 of the UUID, ".json".
    static QString fileName(const QString& volumeUUID);
    // The cull saved in that file; none when it is missing or not a cull.
    static std::optional<SavedCull> read(const QString& path);
};
