#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

// What a delete run did: every location of its kill list is in exactly one of the two lists.
struct DeleteResult {
    struct Failure {
        QString url;    // the location as it stood in the kill list
        QString reason; // one of the texts below, or the file system's own message
        friend bool operator==(const Failure&, const Failure&) = default;
    };

    static constexpr QLatin1StringView outsideCardVolume{QT_TRANSLATE_NOOP("DeleteResult", "outside card volume")};
    static constexpr QLatin1StringView fileNotFound{QT_TRANSLATE_NOOP("DeleteResult", "file not found")};
    static constexpr QLatin1StringView notARegularFile{QT_TRANSLATE_NOOP("DeleteResult", "not a regular file")};
    // The file at the location is not the one the card's read found there, or it is reached
    // through a folder that is not on the card's mount: it was moved, swapped or rewritten.
    static constexpr QLatin1StringView fileChanged{QT_TRANSLATE_NOOP("DeleteResult", "the file changed since the card was read")};
    // The volume at the card's mount point is not the card that was read: nothing more is removed.
    static constexpr QLatin1StringView notTheCard{QT_TRANSLATE_NOOP("DeleteResult", "This is not the card you culled.")};

    QStringList deleted;     // removed, in the order processed
    QList<Failure> failures; // not removed, in the order processed

    friend bool operator==(const DeleteResult&, const DeleteResult&) = default;
};
