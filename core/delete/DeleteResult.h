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

    static constexpr QLatin1StringView outsideCardVolume{"outside card volume"};
    static constexpr QLatin1StringView fileNotFound{"file not found"};
    static constexpr QLatin1StringView notARegularFile{"not a regular file"};

    QStringList deleted;     // removed, in the order processed
    QList<Failure> failures; // not removed, in the order processed

    friend bool operator==(const DeleteResult&, const DeleteResult&) = default;
};
