#include "delete/FileManager.h"

#include "delete/DeleteResult.h"
#include "delete/ExactPath.h"
#include "delete/FileStatus.h"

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

// Walks one open directory of the card's mount; takes ownership of fd. Answers the error that
// ended the listing of this directory, 0 when it was read to the end; the directories below
// that cannot be read are left out.
int walk(int fd, const QByteArray& prefix, const VolumeIdentity& volume, FileManager::Listing& out)
{
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry)
            break;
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
            // What the delete will hold the file to; a file gone or replaced by now is left out.
            const std::optional<FileIdentity> identity = FileStatus::fileAt(dirfd(dir), name);
            if (!identity)
                continue;
            out.files.append(std::move(*text));
            out.identities.append(*identity);
            continue;
        }
        const int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            continue;
        // Another device is another file system mounted here; the same device with another mount
        // ID is a folder bound here from elsewhere. Neither is the card.
        if (!FileStatus::onVolume(child, volume)) {
            ::close(child);
            continue;
        }
        walk(child, path + '/', volume, out);
    }
    const int error = errno;
    closedir(dir);
    return error;
}

// A folder that is not there is no listing error: there is nothing to list.
std::optional<ListingError> errorOf(int error)
{
    if (error == 0 || error == ENOENT || error == ENOTDIR)
        return std::nullopt;
    return ListingError{error};
}

// Opens each component of the absolute, resolved path parts[0 .. count) below "/" without
// following a link; answers the descriptor of the last one, or -1 with errno set.
int openFolders(const QList<QByteArray>& parts, qsizetype count)
{
    int dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (qsizetype i = 0; dir >= 0 && i < count; ++i) {
        const int child = ::openat(dir, parts[i].constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(dir);
        errno = error;
        dir = child;
    }
    return dir;
}

// The components of an absolute path, empty ones dropped; none when "." or ".." is among them.
std::optional<QList<QByteArray>> componentsOf(const QByteArray& path)
{
    QList<QByteArray> parts = path.split('/');
    parts.removeAll(QByteArray());
    for (const QByteArray& part : parts)
        if (part == "." || part == "..")
            return std::nullopt;
    return parts;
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

bool LocalFileManager::canListDirectory(const QString& path) const { return !listingError(path).has_value(); }

std::optional<ListingError> LocalFileManager::listingError(const QString& path) const
{
    const std::optional<QByteArray> bytes = ExactPath::encode(path);
    if (!bytes)
        return ListingError{EILSEQ};
    DIR* dir = ::opendir(bytes->constData());
    if (!dir)
        return ListingError{errno};
    // Opening is not enough on every file system: a listing can still fail at the first read.
    errno = 0;
    while (::readdir(dir)) {
    }
    const int error = errno;
    ::closedir(dir);
    return error == 0 ? std::nullopt : std::optional(ListingError{error});
}

FileManager::Listing LocalFileManager::regularFilesBelow(const QString& dir, const QString& volume) const
{
    Listing listing;
    const std::optional<QByteArray> dirBytes = ExactPath::encode(dir);
    const std::optional<QByteArray> volumeBytes = ExactPath::encode(volume);
    if (!dirBytes || !volumeBytes)
        return listing;
    const int root = ::open(volumeBytes->constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        listing.error = errorOf(errno);
        return listing;
    }
    const std::optional<VolumeIdentity> identity = FileStatus::volumeAt(root);
    ::close(root);
    if (!identity)
        return listing;
    QByteArray prefix = *dirBytes;
    if (!prefix.endsWith('/'))
        prefix += '/';
    const int fd = ::open(prefix.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        listing.error = errorOf(errno);
        return listing;
    }
    if (!FileStatus::onVolume(fd, *identity)) {
        ::close(fd);
        return listing;
    }
    listing.volume = *identity;
    listing.error = errorOf(walk(fd, prefix, *identity, listing));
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

std::optional<VolumeIdentity> LocalFileManager::volumeIdentity(const QString& path) const
{
    const std::optional<QByteArray> bytes = ExactPath::encode(path);
    const int fd = bytes ? ::open(bytes->constData(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd < 0)
        return std::nullopt;
    const std::optional<VolumeIdentity> identity = FileStatus::volumeAt(fd);
    ::close(fd);
    return identity;
}

std::optional<FileIdentity> LocalFileManager::fileIdentity(const QString& path) const
{
    const std::optional<QByteArray> bytes = ExactPath::encode(path);
    if (!bytes)
        return std::nullopt;
    return FileStatus::fileAt(AT_FDCWD, bytes->constData());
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

std::optional<QString> LocalFileManager::removeItem(const QString& path, const Removal& expected)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(u'\0')))
        return systemMessage(EINVAL);
    const std::optional<QByteArray> bytes = ExactPath::encode(path);
    const std::optional<QByteArray> rootBytes = ExactPath::encode(expected.cardRoot);
    if (!bytes || !rootBytes)
        return systemMessage(EILSEQ);
    // Both must be resolved paths, the entry strictly below the root.
    const std::optional<QList<QByteArray>> parts = componentsOf(*bytes);
    const std::optional<QList<QByteArray>> rootParts = componentsOf(*rootBytes);
    if (!parts || !rootParts)
        return systemMessage(EINVAL);
    if (parts->isEmpty())
        return systemMessage(EISDIR);
    if (parts->size() <= rootParts->size() || !std::equal(rootParts->begin(), rootParts->end(), parts->begin()))
        return QString(DeleteResult::outsideCardVolume);

    // The root is the card read, or nothing here is removed.
    int dir = openFolders(*parts, rootParts->size());
    if (dir < 0)
        return systemMessage(errno);
    if (FileStatus::volumeAt(dir) != expected.volume) {
        ::close(dir);
        return QString(DeleteResult::notTheCard);
    }
    // Below it, each folder is opened in the one before without following a link, and must be on
    // the card's mount: the entry unlinked is the one at this very path on the card.
    for (qsizetype i = rootParts->size(); i + 1 < parts->size(); ++i) {
        const int child = ::openat(dir, (*parts)[i].constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(dir);
        if (child < 0)
            return error == ENOTDIR || error == ELOOP ? QString(DeleteResult::fileChanged) : systemMessage(error);
        dir = child;
        if (!FileStatus::onVolume(dir, expected.volume)) {
            ::close(dir);
            return QString(DeleteResult::fileChanged);
        }
    }
    const QByteArray& name = parts->last();
    const std::optional<FileIdentity> found = FileStatus::fileAt(dir, name.constData());
    if (!found) {
        const int error = errno;
        ::close(dir);
        return systemMessage(error);
    }
    if (*found != expected.file) {
        ::close(dir);
        return QString(DeleteResult::fileChanged);
    }
    const int status = ::unlinkat(dir, name.constData(), 0);
    const int error = errno;
    ::close(dir);
    if (status != 0)
        return systemMessage(error);
    return std::nullopt;
}
