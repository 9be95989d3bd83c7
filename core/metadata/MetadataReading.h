#pragma once

#include "metadata/ImageMetadata.h"

#include <optional>

// Anything that reads a file's metadata. Implementations must be safe to call from several threads.
class MetadataReading {
public:
    virtual ~MetadataReading() = default;
    // Never throws: every failure is an absent result or absent fields.
    virtual std::optional<ImageMetadata> metadata(const QString& url) const = 0;
};
