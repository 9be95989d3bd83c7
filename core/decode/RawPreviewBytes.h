#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>

// A RAW file's largest embedded JPEG preview, read whole, with the size of the sensor's picture: what
// a sharpness reading measures instead of the mosaic. Only the header and the preview's bytes are
// read, through a RawStream with the decoder's time limit. Built into the module kestrel-raw.so with
// LibRaw; the core reaches it through RawModule.
struct RawPreviewBytes {
    QByteArray jpeg;
    // The size of LibRaw's picture before orientation.
    QSize sensor;

    // None when the file does not open as a RAW, or holds no JPEG preview within the file.
    static std::optional<RawPreviewBytes> read(const QString& path);
};
