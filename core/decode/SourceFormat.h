#pragma once

#include <QByteArrayView>
#include <QString>

// Which codec reads a picture file, decided by its first bytes and only then by its extension, so a
// file with the wrong extension still reaches the codec that understands it (or none).
enum class SourceFormat { jpeg, heif, tiff, raw, unknown };

namespace SourceFormats {

// How many leading bytes detect() looks at.
inline constexpr int headBytes = 64;

SourceFormat detect(QByteArrayView head, const QString& upperExtension);

}
