#include "delete/FileManager.h"

#include "delete/ExactPath.h"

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

// Walks one open directory of the file system device; takes ownership of fd.
void walk(int fd, const QByteArray& prefix, dev_t device, FileManager::Listing& out)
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
        if (type != DT_REG && type != DT_DIR)
            continue;
        const QByteArray path = prefix + name;
        std::optional<QString> text = ExactPath::decode(path);
        if (!text) {
            ++out.skippedNames;
            continue;
        }
        if (type == DT_REG) {
            out.files.append(std::move(*text));
            continue;
        }
        const int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            continue;
        // A folder whose device differs is where another file system is mounted.
        struct stat st;
        if (fstat(child, &st) != 0 || st.st_dev != device) {
            ::close(child);
            continue;
        }
        walk(child, path + '/', device, out);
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
    const std::optional<QByteArray> bytes = ExactPath::encode(path);
    struct stat st;
    return bytes && ::stat(bytes->constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool LocalFileManager::canListDirectory(const QString& path) const
{
    const std::optional<QByteArray> bytes = ExactPath::encode(path);
    DIR* dir = bytes ? ::opendir(bytes->constData()) : nullptr;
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

FileManager::Listing LocalFileManager::regularFilesBelow(const QString& dir, const QString& volume) const
{
    Listing listing;
    const std::optional<QByteArray> dirBytes = ExactPath::encode(dir);
    const std::optional<QByteArray> volumeBytes = ExactPath::encode(volume);
    struct stat volumeStat;
    if (!dirBytes || !volumeBytes || ::stat(volumeBytes->constData(), &volumeStat) != 0)
        return listing;
    QByteArray prefix = *dirBytes;
    if (!prefix.endsWith('/'))
        prefix += '/';
    const int fd = ::open(prefix.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return listing;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_dev != volumeStat.st_dev) {
        ::close(fd);
        return listing;
    }
    walk(fd, prefix, volumeStat.st_dev, listing);
    return listing;
}

FileManager::Kind LocalFileManager::kindOf(const QString& path) const
{
    const std::optional<QByteArray> bytes = ExactPath::encode(path);
    struct stat st;
    if (!bytes || ::stat(bytes->constData(), &st) != 0)
        return Kind::missing;
    if (S_ISREG(st.st_mode))
        return Kind::regularFile;
    return S_ISDIR(st.st_mode) ? Kind::directory : Kind::other;
}

std::optional<quint64> LocalFileManager::fileSystemOf(const QString& path) const
{
    const std::optional<QByteArray> bytes = ExactPath::encode(path);
    struct stat st;
    if (!bytes || ::stat(bytes->constData(), &st) != 0)
        return std::nullopt;
    return quint64(st.st_dev);
}

std::optional<qint64> LocalFileManager::fileSize(const QString& path) const
{
    const std::optional<QByteArray> bytes = ExactPath::encode(path);
    struct stat st;
    if (!bytes || ::stat(bytes->constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return qint64(st.st_size);
}

FileManager::ResolveOutcome LocalFileManager::resolve(const QString& path) const
{
    // A NUL would cut the path short in every system call, so the path checked would not be the
    // path used.
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(u'\0')))
        return {std::nullopt, systemMessage(EINVAL)};
    // Only exact conversions: the path walked and the path reported must be the ones given.
    const std::optional<QByteArray> bytes = ExactPath::encode(path);
    if (!bytes)
        return {std::nullopt, systemMessage(EILSEQ)};

    std::deque<QByteArray> pending;
    for (const QByteArray& part : bytes->split('/'))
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
    if (resolved.isEmpty())
        return {Resolution{QStringLiteral("/"), exists}, {}};
    // A link may lead to a name that is not UTF-8, which no text names exactly.
    std::optional<QString> text = ExactPath::decode(resolved);
    if (!text)
        return {std::nullopt, systemMessage(EILSEQ)};
    return {Resolution{std::move(*text), exists}, {}};
}

std::optional<QString> LocalFileManager::removeItem(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(u'\0')))
        return systemMessage(EINVAL);
    const std::optional<QByteArray> bytes = ExactPath::encode(path);
    if (!bytes)
        return systemMessage(EILSEQ);
    QList<QByteArray> parts = bytes->split('/');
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
