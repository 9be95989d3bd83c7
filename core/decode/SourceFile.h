#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class RegularFile;

// Reading a whole source file into memory for codecs that decode from a buffer. The file is copied
// rather than mapped: a card file that shrinks or vanishes while it is read must fail the read, not
// fault the process.
namespace SourceFile {

// Refuses files larger than this: no camera picture comes near it.
inline constexpr qint64 maxBytes = qint64(1) << 30;

// The file's bytes; none when it cannot be opened or read in full, is not a regular file, is empty,
// or is larger than maxBytes.
std::optional<QByteArray> read(const QString& path);
std::optional<QByteArray> read(const RegularFile& file);

// Up to count bytes from the start of the file (fewer when it is shorter); empty on failure and for
// anything but a regular file.
QByteArray head(const QString& path, qint64 count);

}
