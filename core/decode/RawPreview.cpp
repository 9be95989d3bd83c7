/*
 * Takes the place and size of the embedded JPEG from an opened LibRaw, checks them against the
 * file, and later reads those bytes without needing LibRaw.
 */
#include "decode/RawPreview.h"

#include "decode/RegularFile.h"

#include <algorithm>
#include <libraw/libraw.h>

std::optional<RawPreview> RawPreview::find(LibRaw& raw, qint64 fileSize)
{
    if (!raw.is_jpeg_thumb())
        return std::nullopt;
    RawPreview preview;
    preview.offset = qint64(raw.get_internal_data_pointer()->internal_data.toffset);
    preview.length = qint64(raw.imgdata.thumbnail.tlength);
    preview.width = raw.imgdata.thumbnail.twidth;
    preview.height = raw.imgdata.thumbnail.theight;
    // Subtracting rather than adding offset and length cannot overflow here: in a file of 1000
    // bytes, offset 900 leaves 100, so a length of 200 is refused.
    if (preview.offset <= 0 || preview.length <= 0 || preview.length > maxBytes || preview.offset >= fileSize
        || preview.length > fileSize - preview.offset)
        return std::nullopt;
    return preview;
}

bool RawPreview::mayCover(int maxPixel) const
{
    return width <= 0 || height <= 0 || std::max(width, height) >= maxPixel;
}

std::optional<QByteArray> RawPreview::read(const RegularFile& file) const
{
    std::optional<QByteArray> bytes = file.readAt(offset, length);
    if (!bytes || bytes->size() != length)
        return std::nullopt;
    return bytes;
}
