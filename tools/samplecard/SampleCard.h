#pragma once

#include "SampleExif.h"

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

struct SampleCardOptions {
    int shots = 24;           // 1 .. 100000
    double megapixels = 0.3;  // stills are 3:2, sides multiples of 16 (0.3 gives 672x448, 24 gives 6000x4000)
    quint32 seed = 1;
    bool rawOnly = false;     // every shot a RAW-only DNG (the dates, names and folders of the usual card)
    // Longer side of the JPEG preview in RAW-only DNGs: none for full size, 0 for no preview.
    std::optional<int> previewLongSide{};
    bool jpegOnly = false;    // every shot one JPEG, sound (the names, folders and dates of the usual card)
    bool heifOnly = false;    // every shot one HEIF, sound and upright (.HEIC for the phone's shots, else .HIF)
    bool distinct = false;    // every shot its own picture, not one of a few repeated
    // Only the first N shots at `megapixels`, the rest at the smallest size: cards of thousands of
    // shots that are cheap to write and to scan, whose first pictures still cost a real decode.
    std::optional<int> largeShots{};
    // Frames of a burst after the planned shots (0: none, else 2 … 9): JPEGs (with rawOnly, DNGs with
    // the usual preview) of one scene 200 ms apart, the second sharp and the others softer and softer.
    int burst = 0;
    // The planned shots themselves in bursts of N (0: none, else 2 … 9), frames 200 ms apart; the pictures
    // stay those of the same card without bursts, so the two can be compared.
    int burstsOf = 0;

    friend bool operator==(const SampleCardOptions&, const SampleCardOptions&) = default;
};

// One file of a sample card, as the card's manifest describes it.
struct SampleFile {
    enum class Kind { Jpeg, Heif, Tiff, Dng, Mp4, Mov, Sidecar, Companion };
    // How a file is broken on purpose.
    enum class Damage {
        None,
        Truncated, // the first half of a valid file: metadata reads, the picture is cut short
        Garbage,   // seeded random bytes under a media name: nothing can read it
    };

    QString path;               // relative to the card root, '/'-separated: "DCIM/100_CAM/IMG_0001.JPG"
    Kind kind = Kind::Jpeg;
    int shot = 0;               // the shot (1-based) the file belongs to; 0 for sidecars and companions
    bool hidden = false;        // dot-named, or inside a dot-named folder: a card scan skips it
    Damage damage = Damage::None;
    QSize pixelSize;            // stored size of a still or a clip's frame; empty for other files
    std::optional<SampleExif> exif; // what a still records (JPEG, HEIF, TIFF, DNG)
    bool adobeRgb = false;      // carries the Adobe RGB ICC profile (SampleEncoders::adobeRgbProfile); DNG: in its preview
    int previewLongSide = 0;    // DNG: longer side of its embedded JPEG preview; 0 for none
    double seconds = 0;         // clips: duration
    int rotationDegrees = 0;    // clips: clockwise display rotation (VideoOptions::rotationDegrees)
    std::optional<QDateTime> creationTime; // clips: the container's creation_time (UTC)
    int softness = 0;           // burst frames: 0 sharp, n: the picture shrunk n + 1 times and enlarged again
    int sceneShot = 0;          // burst frames: the shot whose scene they show; 0: their own

    // The capture time the file records: the EXIF date of a still, the creation time of a clip.
    std::optional<QDateTime> recordedDate() const { return exif ? exif->captureDate : creationTime; }
};

