#pragma once

#include "metadata/HeifExif.h"

#include <QImage>
#include <QString>
#include <optional>

// Kestrel's libheif code lives in the module kestrel-heif.so: libheif and the codec libraries under
// it (libde265, x265, aom, dav1d) are loaded when the first HEIF is read, not at start.
struct HeifFunctions {
    // HeifDecoder::decode
    std::optional<QImage> (*decode)(const QString& path, std::optional<int> maxPixel, QString* failure);
    // HeifExif::read
    std::optional<HeifExif::Primary> (*primary)(const QString& path);
    // RegularFile::bytesReadOnThisThread of the module's own copy
    qint64 (*bytesReadOnThisThread)();
};

namespace HeifModule {

inline constexpr char fileName[] = "kestrel-heif.so";
inline constexpr char entryName[] = "kestrel_heif_functions";

// The module's functions, opened on the first call from any thread; null when it cannot be loaded.
const HeifFunctions* functions();
// Why functions() is null; empty when it is not.
QString loadError();

}
