#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The file-system operations the scanner and the delete engine need. Tests substitute their own
// (a manager that refuses removals, say); the application uses defaultManager().
class FileManager {
public:
    virtual ~FileManager() = default;

    // Is there a directory at path? Symbolic links are followed.
    virtual bool isDirectory(const QString& path) const = 0;

    // Every regular file below dir, depth first in the order the file system yields entries.
    // Hidden entries (names beginning with a dot) and everything below hidden folders are skipped;
    // symbolic links are neither listed nor followed; unreadable folders are left out.
    virtual QStringList regularFilesBelow(const QString& dir) const = 0;

    // Nothing there: none. Otherwise whether it is a directory. Symbolic links are followed.
    virtual std::optional<bool> existingIsDirectory(const QString& path) const = 0;

    // The path with every symbolic link resolved; none when it cannot be resolved.
    virtual std::optional<QString> resolvedPath(const QString& path) const = 0;

    // Removes one directory entry (never recursively). Returns the system's message on failure.
    virtual std::optional<QString> removeItem(const QString& path) = 0;

    static FileManager& defaultManager();
};

// The real file system, through POSIX calls.
class LocalFileManager : public FileManager {
public:
    bool isDirectory(const QString& path) const override;
    QStringList regularFilesBelow(const QString& dir) const override;
    std::optional<bool> existingIsDirectory(const QString& path) const override;
    std::optional<QString> resolvedPath(const QString& path) const override;
    std::optional<QString> removeItem(const QString& path) override;
};
