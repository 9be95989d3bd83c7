#pragma once

#include <QSize>
#include <optional>

// What a prefetch run decodes for each shot: a screen image bounded by maxPixel, or bounded for a
// screen of `screen` device pixels (ScreenFit); with riffleHeight, a riffle picture of that height
// instead of the screen image.
struct PrefetchSize {
    int maxPixel = 0;
    std::optional<QSize> screen;
    std::optional<int> riffleHeight;
};
