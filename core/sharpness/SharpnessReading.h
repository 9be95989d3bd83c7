#pragma once

#include "metadata/ImageMetadata.h"
#include "sharpness/SharpnessArea.h"

#include <QSize>
#include <QString>
#include <optional>

// One file's sharpness, measured on the full-resolution picture over its SharpnessArea, reading only
// what that needs: a JPEG's rows down to the area and its columns across it; a RAW's embedded JPEG
// preview when it is at least half the sensor's size; anything else decoded whole. Blocking and
// stateless: run it off the interface thread, from several threads at once if need be.
struct SharpnessReading {
    enum class Source { jpegCrop, rawPreview, fullDecode };

    double score = 0;
    // In the pixels of the picture measured, as stored (before orientation).
    SharpnessArea area;
    // The size of the picture measured, as stored.
    QSize picture;
    Source source = Source::jpegCrop;

    // None when the file holds no picture Kestrel can decode.
    static std::optional<SharpnessReading> of(const QString& path, const ImageMetadata& metadata);

    // "JPEG crop", "RAW preview" or "full decode", for the probe's output.
    QString sourceName() const;
};
