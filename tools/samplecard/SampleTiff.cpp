/*
 * Writes a picture row by row as a compressed RGB TIFF into a MemoryTiff, then passes that file
 * with the EXIF data to finishWithExif, whose return value is the result. The tags are set before
 * the first row because libtiff needs the layout to encode it.
 */
#include "ExifBlock.h"
#include "MemoryTiff.h"
#include "SampleEncoders.h"
#include "SaveFile.h"

#include <cstring>
#include <vector>

namespace SampleEncoders {

std::optional<QByteArray> encodeTiff(const QImage& source, const SampleExif& exif, QString* error)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    MemoryTiff file;
    TIFF* tiff = file.tiff();
    if (tiff) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // Stores each sample as its difference from the pixel to the left, which gives LZW more
        // repetition in smooth areas.
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        // The last strip may be shorter: 100 rows make strips of 64 and 36.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
        // Any other value, such as 0, leaves the tag out.
        if (exif.orientation >= 1 && exif.orientation <= 8)
            TIFFSetField(tiff, TIFFTAG_ORIENTATION, exif.orientation);
        // The predictor works in place, so each row goes through a scratch copy.
        std::vector<uchar> row(size_t(image.width()) * 3);
        // Copies exactly three bytes per pixel, without QImage's row padding.
        for (int y = 0; y < image.height(); ++y) {
            std::memcpy(row.data(), image.constScanLine(y), row.size());
            if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) != 1)
                break;
        }
    }
    return finishWithExif(file, exif, error);
}

bool writeTiff(const QString& path, const QImage& image, const SampleExif& exif, QString* error)
{
    const std::optional<QByteArray> bytes = encodeTiff(image, exif, error);
    return bytes && saveFile(path, *bytes, error);
}

}
