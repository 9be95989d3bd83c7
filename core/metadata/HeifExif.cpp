#include "metadata/HeifExif.h"

#include "metadata/HeifTransforms.h"

#include <QFile>
#include <QtEndian>
#include <libheif/heif.h>
#include <memory>
#include <vector>

namespace HeifExif {

namespace {

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};

// libheif's EXIF block starts with the big-endian offset from its end to the TIFF header.
QByteArray tiffOf(const QByteArray& block)
{
    if (block.size() < 4)
        return {};
    const quint32 skip = qFromBigEndian<quint32>(block.constData());
    if (skip > static_cast<quint32>(block.size() - 4))
        return {};
    return block.mid(4 + static_cast<qsizetype>(skip));
}

}

std::optional<Primary> read(const QString& path)
{
    const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    const std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);

    Primary primary;
    primary.containerOrientation = HeifTransforms::orientation(path).value_or(1);
    // libheif's width and height are those of the picture it decodes, after the container's turn
    // (and crop); turned back, they give the stored picture the EXIF subject area and orientation
    // refer to. Its ispe box is no substitute: libheif 1.15 writes a turned image grid's ispe in the
    // turned size, and a crop leaves the coded size there.
    const bool sideways = primary.containerOrientation >= 5;
    const int decodedWidth = heif_image_handle_get_width(handle.get());
    const int decodedHeight = heif_image_handle_get_height(handle.get());
    primary.width = sideways ? decodedHeight : decodedWidth;
    primary.height = sideways ? decodedWidth : decodedHeight;
    const int blocks = heif_image_handle_get_number_of_metadata_blocks(handle.get(), "Exif");
    if (blocks > 0) {
        std::vector<heif_item_id> ids(static_cast<size_t>(blocks));
        const int listed = heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", ids.data(), blocks);
        for (int i = 0; i < listed && primary.exif.isEmpty(); ++i) {
            const size_t size = heif_image_handle_get_metadata_size(handle.get(), ids[static_cast<size_t>(i)]);
            if (size < 8 || size > (64u << 20))
                continue;
            QByteArray block(static_cast<qsizetype>(size), Qt::Uninitialized);
            if (heif_image_handle_get_metadata(handle.get(), ids[static_cast<size_t>(i)], block.data()).code == heif_error_Ok)
                primary.exif = tiffOf(block);
        }
    }
    return primary;
}

}
