/*
 * Works out a lower bound on a DNG's picture data from the dimensions and compression LibRaw
 * parsed, so LibRaw must have opened the file first. The bound is tested against the whole file,
 * then against the strips or tiles found from LibRaw's data offset. An empty result also covers
 * pictures that could not be judged.
 */
#include "decode/RawDataCheck.h"

#include "decode/RawDataExtent.h"
#include "decode/RegularFile.h"

#include <algorithm>
#include <libraw/libraw.h>

namespace {

constexpr unsigned uncompressed = 1;
constexpr unsigned losslessJpeg = 7;

// The fewest bytes the picture can be stored in; 0 when the compression sets no floor.
qint64 leastBytes(const libraw_image_sizes_t& sizes, const unpacker_data_t& data)
{
    // Multiplied in 64 bits, with a sample count of 0 taken as 1. For 6000 x 4000 and one sample,
    // 14 bits uncompressed need 42,000,000 bytes, lossless JPEG 3,000,000.
    const qint64 samples = qint64(sizes.raw_width) * sizes.raw_height * std::max(1u, data.tiff_samples);
    if (data.tiff_compress == uncompressed)
        return samples * data.tiff_bps / 8;
    if (data.tiff_compress == losslessJpeg)
        return samples / 8;
    return 0;
}

// what: "a file of" or "data of", before the byte count.
QString reason(const char* what, qint64 bytes, qint64 least, const libraw_image_sizes_t& sizes)
{
    return QStringLiteral("the RAW data is cut short: %1 %2 bytes for %3 x %4 pixels that need at least %5")
        .arg(QLatin1String(what))
        .arg(bytes)
        .arg(sizes.raw_width)
        .arg(sizes.raw_height)
        .arg(least);
}

}

namespace RawDataCheck {

QString cutShort(LibRaw& raw, const RegularFile& file)
{
    if (raw.imgdata.idata.dng_version == 0)
        return {};
    const unpacker_data_t& data = raw.get_internal_data_pointer()->unpacker_data;
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    const qint64 least = leastBytes(sizes, data);
    if (least <= 0)
        return {};
    // The whole file is too small, whatever its tags say.
    if (file.size() < least)
        return reason("a file of", file.size(), least, sizes);
    const std::optional<RawDataExtent> extent = RawDataExtent::find(file, qint64(data.data_offset));
    if (!extent)
        return {};
    if (extent->bytes < least)
        return reason("data of", extent->bytes, least, sizes);
    // Enough bytes can be named and still not be there: 42,000,000 from offset 20,000,000 end at
    // 62,000,000, beyond a file of 50,000,000. An end equal to the file size passes.
    if (extent->end > file.size())
        return QStringLiteral("the RAW data is cut short: it runs to byte %1 of a file of %2 bytes")
            .arg(extent->end)
            .arg(file.size());
    return {};
}

}
