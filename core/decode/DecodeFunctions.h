#pragma once

#include "decode/ImageDecoder.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

// The codecs a DecodePipeline calls on its decode pool. Both are called from several pool threads at
// once, so whatever is put here must be safe to call concurrently. The application keeps the defaults.
struct DecodeFunctions {
    std::function<std::optional<QImage>(const QString& url, std::optional<int> maxPixel)> decode =
        ImageDecoder::decode;
    std::function<std::optional<QImage>(const QString& url)> videoPosterFrame = ImageDecoder::videoPosterFrame;
};
