#pragma once

#include <QString>

// The three disjoint extension tables (upper case, no dot) that decide which files are media.
namespace MediaExtensions {
bool isRaw(const QString& upperExtension);
bool isPreview(const QString& upperExtension);
bool isVideo(const QString& upperExtension);
// The upper-cased extension of a file name or path, empty when it has none.
QString upperExtension(const QString& fileName);
}
