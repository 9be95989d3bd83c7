#pragma once

#include "metadata/MetadataReading.h"

#include <QVariantMap>

// Reads a file's exposure data: Exiv2 for images (LibRaw for RAW files Exiv2 cannot open, and for a
// RAW's pixel size; Exiv2 alone when LibRaw's module cannot be loaded), the file system or the
// container for videos. Holds no state; safe to call from many threads at once.
class ExifReader : public MetadataReading {
public:
    ExifReader() = default;

    std::optional<ImageMetadata> metadata(const QString& url) const override;

    // The value an image property dictionary describes (ImageIO key names and value kinds),
    // Fujifilm settings included.
    static ImageMetadata metadataFromProperties(const QVariantMap& properties);
};
