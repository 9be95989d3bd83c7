/*
 * Moves whole byte arrays through a descriptor from its current offset, leaving it open for the
 * caller to close, on failure too.
 */
#include "delete/FileBytes.h"

#include <cerrno>
#include <unistd.h>

namespace FileBytes {

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

std::optional<QByteArray> readAll(int fd, qint64 limit)
{
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(chunk, qsizetype(n));
        // Checked after the append: exactly limit bytes still pass, and the array outgrows limit
        // by at most one chunk before the read fails.
        if (bytes.size() > limit) {
            errno = EFBIG;
            return std::nullopt;
        }
    }
}

}
