#include "decode/PictureHeader.h"

#include "decode/JpegMarkers.h"
#include "decode/Orientation.h"
#include "decode/SourceFile.h"

namespace PictureHeader {

std::optional<QSize> uprightSize(const QString& path)
{
    const QByteArray head = SourceFile::head(path, headBytes);
    const JpegMarkers markers = JpegMarkers::read(head);
    if (markers.frameSize.isEmpty())
        return std::nullopt;
    // Codes 5 to 8 turn the picture a quarter: its sides swap.
    const int orientation = Orientation::fromExif(markers.exif);
    return orientation >= 5 ? markers.frameSize.transposed() : markers.frameSize;
}

}
