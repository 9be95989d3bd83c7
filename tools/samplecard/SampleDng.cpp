/*
 * Builds a DNG in memory by running a camera backwards: sRGB codes are made linear, scaled by the
 * sensor's response and sampled as a Bayer mosaic. encodeDng makes the preview JPEG first, if one
 * is wanted, then fills the TIFF directories and passes the file to finishWithExif; writeDng adds
 * the saving. The values in neutral feed both the mosaic and the colour tags, which lets a raw
 * converter find its way back to the source colours, so the two must change together.
 */
#include "ExifBlock.h"
#include "MemoryTiff.h"
#include "SampleEncoders.h"
#include "SaveFile.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int blackLevel = 256;
constexpr int whiteLevel = 4095;
// The camera's response to a neutral grey: red and blue weaker than green, as under daylight.
constexpr std::array<float, 3> neutral{0.5f, 1.0f, 0.625f};
// XYZ (D65) to linear sRGB.
constexpr std::array<float, 9> xyzToLinearSrgb{3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f,
                                               0.0415f, 0.0557f,  -0.2040f, 1.0570f};

// Raw sensor values of one colour for each 8-bit sRGB code.
std::array<uint16_t, 256> sensorCurve(float gain)
{
    // Undoes the sRGB transfer function, then maps 0..1 onto blackLevel..whiteLevel. Code 0 gives
    // 256; code 255 gives 4095 at gain 1 and about 2176 at gain 0.5 (256 + 0.5 * 3839). A gain
    // above 1 would pass the white level.
    std::array<uint16_t, 256> curve{};
    for (int i = 0; i < 256; ++i) {
        const float v = float(i) / 255.0f;
        const float linear = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        curve[size_t(i)] = uint16_t(std::lround(blackLevel + linear * gain * float(whiteLevel - blackLevel)));
    }
    return curve;
}


// The tags of the file as a whole; in IFD0.
void setDngTags(TIFF* tiff, const SampleExif& exif, const QByteArray& model)
{
    const uint8_t version[4]{1, 4, 0, 0};
    const uint8_t backward[4]{1, 1, 0, 0};
    // A DNG colour matrix leads from XYZ to camera values. i / 3 is the row, so each row of the
    // sRGB matrix is scaled by its channel's response, the same factor sensorCurve applies: the
    // first entry is 3.2406 * 0.5 = 1.6203.
    std::array<float, 9> colorMatrix{};
    for (size_t i = 0; i < 9; ++i)
        colorMatrix[i] = xyzToLinearSrgb[i] * neutral[i / 3];
    if (exif.orientation >= 1 && exif.orientation <= 8)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, exif.orientation);
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, backward);
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, model.isEmpty() ? "Kestrel Sample" : model.constData());
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, colorMatrix.data());
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21); // D65
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral.data());
}

// The preview's directory: a whole JPEG stream as its one strip, written as it is.
void writePreview(TIFF* tiff, QSize size, const QByteArray& jpeg)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    // A strip as tall as the picture makes strip 0 the whole image. The raw write bypasses
    // libtiff's own JPEG encoding, so the size and format tags here have to agree with the stream
    // passed in.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(size.height()));
    TIFFWriteRawStrip(tiff, 0, const_cast<char*>(jpeg.constData()), tmsize_t(jpeg.size()));
}

