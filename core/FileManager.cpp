/*
 * Carries out the file operations with direct POSIX calls, converting paths to the system's byte
 * encoding on the way in and back on the way out. Listing recurses through open directory
 * descriptors, collecting full paths in one shared list.
 */
#include "FileManager.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// Walks one open directory; takes ownership of fd.
void walk(int fd, const QByteArray& prefix, QStringList& out)
{
    // On success the stream owns fd and closedir releases it; on failure fd must be closed here.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue; // hidden, dot-underscore companions, "." and ".."
        unsigned char type = entry->d_type;
        // Some file systems leave the type unset, so it is looked up; a symbolic link stays
        // unknown and is passed over.
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == DT_REG) {
            out.append(QFile::decodeName(prefix + name));
        } else if (type == DT_DIR) {
            // Opened relative to the parent and refusing links, so an entry swapped for a link
            // after being read is not followed. Each level of depth holds one descriptor open.
            const int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                walk(child, prefix + name + '/', out);
        }
    }
    closedir(dir);
}

}

FileManager& FileManager::defaultManager()
{
    static LocalFileManager manager;
    return manager;
}

bool LocalFileManager::isDirectory(const QString& path) const
{
    struct stat st;
    return ::stat(encoded(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QStringList LocalFileManager::regularFilesBelow(const QString& dir) const
{
    QStringList files;
    QByteArray prefix = encoded(dir);
    if (!prefix.endsWith('/'))
        prefix += '/';
    const int fd = ::open(prefix.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        walk(fd, prefix, files);
    return files;
}

std::optional<bool> LocalFileManager::existingIsDirectory(const QString& path) const
{
    struct stat st;
    // A dangling link also gives none, since stat follows it.
    if (::stat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    return S_ISDIR(st.st_mode);
}

std::optional<QString> LocalFileManager::resolvedPath(const QString& path) const
{
    char buffer[PATH_MAX];
    if (!::realpath(encoded(path).constData(), buffer))
        return std::nullopt;
    return QFile::decodeName(buffer);
}

std::optional<QString> LocalFileManager::removeItem(const QString& path)
{
    // unlink removes a symbolic link itself, not its target.
    if (::unlink(encoded(path).constData()) == 0)
        return std::nullopt;
    return QString::fromLocal8Bit(std::strerror(errno));
}
