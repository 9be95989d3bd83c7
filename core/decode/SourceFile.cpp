/*
 * Reads whole files, or just their first bytes, through a RegularFile opened for the call or
 * handed in by the caller.
 */
#include "decode/SourceFile.h"

#include "decode/RegularFile.h"

namespace SourceFile {

std::optional<QByteArray> read(const RegularFile& file)
{
    const qint64 size = file.size();
    // Checked before readAt, which allocates the full count up front.
    if (size <= 0 || size > maxBytes)
        return std::nullopt;
    std::optional<QByteArray> bytes = file.readAt(0, size);
    if (!bytes || bytes->size() != size)
        return std::nullopt; // the file shrank while it was read
    return bytes;
}

std::optional<QByteArray> read(const QString& path)
{
    const std::optional<RegularFile> file = RegularFile::open(path);
    return file ? read(*file) : std::nullopt;
}

QByteArray head(const QString& path, qint64 count)
{
    const std::optional<RegularFile> file = RegularFile::open(path);
    if (!file)
        return {};
    // A short file gives what it has; a read error gives an empty array.
    return file->readAt(0, count).value_or(QByteArray());
}

}
