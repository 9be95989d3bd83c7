#pragma once

#include <QImage>
#include <QSize>
#include <optional>

// Bounding a decoded picture's longer side, shared by every codec.
namespace ImageFit {

// The size of a source of the given size once its longer side is bounded by maxPixel: exactly maxPixel
// on the longer side when the source is larger, the source's own size otherwise (never enlarged).
QSize boundedSize(QSize source, std::optional<int> maxPixel);

// Where a resized picture's pixels come from, for a caller that keeps buffers for reuse: an image of
// that size and format whose pixels will all be written, null when out of memory.
using Allocation = QImage (*)(QSize size, QImage::Format format);

// The image resized once, smoothly, to boundedSize of fullSize. fullSize is the size of the picture as
// stored in the file; image may already be a reduced decode of it (DCT scaling, half-size demosaic), so
// the aspect comes from the full picture, not from the rounded reduction. The result is allocated by
// `allocate` where the resize writes every pixel itself, else as a fresh image.
QImage fitted(const QImage& image, QSize fullSize, std::optional<int> maxPixel, Allocation allocate = nullptr);

}
