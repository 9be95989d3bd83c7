#include "ImageDecoder.h"

// Codecs are being wired in; until then every file is reported as undecodable.
namespace ImageDecoder {

std::optional<QImage> decode(const QString&, std::optional<int>) { return std::nullopt; }

std::optional<QImage> videoPosterFrame(const QString&) { return std::nullopt; }

}