// The raw directory: the RGGB mosaic of image through the sensor's curves, in strips of 64 rows or
// in square tiles of tileSize.
void writeMosaic(TIFF* tiff, const QImage& image, int tileSize)
{
    const std::array<std::array<uint16_t, 256>, 3> curves{sensorCurve(neutral[0]), sensorCurve(neutral[1]),
                                                          sensorCurve(neutral[2])};
    const uint16_t repeat[2]{2, 2};
    const uint8_t rggb[4]{0, 1, 1, 2};
    const float black[1]{float(blackLevel)};
    const uint32_t white[1]{uint32_t(whiteLevel)};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (tileSize > 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(tileSize));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(tileSize));
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
    }
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, rggb);
    TIFFSetField(tiff, TIFFTAG_CFALAYOUT, 1);
    TIFFSetField(tiff, TIFFTAG_BLACKLEVEL, 1, black);
    TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, white);

    // RGGB: even rows alternate red and green, odd rows green and blue.
    const auto sensel = [&](int x, int y) {
        // The sum of the two parities is the channel: (0, 0) gives 0, red; (1, 0) and (0, 1) give
        // 1, green; (1, 1) gives 2, blue. It must match the rggb tag above, and the index 3 * x
        // relies on the RGB888 format encodeDng converts to.
        const size_t colour = size_t(y % 2) + size_t(x % 2);
        return curves[colour][image.constScanLine(y)[3 * x + int(colour)]];
    };
    if (tileSize > 0) {
        // Tiles reaching past the picture's edge are padded with black, as TIFF has them.
        std::vector<uint16_t> tile(size_t(tileSize) * size_t(tileSize));
        // A 672x448 picture in tiles of 256 takes three columns and two rows; the last column has
        // 160 real sensels across and the last row 192 down. The buffer is refilled completely for
        // each tile, so nothing of the previous one remains.
        for (int top = 0; top < image.height(); top += tileSize)
            for (int left = 0; left < image.width(); left += tileSize) {
                for (int y = 0; y < tileSize; ++y)
                    for (int x = 0; x < tileSize; ++x)
                        tile[size_t(y) * size_t(tileSize) + size_t(x)] =
                            top + y < image.height() && left + x < image.width() ? sensel(left + x, top + y) : 0;
                if (TIFFWriteTile(tiff, tile.data(), uint32_t(left), uint32_t(top), 0, 0) < 0)
                    return;
            }
        return;
    }
    std::vector<uint16_t> row(size_t(image.width()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            row[size_t(x)] = sensel(x, y);
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) != 1)
            break;
    }
}

}

namespace SampleEncoders {

std::optional<QByteArray> encodeDng(const QImage& source, const SampleExif& exif, QString* error,
                                    const DngPreview& preview, int tileSize)
{
    QSize previewSize;
    if (source.width() % 2 || source.height() % 2) {
        if (error)
            *error = QStringLiteral("a Bayer mosaic needs an even width and height");
        return std::nullopt;
    }
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    std::optional<QByteArray> previewJpeg;
    if (preview.longSide > 0) {
        const QImage shown = preview.picture.isNull() ? image : preview.picture;
        // Fits the picture into a square of longSide: 672x448 becomes 336x224 for 336. A longSide
        // at or above the picture's own leaves it as it is, so a preview is never enlarged.
        const QSize size = shown.size().scaled(preview.longSide, preview.longSide, Qt::KeepAspectRatio);
        const QImage scaled = preview.longSide >= std::max(shown.width(), shown.height())
            ? shown
            : shown.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        SampleExif none;
        none.orientation = 0;
        previewJpeg = encodeJpeg(scaled, none, error, preview.iccProfile, preview.quality);
        if (!previewJpeg)
            return std::nullopt;
        previewSize = scaled.size();
    }
    MemoryTiff file;
    TIFF* tiff = file.tiff();
    if (tiff) {
        const QByteArray model = (exif.make + QLatin1Char(' ') + exif.model).trimmed().toUtf8();
        if (previewJpeg) {
            // The preview leads, as in cameras' DNGs: IFD0 is the preview and names the raw SubIFD.
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
            setDngTags(tiff, exif, model);
            // The offset is a placeholder. libtiff takes the next directory written as the SubIFD
            // and fills in its position, so the tag must be set before TIFFWriteDirectory and the
            // mosaic must come right after it.
            toff_t subIfd[1]{0};
            TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, subIfd);
            writePreview(tiff, previewSize, *previewJpeg);
            TIFFWriteDirectory(tiff);
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
        } else {
            // Without a preview the mosaic itself is IFD0, so the file's tags and the raw tags
            // share one directory.
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
            setDngTags(tiff, exif, model);
        }
        writeMosaic(tiff, image, tileSize);
    }
    return finishWithExif(file, exif, error);
}

bool writeDng(const QString& path, const QImage& image, const SampleExif& exif, QString* error,
              const DngPreview& preview)
{
    // A failed encode leaves bytes empty and the && then skips the saving, so no file is written.
    const std::optional<QByteArray> bytes = encodeDng(image, exif, error, preview);
    return bytes && saveFile(path, *bytes, error);
}

}
