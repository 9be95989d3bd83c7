#pragma once

#include "decode/ImageFit.h"
#include "decode/RawDecoder.h"
#include "decode/RawPreviewBytes.h"

#include <QImage>
#include <QString>
#include <QVariantMap>
#include <optional>

// Kestrel's LibRaw code lives in the module kestrel-raw.so: LibRaw and the OpenMP runtime under it are
// loaded when the first RAW is decoded or its header read, not at start.
struct RawFunctions {
    // RawDecoder::decode
    std::optional<QImage> (*decode)(const QString& path, std::optional<int> maxPixel,
                                    RawDecoder::PreviewDecoder previewDecoder, QString* failure);
    // RawDecoder::uprightSize
    std::optional<QSize> (*uprightSize)(const QString& path);
    // RawProperties::read
    std::optional<QVariantMap> (*properties)(const QString& path);
    // RawPreviewBytes::read
    std::optional<RawPreviewBytes> (*previewBytes)(const QString& path);
    // RegularFile::bytesReadOnThisThread of the module's own copy
    qint64 (*bytesReadOnThisThread)();
};

namespace RawModule {

inline constexpr char fileName[] = "kestrel-raw.so";
inline constexpr char entryName[] = "kestrel_raw_functions";

// The module's functions, opened on the first call from any thread; null when it cannot be loaded.
const RawFunctions* functions();
// Why functions() is null; empty when it is not.
QString loadError();

}
