#pragma once

#include <QSize>
#include <optional>

// What a prefetch run decodes for each shot: a screen image bounded by maxPixel, or bounded for a
// screen of `screen` device pixels (ScreenFit). thumbnailsAhead is how many shots ahead of the cursor have their
// thumbnails on screen (the filmstrip's cells in view): a resting run reaches one beyond them, so a
// cell coming into view finds its shot's screen image decoding and its thumbnail cut from it, rather
// than a decode of its own and another for the screen image when the cursor gets there.
struct PrefetchSize {
    int maxPixel = 0;
    std::optional<QSize> screen;
    int thumbnailsAhead = 0;
};
