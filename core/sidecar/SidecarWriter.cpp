#include "sidecar/SidecarWriter.h"

#include "delete/CardContainment.h"
#include "delete/DeleteResult.h"
#include "delete/FileBytes.h"
#include "metadata/ExifProperties.h"

#include <QCoreApplication>
#include <QFile>
#include <climits>
#include <exiv2/exiv2.hpp>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const ratingKey = "Xmp.xmp.Rating";
// A sidecar is a few kilobytes; one far larger is not what it seems and is left alone.
constexpr qint64 maxSidecarBytes = 16 * 1024 * 1024;

QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString translated(const char* text) { return QCoreApplication::translate("SidecarWriter", text); }

// Closes the descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The whole of a regular file, or the reason it could not be read.
struct Contents {
    std::optional<QByteArray> bytes;
    QString error;
};

Contents readAll(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {std::nullopt, systemMessage(errno)};
    if (!S_ISREG(info.st_mode))
        return {std::nullopt, QString(DeleteResult::notARegularFile)};
    if (info.st_size > maxSidecarBytes)
        return {std::nullopt, translated(QT_TRANSLATE_NOOP("SidecarWriter", "the sidecar is too large to be one"))};
    std::optional<QByteArray> bytes = FileBytes::readAll(fd, maxSidecarBytes);
    if (!bytes)
        return {std::nullopt, errno == EFBIG ? translated(QT_TRANSLATE_NOOP("SidecarWriter", "the sidecar is too large to be one"))
                                             : systemMessage(errno)};
    return {std::move(bytes), {}};
}

// Where an open folder really is, as the kernel names it.
std::optional<QString> pathOf(int fd)
{
    char buffer[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer, PATH_MAX);
    if (n <= 0)
        return std::nullopt;
    return QFile::decodeName(QByteArray(buffer, qsizetype(n)));
}

// What became of one sidecar.
enum class Outcome { written, untouched, failed };

class OneSidecar {
public:
    OneSidecar(const CardContainment& card, SidecarResult& result) : m_card(card), m_result(result) {}

    Outcome write(const QString& location, int stars)
    {
        const CardContainment::Verdict verdict = m_card.place(location);
        if (!verdict.placement || !verdict.placement->entry)
            return fail(location, stars, verdict.placement ? QString(DeleteResult::notARegularFile) : verdict.reason);
        // A sidecar that is a link is written where the link leads, which the verdict placed on the card.
        const QString& target = verdict.placement->target.path;
        const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
        const QString folderPath = slash == 0 ? QStringLiteral("/") : target.left(slash);
        const QByteArray name = QFile::encodeName(target.mid(slash + 1));

        // The folder is held open from here on, and checked once more as opened: one swapped for a
        // link or another mount since the verdict cannot take the writes elsewhere.
        const Descriptor folder(::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid())
            return fail(location, stars, systemMessage(errno));
        struct stat folderInfo {};
        const std::optional<QString> opened = pathOf(folder.get());
        const QString root = *m_card.rootPath();
        const bool onCard = opened && (*opened == root || opened->startsWith(root.endsWith(u'/') ? root : root + u'/'));
        if (::fstat(folder.get(), &folderInfo) != 0 || quint64(folderInfo.st_dev) != m_card.fileSystem() || !onCard)
            return fail(location, stars, QString(DeleteResult::outsideCardVolume));

        QByteArray existing;
        mode_t mode = 0644;
        const Descriptor current(::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (current.valid()) {
            const Contents contents = readAll(current.get());
            if (!contents.bytes)
                return fail(location, stars, contents.error);
            existing = *contents.bytes;
            struct stat info {};
            if (::fstat(current.get(), &info) == 0)
                mode = info.st_mode & 07777;
        } else if (errno == ELOOP) {
            // The verdict followed every link: one there now was put there since.
            return fail(location, stars, QString(DeleteResult::fileChanged));
        } else if (errno != ENOENT) {
            return fail(location, stars, systemMessage(errno));
        } else if (stars == 0) {
            // Nothing to take a rating out of, and no sidecar is made for it.
            return Outcome::untouched;
        }

        const std::optional<QByteArray> updated = SidecarWriter::withRating(existing, stars);
        if (!updated)
            return fail(location, stars, translated(QT_TRANSLATE_NOOP("SidecarWriter", "the sidecar there is not readable XMP")));
        if (*updated == existing)
            return Outcome::untouched;
        if (const std::optional<QString> error = replace(folder.get(), name, *updated, mode))
            return fail(location, stars, *error);
        m_result.sidecars.append({location, stars, std::nullopt});
        return Outcome::written;
    }

private:
    Outcome fail(const QString& location, int stars, const QString& reason)
    {
        m_result.sidecars.append({location, stars, reason});
        return Outcome::failed;
    }

    // Writes the bytes under a temporary name in the folder and renames them over the name: the
    // sidecar is the old one or the new one, never a part.
    static std::optional<QString> replace(int folder, const QByteArray& name, const QByteArray& bytes, mode_t mode)
    {
        // Hidden, so that a scan of the card never lists one a crash left behind, and named for this
        // process and write alone, so that two writings at once never share one.
        static std::atomic<quint64> writes{0};
        const QByteArray temporary = '.' + name + ".kestrel-" + QByteArray::number(::getpid()) + '-'
                                   + QByteArray::number(++writes);
        const int fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0)
            return systemMessage(errno);
        const bool whole = FileBytes::writeAll(fd, bytes) && ::fsync(fd) == 0;
        const int writeError = errno;
        ::close(fd);
        if (!whole || ::renameat(folder, temporary.constData(), folder, name.constData()) != 0) {
            const int error = whole ? errno : writeError;
            ::unlinkat(folder, temporary.constData(), 0);
            return systemMessage(error);
        }
        ::fsync(folder);
        return std::nullopt;
    }

