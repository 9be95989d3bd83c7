#pragma once

#include "delete/CardRecord.h"
#include "delete/DeleteResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What one delete run did to a card, as the deletions log keeps it: the card, when, and every file
// of the kill list with its size and whether it went or why not.
struct DeletionRecord {
    struct File {
        QString path;                  // on the card, relative to its root
        std::optional<qint64> size;    // as the card's read found it; none when it was not read
        std::optional<QString> reason; // none: deleted
        friend bool operator==(const File&, const File&) = default;
    };

    // A rating written into a sidecar beside a kept file, or not.
    struct Rating {
        QString path;                  // the sidecar, on the card, relative to its root
        int stars = 0;                 // 0: the rating taken out
        std::optional<QString> reason; // none: written
        friend bool operator==(const Rating&, const Rating&) = default;
    };

    QString cardName;
    QString volumeUUID;
    QDateTime time;
    QList<File> files;
    QList<Rating> ratings;

    // The files in kill-list order, each with its outcome from result (which holds every one of
    // them, in the order processed) and its size from the card's read.
    static DeletionRecord of(const QString& cardName, const QString& volumeUUID, const QString& cardRoot,
                             const QDateTime& time, const QStringList& killList, const DeleteResult& result,
                             const CardRecord& card);

    // The run as lines of UTF-8 text: a line with the time (ISO 8601 with its UTC offset), the
    // card's name and UUID, then one line per file that begins with a tab: path, size in bytes
    // ("?" when unknown), "deleted" or "not deleted: " and the reason. Fields are separated by tabs;
    // a tab, line break or backslash inside a field is written as \t, \n, \r or \\. After the files, a
    // line per sidecar, also beginning with a tab: path, "rating N" or "rating cleared", "written"
    // or "not written: " and the reason.
    QByteArray text() const;

    // The time a run's first line (as text() writes it) begins with; none for any other line.
    static std::optional<QDateTime> timeOfRunLine(const QByteArray& line);

    friend bool operator==(const DeletionRecord&, const DeletionRecord&) = default;
};