// Writes a camera-like card of real media files, encoded with the libraries Kestrel decodes with.
//
// The first 24 shots are always these (fewer shots: the first N of them; "FUJI n" is entry n of the
// Fujifilm settings table below; dates are EXIF wall-clock times, clips carry creation_time):
//
//   1  DCIM/100_CAM/IMG_0001.JPG              Canon, orientation 1, with the companion ._IMG_0001.JPG
//   2  DCIM/100_CAM/IMG_0002.JPG              Fujifilm, FUJI 0 (Classic Chrome)
//   3  DCIM/100_CAM/IMG_0003.DNG + .JPG       RAW+JPEG pair, Fujifilm (maker note in the JPEG only), FUJI 1
//   4  DCIM/100_CAM/IMG_0004.JPG              Fujifilm, FUJI 1 (Acros+R), orientation 6
//   5  DCIM/100_CAM/IMG_0005.HIF              HEIF, Fujifilm
//   6  DCIM/100_CAM/IMG_0006.JPG + .HIF       one stem, two previews; JPEG Fujifilm FUJI 2 (Classic Negative)
//   7  DCIM/100_CAM/IMG_0007.TIF              TIFF, Canon, orientation 1
//   8  DCIM/100_CAM/IMG_0008.JPG              Canon, orientation 8, the same capture time as shot 7
//   9  DCIM/100_CAM/IMG_0009.MP4              1 s clip, 320x180
//  10  DCIM/100_CAM/IMG_0010.DNG              RAW only, Canon, with a full-size JPEG preview
//  11  DCIM/100_CAM/IMG_0011.JPG              garbage: no date, nothing decodes
//  12  DCIM/100_CAM/IMG_0012.MOV              2 s clip, 320x180 stored, displayed rotated 90 degrees clockwise
//  13  DCIM/101_CAM/IMG_0013.JPG              Canon, orientation 3, Adobe RGB profile; sidecar IMG_0013.XMP
//  14  DCIM/101_CAM/img_0014.jpg + .dng       lower-case RAW+JPEG pair, Fujifilm, FUJI 3 (Eterna)
//  15  DCIM/101_CAM/IMG_0015.HEIC             HEIF, Apple
//  16  DCIM/101_CAM/IMG_0016.JPG              Fujifilm, FUJI 4 (Velvia), orientation 6
//  17  DCIM/101_CAM/IMG_0017.TIF              TIFF, Canon, orientation 6
//  18  DCIM/101_CAM/IMG_0018.MP4              1 s clip
//  19  DCIM/101_CAM/IMG_0019.DNG + .JPG       RAW+JPEG pair, Canon
//  20  DCIM/101_CAM/IMG_0020.JPG              truncated: the date reads, the picture is cut short
//  21  DCIM/101_CAM/IMG_0021.JPG              Fujifilm, FUJI 0
//  22  DCIM/EXTRA/100_CAM/IMG_0022.JPG        Canon; its folder has the name of DCIM/100_CAM
//  23  DCIM/IMG_0023.JPG                      Canon, directly in DCIM
//  24  DCIM/.hidden/IMG_0024.JPG              Canon, in a hidden folder (hidden = true)
//
// Shots 25 and later repeat a cycle of twelve (JPEG, Fujifilm JPEG, DNG+JPEG, rotated JPEGs, HIF,
// TIFF, MP4, HEIC) in 101_CAM up to shot 999, then 999 shots per folder (102_CAM from shot 1000, ...).
// Capture times rise with the shot number (7 to 59 s apart, seeded); shot 8 repeats shot 7's time, and
// beyond shot 24 every shot whose number is a multiple of 50 repeats its predecessor's. Every file
// of a still is its own encode or a copy of one with rewritten EXIF; same options, same bytes.
//
// With jpegOnly or heifOnly every shot is one file of that kind in the same way, without the ._ companion
// and the sidecar; HEIF shots are stored upright. With distinct every shot is its own encode of its
// own picture (cards of real size then take a while: a few seconds a shot at 24 megapixels). With
// largeShots the shots after the first N are 128x80 pictures.
//
// With rawOnly every shot is a RAW-only DNG under the name, folder and date it has on the usual card
// (hidden, garbage and truncated shots included, as sound DNGs), each with a JPEG preview of
// previewLongSide; the pairs' DNGs have no preview, as the first RAW cameras wrote them.
//
// Fujifilm settings table (maker note codes; see SampleFujiNote):
//   0 Classic Chrome: FilmMode 0x600, Saturation 0, WB fine tune (20, -40), Shadow -16, Highlight 8,
//     grain 32/16, colour chrome 32, blue 0, DR setting 1, development DR 200
//   1 Acros+R: Saturation 0x501, no FilmMode, WB (0, 0), Shadow -32, Highlight -24, grain 64/32,
//     colour chrome 0, blue 0, DR setting 0 (auto), no development DR
//   2 Classic Negative: FilmMode 0x800, Saturation 0x8000, WB (-20, 60), Shadow 16, Highlight 0,
//     grain 0/0, colour chrome 64, blue 64, DR setting 1, development DR 400
//   3 Eterna: FilmMode 0x700, Saturation 0, WB (40, -20), Shadow 0, Highlight -16, grain 32/32,
//     colour chrome 32, blue 32, DR setting 1, development DR 100
//   4 Velvia: FilmMode 0x200, Saturation 0x8000, WB (0, 20), Shadow -8, Highlight 0, grain 0/0,
//     colour chrome 0, blue 32, DR setting 0, development DR 200
class SampleCard {
public:
    // The manifest of the card these options give, in the order the files are written.
    static QList<SampleFile> plan(const SampleCardOptions& options);

    // Writes the card below dir (created when missing). Refuses a dir that already has a DCIM
    // folder, so that a real card is never overwritten. On success *written (when given) receives
    // the manifest; on failure *error tells why and the card may be incomplete.
    static bool write(const QString& dir, const SampleCardOptions& options, QString* error,
                      QList<SampleFile>* written = nullptr);

    // The upright size of every still for these options; a still whose orientation turns it by a
    // quarter (5 to 8) is stored with its sides swapped.
    static QSize pictureSize(double megapixels);
    // The Fujifilm settings table above.
    static SampleFujiNote fujiSettings(int index);
    // Empty when the options are acceptable, otherwise what is wrong with them.
    static QString validate(const SampleCardOptions& options);
};
