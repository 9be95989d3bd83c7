#pragma once

#include "media/MediaItem.h"
#include "session/SessionSnapshot.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The saved culls: one file per card, named after the SHA-256 of its volume UUID, in one folder.
// The store holds nothing but that folder's path, so copies are cheap and a copy may be used on any
// thread; every call reads or writes the disk afresh.
class SessionStore {
public:
    // The largest session file read. A card's cull names at most SessionFileFormat::maxRejectedIDs
    // ids, and an id of a camera card is "FOLDER/STEM" with names of eight letters and at most a
    // short suffix (".JPEG#dup2", ".MOV#video"): under 32 bytes in the file with its quotes and
    // comma. Each shot may also be rated, its id again with a colon and one digit: under 35 bytes.
    // 64 KiB more hold the other members, a folder card's volume UUID (its path) among them.
    static constexpr qint64 maxFileBytes = 900 * 9999 * qint64(32 + 35) + 64 * 1024;

    // $XDG_DATA_HOME/Kestrel/sessions (~/.local/share/Kestrel/sessions when unset); empty when the
    // platform reports no data folder.
    static QString defaultDirectory();

    // Creates the folder and its missing parents (an existing folder is fine). None, with the
    // reason in *error, when it cannot be created.
    static std::optional<SessionStore> create(const QString& directory, QString* error = nullptr);

    const QString& directory() const { return m_directory; }
    // <directory>/<lower-case hex SHA-256 of the UTF-8 volume UUID>.json
    QString fileURL(const QString& volumeUUID) const;

    // Replaces the card's file atomically and durably: the previous file stays whole until the new
    // one is on disk. Returns the reason on failure, in which case the previous file is untouched.
    std::optional<QString> save(const SessionSnapshot& snapshot) const;
    // The card's snapshot as stored, unchecked against the card; none for a missing, unreadable or
    // malformed file, and for one larger than maxFileBytes, which is not read. A file there but
    // refused is logged in kestrel.session, and *problem says why; it stays empty otherwise.
    std::optional<SessionSnapshot> load(const QString& volumeUUID, QString* problem = nullptr) const;
    // The size of the card's file; none when there is no regular file.
    std::optional<qint64> fileBytes(const QString& volumeUUID) const;
    // Removes the card's file; failures are ignored.
    void remove(const QString& volumeUUID) const;
    // Removes every *.json file in the folder that holds no valid snapshot (a file larger than
    // maxFileBytes holds none, and is not read) or one saved before now minus the given days. Other entries are left alone; failures are ignored.
    void pruneStale(int olderThanDays) const;
    void pruneStale(int olderThanDays, const QDateTime& now) const;
    // The same, leaving files larger than largestJudged as they are, unread.
    void pruneStale(int olderThanDays, const QDateTime& now, qint64 largestJudged) const;

    // SHA-256, as 64 lower-case hex digits, of the items' ids in text order joined by line feeds.
    static QString inventoryHash(const std::vector<MediaItem>& items);

private:
    explicit SessionStore(QString directory) : m_directory(std::move(directory)) {}

    QString m_directory;
};
