#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <optional>

// Kestrel's FFmpeg code lives in the module kestrel-ffmpeg.so: FFmpeg's libraries and the codec
// libraries under them are loaded when the first poster frame or container date is asked for, not
// with every program that links the core.
struct FfmpegFunctions {
    // VideoPosterDecoder::posterFrame
    std::optional<QImage> (*posterFrame)(const QString& path, int boxSide);
    // ContainerCreationTime::read
    std::optional<QDateTime> (*containerCreationTime)(const QString& path);
};

namespace FfmpegModule {

inline constexpr char fileName[] = "kestrel-ffmpeg.so";
inline constexpr char entryName[] = "kestrel_ffmpeg_functions";

// The module's functions, opened on the first call from any thread; null when it cannot be loaded.
const FfmpegFunctions* functions();
// Why functions() is null; empty when it is not.
QString loadError();

}
