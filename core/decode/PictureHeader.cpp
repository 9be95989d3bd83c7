#include "decode/PictureHeader.h"

#include "decode/JpegMarkers.h"
#include "decode/Orientation.h"
#include "decode/SourceFile.h"
#include "decode/SourceFormat.h"
#include "media/MediaExtensions.h"
#include "modules/RawModule.h"

namespace PictureHeader {

std::optional<QSize> uprightSize(const QString& path)
{
    const QByteArray head = SourceFile::head(path, headBytes);
    const JpegMarkers markers = JpegMarkers::read(head);
    if (markers.frameSize.isEmpty()) {
        // A RAW's screen image is decoded at its sensor's shape (from its preview, mostly).
        if (SourceFormats::detect(head, MediaExtensions::upperExtension(path)) != SourceFormat::raw)
            return std::nullopt;
        const RawFunctions* raw = RawModule::functions();
        return raw ? raw->uprightSize(path) : std::nullopt;
    }
    // Codes 5 to 8 turn the picture a quarter: its sides swap.
    const int orientation = Orientation::fromExif(markers.exif);
    return orientation >= 5 ? markers.frameSize.transposed() : markers.frameSize;
}

}
