/*
 * Opens a RAW through a RawStream so that LibRaw parses only its structure, then fetches the
 * embedded JPEG directly from the stream's file, outside the stream's budget.
 */
#include "decode/RawPreviewBytes.h"

#include "decode/RawDecoder.h"
#include "decode/RawPreview.h"
#include "decode/RawStream.h"

#include <libraw/libraw.h>
#include <memory>

std::optional<RawPreviewBytes> RawPreviewBytes::read(const QString& path)
{
    std::optional<RegularFile> file = RegularFile::open(path);
    if (!file)
        return std::nullopt;
    const qint64 fileSize = file->size();
    RawStream stream(std::move(*file), RawDecoder::readTimeLimit);
    // Declared after the stream, so it is destroyed first and never outlives the stream it was
    // opened on.
    const auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    try {
        if (raw->open_datastream(&stream) != LIBRAW_SUCCESS)
            return std::nullopt;
        const std::optional<RawPreview> preview = RawPreview::find(*raw, fileSize);
        if (!preview)
            return std::nullopt;
        std::optional<QByteArray> bytes = preview->read(stream.file());
        if (!bytes)
            return std::nullopt;
        return RawPreviewBytes{std::move(*bytes), QSize(raw->imgdata.sizes.width, raw->imgdata.sizes.height)};
    } catch (...) {
        // An exception that gets out of LibRaw or the stream ends as no preview.
        return std::nullopt;
    }
}
