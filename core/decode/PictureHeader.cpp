#include "decode/PictureHeader.h"

#include "decode/JpegMarkers.h"
#include "decode/Orientation.h"
#include "decode/SourceFile.h"
#include "decode/SourceFormat.h"
#include "media/MediaExtensions.h"
#include "modules/HeifModule.h"
#include "modules/RawModule.h"

namespace PictureHeader {

std::optional<QSize> uprightSize(const QString& path)
{
    const QByteArray head = SourceFile::head(path, headBytes);
    const JpegMarkers markers = JpegMarkers::read(head);
    if (markers.frameSize.isEmpty()) {
        switch (SourceFormats::detect(head, MediaExtensions::upperExtension(path))) {
        case SourceFormat::raw: {
            // A RAW's screen image is decoded at its sensor's shape (from its preview, mostly).
            const RawFunctions* raw = RawModule::functions();
            return raw ? raw->uprightSize(path) : std::nullopt;
        }
        case SourceFormat::heif: {
            // libheif turns the picture as its container says, not as its EXIF does.
            const HeifFunctions* heif = HeifModule::functions();
            const std::optional<HeifExif::Primary> primary = heif ? heif->primary(path) : std::nullopt;
            if (!primary || primary->width <= 0 || primary->height <= 0)
                return std::nullopt;
            return Orientation::uprightSize(QSize(primary->width, primary->height), primary->containerOrientation);
        }
        default: return std::nullopt;
        }
    }
    return Orientation::uprightSize(markers.frameSize, Orientation::fromExif(markers.exif));
}

}
