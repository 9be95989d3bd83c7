#pragma once

#include "SampleExif.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <optional>

// Encoders for sample media, each built on the library Kestrel decodes that format with.
// The encode* functions return the file's bytes (none on failure, with *error set when error is
// given); the write* functions encode and save to path. Same input, same bytes.
namespace SampleEncoders {

// A photograph-like RGB888 picture: sky gradient, sun, textured hills, buildings with hard edges,
// fine grain. Deterministic for a seed; cheap enough for 24 MP.
QImage photo(int width, int height, quint32 seed);

// An ICC v2 profile with the Adobe RGB (1998) primaries, D65 white and gamma 563/256 (lcms2).
QByteArray adobeRgbProfile();

// JPEG (TurboJPEG, 4:2:0) with the EXIF of exif (Exiv2), the Fujifilm maker note when exif.fuji is
// set, and iccProfile embedded when not empty. The image is stored as given: orientation is only
// the tag, so a decoder must apply it.
std::optional<QByteArray> encodeJpeg(const QImage& image, const SampleExif& exif, QString* error = nullptr,
                                     const QByteArray& iccProfile = {}, int quality = 88);
bool writeJpeg(const QString& path, const QImage& image, const SampleExif& exif, QString* error = nullptr,
               const QByteArray& iccProfile = {}, int quality = 88);

// HEIF with one HEVC image (libheif and its x265 encoder) and an Exif block built from exif.
// exif.orientation is written into the Exif block only; containerOrientation (an EXIF code, 1 to 8)
// becomes the image's irot/imir boxes, which libheif applies when decoding (1 writes none).
std::optional<QByteArray> encodeHeif(const QImage& image, const SampleExif& exif, QString* error = nullptr,
                                     int quality = 60, int containerOrientation = 1);
bool writeHeif(const QString& path, const QImage& image, const SampleExif& exif, QString* error = nullptr,
               int quality = 60, int containerOrientation = 1);

// Baseline RGB TIFF (libtiff, LZW, one strip per 64 rows) with the Orientation tag set to
// exif.orientation, then EXIF (date, exposure) added with Exiv2.
std::optional<QByteArray> encodeTiff(const QImage& image, const SampleExif& exif, QString* error = nullptr);
bool writeTiff(const QString& path, const QImage& image, const SampleExif& exif, QString* error = nullptr);

// The JPEG preview a camera embeds in its RAW, stored as the sensor sees it (the RAW's orientation
// applies to it too).
struct DngPreview {
    int longSide = 0;       // 0: no preview; at least the picture's longer side: full size
    QImage picture;         // what the preview shows; null: the mosaic's own picture
    QByteArray iccProfile;  // embedded in the preview's JPEG, as a camera set to Adobe RGB does; empty: sRGB
    int quality = 90;
};

// A Bayer DNG (libtiff): 16-bit RGGB mosaic of image, linear 12-bit data with BlackLevel 256 and
// WhiteLevel 4095, ColorMatrix1 of linear sRGB (D65), AsShotNeutral {0.5, 1, 0.625}; EXIF via
// Exiv2. The mosaic has the size of the image (its width and height must be even). With a preview,
// the raw directory gets one SubIFD holding it as cameras do: NewSubFileType 1, Compression 7,
// YCbCr, one strip that is a whole JPEG stream; its data come before the mosaic's in the file. The
// mosaic is stored in strips of 64 rows, or with tileSize (a multiple of 16) in square tiles of that
// size, as DNG converters write it.
std::optional<QByteArray> encodeDng(const QImage& image, const SampleExif& exif, QString* error = nullptr,
                                    const DngPreview& preview = {}, int tileSize = 0);
bool writeDng(const QString& path, const QImage& image, const SampleExif& exif, QString* error = nullptr,
              const DngPreview& preview = {});

// What a clip holds.
struct VideoOptions {
    enum class Container { Mp4, Mov };
    Container container = Container::Mp4;
    int width = 320;                          // even
    int height = 180;                         // even
    double seconds = 1.0;
    int frameRate = 25;
    // Clockwise rotation a player applies to show the clip upright, as a phone held upright records
    // it (the "rotate" tag of other tools). Stored as a display matrix on the video stream:
    // av_display_rotation_get() on it returns -rotationDegrees (FFmpeg counts counter-clockwise).
    int rotationDegrees = 0;
    // Written as the container's creation_time (UTC); none writes no creation_time.
    std::optional<QDateTime> creationTime;
    quint32 seed = 1;
    // What the frames show. A grey ramp fills every frame with one grey, frame i of n at the
    // studio-range luma 16 + 219 * i / (n - 1) (full-range grey 255 * i / (n - 1)) rising, or the
    // reverse falling, so the time a picture belongs to can be told from any of its pixels.
    enum class Picture { Scene, RisingGrey, FallingGrey };
    Picture picture = Picture::Scene;
};

// H.264 (libx264, yuv420p, one thread, no SIMD, so the same options give the same bytes) in MP4 or MOV.
// The frames are a drifting photo-like gradient with a bright block in the top-left corner of the
// stored frame, so the first frame and the rotation are recognisable (or a grey ramp, see Picture).
std::optional<QByteArray> encodeVideo(const VideoOptions& options, QString* error = nullptr);
// The container follows the extension of path (".mov" in any case gives MOV, anything else MP4).
bool writeVideo(const QString& path, VideoOptions options, QString* error = nullptr);
bool writeVideo(const QString& path, int width, int height, double seconds, int rotationDegrees,
                QString* error = nullptr);

}
