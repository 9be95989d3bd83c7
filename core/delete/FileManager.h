#pragma once

#include "delete/FileIdentity.h"
#include "delete/ListingError.h"
#include "delete/VolumeIdentity.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// The file-system operations the scanner and the delete engine need. Tests substitute their own
// (a manager that refuses removals, say); the application uses defaultManager().
class FileManager {
public:
    // What a path names once symbolic links are followed.
    enum class Kind { missing, regularFile, directory, other };

    // Where a path leads once every symbolic link on the way has been followed, the way the kernel
    // walks it. From the first component that does not exist on, the rest is applied lexically
    // ("." dropped, ".." takes one component off), so a path that leads nowhere still has a place.
    struct Resolution {
        QString path;        // absolute, free of links, ".", ".." and repeated slashes
        bool exists = false; // the kernel would reach an existing entry through the path
        friend bool operator==(const Resolution&, const Resolution&) = default;
    };

    // A resolution, or the system's message when the path could not be walked.
    struct ResolveOutcome {
        std::optional<Resolution> resolution;
        QString error;
    };

    // What a walk found, and how many files and folders it left out because their names are not
    // valid UTF-8: no text names such an entry exactly, and the nearest text names another one.
    struct Listing {
        QStringList files;
        QList<FileIdentity> identities; // of each file, in the same order
        VolumeIdentity volume;          // of the volume the walk stayed on
        qsizetype skippedNames = 0;
        // Why the folder walked (or the volume holding it) could not be listed; none when it
        // could, or when it is not there at all. Folders below it that cannot be read are only
        // left out.
        std::optional<ListingError> error;
        friend bool operator==(const Listing&, const Listing&) = default;
    };

    // What a removal must find before it unlinks anything: the card's root, still that card, with
    // every folder below it on the card's own mount, and the file as the card's read saw it.
    struct Removal {
        QString cardRoot; // the card root's resolved path: absolute, free of links
        VolumeIdentity volume;
        FileIdentity file;
    };

    virtual ~FileManager() = default;

    // Is there a directory at path? Symbolic links are followed.
    virtual bool isDirectory(const QString& path) const = 0;

    // Can the entries of the directory at path be listed (an empty list counts)? Links are followed.
    virtual bool canListDirectory(const QString& path) const = 0;

    // Why the directory at path cannot be listed; none when it can.
    virtual std::optional<ListingError> listingError(const QString& path) const = 0;

    // Every regular file below dir, depth first in the order the file system yields entries, with
    // its identity, on the mount that holds volume only: a folder where another file system is
    // mounted, or another folder is bound, is not entered, nor is dir itself when it lies elsewhere. Hidden entries (names beginning with a
    // dot) and everything below hidden folders are skipped; symbolic links are neither listed nor
    // followed; unreadable folders are left out; files and folders whose names are not valid UTF-8
    // are left out and counted.
    virtual Listing regularFilesBelow(const QString& dir, const QString& volume) const = 0;

    // What is at path, symbolic links followed.
    virtual Kind kindOf(const QString& path) const = 0;

    // The file system (its device number) holding what path names, symbolic links followed; none
    // when it cannot be read.
    virtual std::optional<quint64> fileSystemOf(const QString& path) const = 0;

    // The mount and root folder that path (links followed) names; none when it cannot be read.
    virtual std::optional<VolumeIdentity> volumeIdentity(const QString& path) const = 0;

    // The identity of the entry at path itself, a link not followed; none when it cannot be read.
    virtual std::optional<FileIdentity> fileIdentity(const QString& path) const = 0;

    // Size in bytes of the regular file at path (links followed); none for anything else or when
    // it cannot be read.
    virtual std::optional<qint64> fileSize(const QString& path) const = 0;

    // The resolution of an absolute path; the system's message instead when the path is not absolute
    // or holds a NUL, or on a link loop, a folder that may not be searched or a name too long.
    virtual ResolveOutcome resolve(const QString& path) const = 0;

    // Removes the one directory entry named by an absolute path below expected.cardRoot whose
    // directories are real ones. The path is walked folder by folder on open descriptors, no
    // symbolic link followed, so a folder swapped for a link or for another folder after the path
    // was checked cannot lead elsewhere; the root must still be expected.volume
    // (DeleteResult::notTheCard otherwise), every folder below it on that mount and the entry
    // expected.file, checked on the descriptor it is unlinked through
    // (DeleteResult::fileChanged otherwise). Never removes a directory and never recurses.
    // Returns the reason on failure: one of those two or the system's message.
    virtual std::optional<QString> removeItem(const QString& path, const Removal& expected) = 0;

    static FileManager& defaultManager();
};

// The real file system, through POSIX calls.
class LocalFileManager : public FileManager {
public:
    bool isDirectory(const QString& path) const override;
    bool canListDirectory(const QString& path) const override;
    std::optional<ListingError> listingError(const QString& path) const override;
    Listing regularFilesBelow(const QString& dir, const QString& volume) const override;
    Kind kindOf(const QString& path) const override;
    std::optional<quint64> fileSystemOf(const QString& path) const override;
    std::optional<VolumeIdentity> volumeIdentity(const QString& path) const override;
    std::optional<FileIdentity> fileIdentity(const QString& path) const override;
    std::optional<qint64> fileSize(const QString& path) const override;
    ResolveOutcome resolve(const QString& path) const override;
    std::optional<QString> removeItem(const QString& path, const Removal& expected) override;
};
