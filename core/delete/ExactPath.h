#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Paths as the kernel stores them (bytes) and as Kestrel holds them (text), converted only where
// the conversion is exact both ways. A name that is not valid UTF-8 read lossily, or a text with a
// lone surrogate written lossily, would name another entry: "IMG_\xff.JPG" reads as "IMG_\uFFFD.JPG",
// which is written back as the bytes of a different file.
namespace ExactPath {

// The bytes of path, or none when they would not read back as path.
std::optional<QByteArray> encode(const QString& path);

// The text of path, or none when it would not write back as path.
std::optional<QString> decode(const QByteArray& path);

}
