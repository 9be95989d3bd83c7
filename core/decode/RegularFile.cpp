/*
 * Owns one descriptor, checked to be a regular file, and reads it at explicit offsets. Both read
 * methods go through pread, which leaves the descriptor's own offset alone, so reads do not
 * disturb each other's place. Bytes read are tallied per thread in readInto, and the tallies of
 * registered modules are added on request.
 */
#include "decode/RegularFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

std::optional<RegularFile> RegularFile::open(const QString& path)
{
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    // Checks the descriptor, not the path, so the answer holds for the file actually opened.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return RegularFile(fd, qint64(info.st_size));
}

RegularFile::RegularFile(int fd, qint64 size)
    : m_fd(fd)
    , m_size(size)
{
}

// The source is left with -1, so only one object closes the descriptor.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_size(other.m_size)
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

thread_local qint64 threadBytesRead = 0;

struct ModuleCounts {
    std::mutex mutex;
    std::vector<qint64 (*)()> counts;
};

ModuleCounts& moduleCounts()
{
    static ModuleCounts modules;
    return modules;
}

}

qint64 RegularFile::bytesReadOnThisThread()
{
    qint64 bytes = threadBytesRead;
    ModuleCounts& modules = moduleCounts();
    const std::lock_guard lock(modules.mutex);
    // The functions run on the calling thread, so each reports its tally for this thread. The lock
    // is held meanwhile, so none of them may register a module here.
    for (qint64 (*count)() : modules.counts)
        bytes += count();
    return bytes;
}

void RegularFile::countReadsOf(qint64 (*moduleBytesReadOnThisThread)())
{
    ModuleCounts& modules = moduleCounts();
    const std::lock_guard lock(modules.mutex);
    // A function registered twice would have its bytes counted twice.
    modules.counts.push_back(moduleBytesReadOnThisThread);
}

qint64 RegularFile::readInto(char* out, qint64 count, qint64 offset) const
{
    if (offset < 0 || count < 0)
        return -1;
    ssize_t got;
    do
        got = ::pread(m_fd, out, size_t(count), off_t(offset));
    while (got < 0 && errno == EINTR);
    if (got > 0)
        threadBytesRead += got;
    return got < 0 ? -1 : qint64(got);
}

std::optional<QByteArray> RegularFile::readAt(qint64 offset, qint64 count) const
{
    if (offset < 0 || count < 0)
        return std::nullopt;
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 done = 0;
    // One pread may return less than asked, so reading goes on until the count is met or a read
    // gives 0 at the end.
    while (done < count) {
        const qint64 got = readInto(bytes.data() + done, count - done, offset + done);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

QByteArray RegularFile::descriptorPath() const
{
    // Names the descriptor by number, so it is valid only while this object keeps it open.
    return "/proc/self/fd/" + QByteArray::number(m_fd);
}