    const CardContainment& m_card;
    SidecarResult& m_result;
};

}

namespace SidecarWriter {

QString sidecarOf(const QString& file) { return file + QStringLiteral(".xmp"); }

std::optional<QByteArray> withRating(const QByteArray& packet, int stars)
{
    ExifProperties::prepareExiv2();
    try {
        Exiv2::XmpData xmp;
        if (!packet.trimmed().isEmpty() && Exiv2::XmpParser::decode(xmp, packet.toStdString()) != 0)
            return std::nullopt;
        const auto found = xmp.findKey(Exiv2::XmpKey(ratingKey));
        if (stars == 0) {
            if (found == xmp.end())
                return packet;
            xmp.erase(found);
        } else {
            if (found != xmp.end() && found->toString() == std::to_string(stars))
                return packet;
            xmp[ratingKey] = std::to_string(stars);
        }
        std::string encoded;
        if (Exiv2::XmpParser::encode(encoded, xmp, Exiv2::XmpParser::omitPacketWrapper
                                                       | Exiv2::XmpParser::useCompactFormat) != 0)
            return std::nullopt;
        // Exiv2 writes nothing at all for a packet without properties; a sidecar stays a valid one.
        if (encoded.empty())
            encoded = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>\n"
                      "</x:xmpmeta>\n";
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + QByteArray::fromStdString(encoded);
    } catch (const Exiv2::AnyError&) {
        return std::nullopt;
    }
}

QList<DeletionRecord::Rating> forLog(const SidecarResult& result, const QString& cardRoot)
{
    const QString prefix = cardRoot.endsWith(QLatin1Char('/')) ? cardRoot : cardRoot + QLatin1Char('/');
    QList<DeletionRecord::Rating> ratings;
    for (const SidecarResult::Sidecar& sidecar : result.sidecars)
        ratings.append({sidecar.url.startsWith(prefix) ? sidecar.url.mid(prefix.size()) : sidecar.url, sidecar.stars,
                        sidecar.failure});
    return ratings;
}

SidecarResult write(std::span<const MediaItem> items, const QHash<QString, int>& ratings,
                    const QString& expectedVolume, const CardRecord& card, const FileManager& fileManager)
{
    SidecarResult result;
    const CardContainment containment(expectedVolume, fileManager);
    if (!containment.rootPath())
        result.refusal = QString(DeleteResult::outsideCardVolume);
    else if (!containment.isCard(card.volume))
        result.refusal = QString(DeleteResult::notTheCard);
    if (result.refusal)
        return result;

    OneSidecar sidecar(containment, result);
    for (const MediaItem& item : items) {
        const auto rating = ratings.constFind(item.id());
        if (rating == ratings.cend() || *rating < 0 || *rating > 5)
            continue;
        bool anyWritten = false, anyFailed = false;
        for (const QString& file : item.fileURLs()) {
            switch (sidecar.write(sidecarOf(file), *rating)) {
            case Outcome::written: anyWritten = true; break;
            case Outcome::failed: anyFailed = true; break;
            case Outcome::untouched: break;
            }
        }
        // A rating already there counts as on the card; a cleared one only where it was taken out.
        if (!anyFailed && (*rating > 0 || anyWritten))
            ++result.shots;
    }
    return result;
}

}
