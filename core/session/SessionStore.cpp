#include "session/SessionStore.h"

#include "session/SessionFileFormat.h"
#include "log/CoreLog.h"
#include "media/TextOrder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int error)
{
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// mkdir -p with the system's reason for the first step that fails.
std::optional<QString> makeFolders(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    for (qsizetype end = 1; end <= native.size(); ++end) {
        if (end < native.size() && native.at(end) != '/')
            continue;
        const QByteArray prefix = native.left(end);
        struct stat info;
        if (::stat(prefix.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            return QCoreApplication::translate("SessionStore", "%1 is not a folder").arg(QFile::decodeName(prefix));
        }
        // Another process may create it between the two calls.
        if (::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST)
            return QCoreApplication::translate("SessionStore", "cannot create %1: %2").arg(QFile::decodeName(prefix), reason(errno));
    }
    struct stat info;
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QCoreApplication::translate("SessionStore", "cannot create %1").arg(path);
    return std::nullopt;
}

struct FileContents {
    QByteArray bytes;
    dev_t device;
    ino_t inode;
    // Larger than SessionStore::maxFileBytes: bytes is empty, the file was not read.
    bool tooLarge = false;
    qint64 size = 0;
};

// The whole of a regular file, relative to folder (or AT_FDCWD), or only its size when that exceeds
// SessionStore::maxFileBytes. Anything else (a folder, a FIFO that would block, a device) counts as
// unreadable.
std::optional<FileContents> readRegularFile(int folder, const char* name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<FileContents> result;
    struct stat info;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regular && info.st_size > SessionStore::maxFileBytes) {
        result = FileContents{{}, info.st_dev, info.st_ino, true, qint64(info.st_size)};
    } else if (regular) {
        QByteArray bytes;
        bytes.reserve(qsizetype(info.st_size));
        char chunk[16384];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                bytes.append(chunk, qsizetype(n));
                // Grown past the limit while being read.
                if (bytes.size() > SessionStore::maxFileBytes) {
                    result = FileContents{{}, info.st_dev, info.st_ino, true, qint64(bytes.size())};
                    break;
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                result = FileContents{std::move(bytes), info.st_dev, info.st_ino, false, 0};
            break;
        }
    }
    ::close(fd);
    return result;
}

// Makes a rename inside the folder survive a power loss.
std::optional<QString> syncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return reason(errno);
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced)
        return reason(error);
    return std::nullopt;
}

// "name.json", with something before the dot: the names the store writes.
bool hasJsonExtension(const QByteArray& name)
{
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 && name.mid(dot + 1) == "json";
}

}

QString SessionStore::defaultDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/Kestrel/sessions");
}

std::optional<SessionStore> SessionStore::create(const QString& directory, QString* error)
{
    if (directory.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("SessionStore", "no folder given for the saved culls");
        return std::nullopt;
    }
    // Absolute, so that a later change of working directory moves nothing.
    const QString absolute = QDir::cleanPath(QDir(directory).absolutePath());
    if (const auto failure = makeFolders(absolute)) {
        if (error)
            *error = *failure;
        return std::nullopt;
    }
    return SessionStore(absolute);
}

QString SessionStore::fileURL(const QString& volumeUUID) const
{
    return m_directory + QLatin1Char('/') + sha256Hex(volumeUUID.toUtf8()) + QStringLiteral(".json");
}

std::optional<QString> SessionStore::save(const SessionSnapshot& snapshot) const
{
    QString encodeError;
    const auto bytes = SessionFileFormat::encode(snapshot, &encodeError);
    if (!bytes)
        return encodeError;

    const QString path = fileURL(snapshot.volumeUUID);
    // Unbuffered, so that a failing write shows in write()'s count: QSaveFile::commit() does not
    // notice a failure of the final buffer flush and would install the truncated file.
    QSaveFile file(path);
    // QSaveFile refuses some targets (a folder in the file's place) without a system error: its own text says why.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QCoreApplication::translate("SessionStore", "cannot create a temporary file for %1: %2").arg(path, file.errorString());
    qint64 written = 0;
    while (written < bytes->size()) {
        const qint64 n = file.write(bytes->constData() + written, bytes->size() - written);
        if (n <= 0) {
            const int error = errno;
            file.cancelWriting();
            return QCoreApplication::translate("SessionStore", "cannot write %1: %2").arg(path, reason(error));
        }
        written += n;
    }
    // commit() syncs too but ignores a failure; a file that may not be on disk must not replace one that is.
    if (::fsync(file.handle()) != 0) {
        const int error = errno;
        file.cancelWriting();
        return QCoreApplication::translate("SessionStore", "cannot flush %1: %2").arg(path, reason(error));
    }
    if (!file.commit())
        return QCoreApplication::translate("SessionStore", "cannot replace %1: %2").arg(path, file.errorString());
    if (const auto failure = syncFolder(m_directory))
        return QCoreApplication::translate("SessionStore", "%1 was replaced, but its folder could not be flushed: %2").arg(path, *failure);
    return std::nullopt;
}

