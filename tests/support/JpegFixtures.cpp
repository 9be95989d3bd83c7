/*
 * Encodes pictures with libjpeg and inspects or patches finished JPEG streams. Both encoders share
 * encoded, which differs between them only in a callback that adjusts the settings. The stream
 * functions search for marker bytes without parsing the segments between them.
 */
#include "JpegFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace {

template <typename Configure>
QByteArray encoded(const QImage& picture, Configure configure)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    // Runs after the defaults, which would overwrite its settings, and before compression starts,
    // when they take effect.
    configure(info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // One row at a time, since QImage may pad its rows; the call below advances next_scanline.
        JSAMPROW row = const_cast<uchar*>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest leaves a malloc'ed buffer to the caller, so it is copied, then freed.
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

}

namespace JpegFixtures {

QByteArray withRestartMarkers(const QImage& picture)
{
    return encoded(picture, [](jpeg_compress_struct& info) { info.restart_in_rows = 1; });
}

QByteArray progressive(const QImage& picture)
{
    return encoded(picture, [](jpeg_compress_struct& info) { jpeg_simple_progression(&info); });
}

std::vector<qsizetype> restartMarkers(const QByteArray& jpeg)
{
    std::vector<qsizetype> found;
    // The mask drops the low three bits: D3 becomes D0 and matches, D8 stays D8 and does not.
    for (qsizetype i = 0; i + 1 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && (uchar(jpeg[i + 1]) & 0xF8) == 0xD0)
            found.push_back(i);
    return found;
}

QByteArray withClaimedSize(QByteArray jpeg, quint16 width, quint16 height)
{
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const uchar marker = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)) {
            // FF Cn, length (2), precision (1), height (2), width (2), all big-endian.
            jpeg[i + 5] = char(height >> 8);
            // The cast keeps the low byte: a height of 4000, 0x0FA0, is stored as 0F A0.
            jpeg[i + 6] = char(height);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width);
            break;
        }
    }
    return jpeg;
}

}
