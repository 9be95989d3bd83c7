#include "sharpness/JpegLuma.h"

#include "decode/PixelLimit.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return; it jumps back to the
// decode's start. Warnings (recoverable damage) are ignored: a damaged picture is still judged.
struct ErrorJump {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

[[noreturn]] void jumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

void ignoreMessage(j_common_ptr, int) {}

// Everything libjpeg touches, and every object built after the jump point, lives in the caller's
// frame (the jump skips only libjpeg's own frames), so an error that jumps back leaves nothing
// half-built behind.
bool decode(jpeg_decompress_struct& info, ErrorJump& error, const QByteArray& stream, const QRect* part,
            JpegLuma::Picture& out)
{
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpOut;
    error.manager.emit_message = ignoreMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(stream.constData()),
                 static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&info, TRUE);
    out.full = QSize(int(info.image_width), int(info.image_height));
    if (!part || !PixelLimit::allows(info.image_width, info.image_height)
        || info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return part == nullptr && PixelLimit::allows(info.image_width, info.image_height);
    }
    const QRect whole(QPoint(0, 0), out.full);
    const QRect wanted = part->isEmpty() ? whole : part->intersected(whole);
    if (wanted.isEmpty()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    // Widens the columns to whole iMCUs: the left edge moves left, the width grows.
    JDIMENSION left = JDIMENSION(wanted.x());
    JDIMENSION width = JDIMENSION(wanted.width());
    jpeg_crop_scanline(&info, &left, &width);
    if (wanted.y() > 0)
        jpeg_skip_scanlines(&info, JDIMENSION(wanted.y()));
    out.luma = QImage(int(width), wanted.height(), QImage::Format_Grayscale8);
    if (out.luma.isNull()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    for (int y = 0; y < wanted.height();) {
        JSAMPROW row = out.luma.scanLine(y);
        const JDIMENSION got = jpeg_read_scanlines(&info, &row, 1);
        if (got == 0)
            break;
        y += int(got);
    }
    // The rows below the part are never read: abandon the decode rather than finish it.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (int(width) != wanted.width())
        out.luma = out.luma.copy(wanted.x() - int(left), 0, wanted.width(), wanted.height());
    return !out.luma.isNull();
}

}

namespace JpegLuma {

std::optional<QSize> size(const QByteArray& stream)
{
    jpeg_decompress_struct info{};
    ErrorJump error;
    Picture picture;
    if (stream.isEmpty() || !decode(info, error, stream, nullptr, picture))
        return std::nullopt;
    return picture.full;
}

std::optional<Picture> read(const QByteArray& stream, const QRect& part)
{
    jpeg_decompress_struct info{};
    ErrorJump error;
    Picture picture;
    if (stream.isEmpty() || !decode(info, error, stream, &part, picture))
        return std::nullopt;
    return picture;
}

}