std::optional<SessionSnapshot> SessionStore::load(const QString& volumeUUID, QString* problem) const
{
    const QString path = fileURL(volumeUUID);
    const auto contents = readRegularFile(AT_FDCWD, QFile::encodeName(path).constData());
    if (!contents)
        return std::nullopt;
    QString refusal;
    std::optional<SessionSnapshot> snapshot;
    if (contents->tooLarge)
        refusal = QCoreApplication::translate("SessionStore", "%1 bytes, more than the %2 a card's cull can take").arg(contents->size).arg(maxFileBytes);
    else
        snapshot = SessionFileFormat::decode(contents->bytes, &refusal);
    if (snapshot)
        return snapshot;
    qCWarning(sessionLog, "the saved cull %s was not loaded: %s", qUtf8Printable(path), qUtf8Printable(refusal));
    if (problem)
        *problem = refusal;
    return std::nullopt;
}

std::optional<qint64> SessionStore::fileBytes(const QString& volumeUUID) const
{
    struct stat info;
    if (::stat(QFile::encodeName(fileURL(volumeUUID)).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return qint64(info.st_size);
}

void SessionStore::remove(const QString& volumeUUID) const
{
    ::unlink(QFile::encodeName(fileURL(volumeUUID)).constData());
}

void SessionStore::pruneStale(int olderThanDays) const
{
    pruneStale(olderThanDays, QDateTime::currentDateTimeUtc());
}

void SessionStore::pruneStale(int olderThanDays, const QDateTime& now) const
{
    pruneStale(olderThanDays, now, std::numeric_limits<qint64>::max());
}

void SessionStore::pruneStale(int olderThanDays, const QDateTime& now, qint64 largestJudged) const
{
    const QDateTime cutoff = now.addSecs(-qint64(olderThanDays) * 24 * 3600);
    DIR* listing = ::opendir(QFile::encodeName(m_directory).constData());
    if (!listing)
        return;
    // Names are taken as bytes so that entries whose names are not UTF-8 are still reached exactly.
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != ".." && hasJsonExtension(name))
            names.push_back(name);
    }
    const int folder = ::dirfd(listing);
    for (const QByteArray& name : names) {
        struct stat before;
        if (largestJudged < maxFileBytes && ::fstatat(folder, name.constData(), &before, 0) == 0
            && S_ISREG(before.st_mode) && before.st_size > largestJudged)
            continue;
        const auto contents = readRegularFile(folder, name.constData());
        if (contents) {
            const auto snapshot = contents->tooLarge ? std::nullopt : SessionFileFormat::decode(contents->bytes);
            if (snapshot && snapshot->savedAt >= cutoff)
                continue;
            // A save may have put a new file in its place since it was read; that one stays.
            struct stat info;
            if (::fstatat(folder, name.constData(), &info, 0) == 0
                && (info.st_dev != contents->device || info.st_ino != contents->inode))
                continue;
        }
        // A folder with such a name is not removed: unlinkat without AT_REMOVEDIR refuses it.
        ::unlinkat(folder, name.constData(), 0);
    }
    ::closedir(listing);
}

QString SessionStore::inventoryHash(const std::vector<MediaItem>& items)
{
    QStringList ids;
    ids.reserve(qsizetype(items.size()));
    for (const MediaItem& item : items)
        ids.append(item.id());
    std::sort(ids.begin(), ids.end(), TextOrder::less);
    return sha256Hex(ids.join(QLatin1Char('\n')).toUtf8());
}
