#pragma once

#include <QImage>
#include <QString>
#include <optional>

// The poster frame of a clip through FFmpeg: its first frame, turned by the stream's display matrix,
// fitted inside a square of the given side with its display aspect kept. Built into the
// kestrel-ffmpeg module; the core reaches it through ImageDecoder::videoPosterFrame.
namespace VideoPosterDecoder {

std::optional<QImage> posterFrame(const QString& path, int boxSide);

}
