#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <limits>
#include <optional>

// Whole reads and writes on an open descriptor, going on past interrupted calls and short counts.
namespace FileBytes {

// False, with errno set, when the bytes could not all be written.
bool writeAll(int fd, const QByteArray& bytes);
// Everything from fd to its end; none, with errno set, when reading failed, or with errno EFBIG
// when there is more than limit bytes.
std::optional<QByteArray> readAll(int fd, qint64 limit = std::numeric_limits<qint64>::max());

}
