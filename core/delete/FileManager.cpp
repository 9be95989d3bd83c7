#include "delete/FileManager.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int maxLinksFollowed = 40;

// The text of the link at path; none with errno set when it cannot be read.
std::optional<QByteArray> linkTarget(const QByteArray& path)
{
    QByteArray buffer(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink(path.constData(), buffer.data(), size_t(buffer.size()));
        if (length < 0)
            return std::nullopt;
        if (length < buffer.size()) {
            buffer.truncate(length);
            return buffer;
        }
        if (buffer.size() > PATH_MAX) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Walks one open directory; takes ownership of fd.
void walk(int fd, const QByteArray& prefix, QStringList& out)
{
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
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == DT_REG) {
            out.append(QFile::decodeName(prefix + name));
        } else if (type == DT_DIR) {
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

bool LocalFileManager::canListDirectory(const QString& path) const
{
    DIR* dir = ::opendir(encoded(path).constData());
    if (!dir)
        return false;
    // Opening is not enough on every file system: a listing can still fail at the first read.
    errno = 0;
    while (::readdir(dir)) {
    }
    const bool listed = errno == 0;
    ::closedir(dir);
    return listed;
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

FileManager::Kind LocalFileManager::kindOf(const QString& path) const
{
    struct stat st;
    if (::stat(encoded(path).constData(), &st) != 0)
        return Kind::missing;
    if (S_ISREG(st.st_mode))
        return Kind::regularFile;
    return S_ISDIR(st.st_mode) ? Kind::directory : Kind::other;
}

std::optional<qint64> LocalFileManager::fileSize(const QString& path) const
{
    struct stat st;
    if (::stat(encoded(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return qint64(st.st_size);
}

FileManager::ResolveOutcome LocalFileManager::resolve(const QString& path) const
{
    // A NUL would cut the path short in every system call, so the path checked would not be the
    // path used.
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(u'\0')))
        return {std::nullopt, systemMessage(EINVAL)};

    std::deque<QByteArray> pending;
    for (const QByteArray& part : encoded(path).split('/'))
        pending.push_back(part);

    QByteArray resolved; // without the leading "/" of the root: empty is the root itself
    bool exists = true;
    bool atDirectory = true; // what resolved names, while it exists
    int linksFollowed = 0;
    while (!pending.empty()) {
        const QByteArray part = std::move(pending.front());
        pending.pop_front();
        if (part.isEmpty() && resolved.isEmpty() && atDirectory)
            continue; // the leading slash or repeated slashes at the root
        if (exists && !atDirectory)
            exists = false; // anything after a non-directory, even "." or a slash, fails with ENOTDIR
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            resolved.truncate(std::max<qsizetype>(resolved.lastIndexOf('/'), 0));
            continue;
        }
        QByteArray next = resolved + '/' + part;
        if (!exists) {
            resolved = std::move(next);
            continue;
        }
        struct stat st;
        if (::lstat(next.constData(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                return {std::nullopt, systemMessage(errno)};
            exists = false;
            resolved = std::move(next);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++linksFollowed > maxLinksFollowed)
                return {std::nullopt, systemMessage(ELOOP)};
            const std::optional<QByteArray> target = linkTarget(next);
            if (!target)
                return {std::nullopt, systemMessage(errno)};
            if (target->startsWith('/'))
                resolved.clear();
            const QList<QByteArray> parts = target->split('/');
            pending.insert(pending.begin(), parts.begin(), parts.end());
            atDirectory = true; // resolved is back at the folder holding the link
            continue;
        }
        resolved = std::move(next);
        atDirectory = S_ISDIR(st.st_mode);
    }
    return {Resolution{resolved.isEmpty() ? QStringLiteral("/") : QFile::decodeName(resolved), exists}, {}};
}

std::optional<QString> LocalFileManager::removeItem(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(u'\0')))
        return systemMessage(EINVAL);
    QList<QByteArray> parts = encoded(path).split('/');
    parts.removeAll(QByteArray());
    if (parts.isEmpty())
        return systemMessage(EISDIR);
    for (const QByteArray& part : parts)
        if (part == "." || part == "..")
            return systemMessage(EINVAL); // the path must be a resolved one

    // Each folder is opened below the one before without following a link, so the entry removed is
    // the one at this very path.
    int dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return systemMessage(errno);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const int child = ::openat(dir, parts[i].constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(dir);
        if (child < 0)
            return systemMessage(error);
        dir = child;
    }
    const int status = ::unlinkat(dir, parts.last().constData(), 0);
    const int error = errno;
    ::close(dir);
    if (status != 0)
        return systemMessage(error);
    return std::nullopt;
}
