/*
 * Plans a card as a list of files without encoding or writing anything. SampleCard::plan has
 * validate check the options, then walks the shot numbers: fixedShot or cycleShot describes a
 * shot, the options override parts of it, and its Shape decides which SampleFile entries are
 * appended. The random generator and the date carry over from shot to shot, so an added, dropped
 * or moved draw changes the dates of later shots for the same seed. The extra burst comes last and
 * counts its times from the final date.
 */
#include "SampleCard.h"
#include "SampleRandom.h"

#include <array>
#include <cmath>

namespace {

struct Camera {
    const char* make;
    const char* model;
    const char* lens;
};

const Camera canon{"Canon", "Canon EOS R6", "RF24-105mm F4 L IS USM"};
const Camera fujifilm{"FUJIFILM", "X-T5", "XF16-55mmF2.8 R LM WR"};
const Camera apple{"Apple", "iPhone 15 Pro", "iPhone 15 Pro back triple camera 6.86mm f/1.78"};

struct Exposure {
    double fNumber;
    double seconds;
    int iso;
};

// Cycled by shot number; includes a long exposure (2 s) and very short ones.
constexpr std::array<Exposure, 8> exposures{{{2.8, 1.0 / 250, 200},
                                             {4.0, 1.0 / 125, 400},
                                             {5.6, 1.0 / 1000, 160},
                                             {8.0, 1.0 / 500, 100},
                                             {1.4, 1.0 / 60, 1600},
                                             {11.0, 1.0 / 30, 3200},
                                             {2.0, 1.0 / 4000, 125},
                                             {16.0, 2.0, 64}}};

// What a shot leaves on the card: Pair and JpegAndHeif give two media files, the others one. Heif
// and Heic differ only in the file extension, and Garbage and Truncated are planned as JPEGs with
// damage. The switch in plan has no default, so a new value needs its own case there or its shots
// add no media file.
enum class Shape { Jpeg, Pair, RawOnly, Heif, Heic, JpegAndHeif, Tiff, Mp4, Mov, Garbage, Truncated };

struct Shot {
    Shape shape = Shape::Jpeg;
    const Camera* camera = &canon;
    int fuji = -1;          // index into the Fujifilm settings, -1 for none
    int orientation = 1;
    QString folder;         // below DCIM, empty for DCIM itself
    bool lowerCase = false;
    bool adobeRgb = false;
    bool companion = false; // a ._ file next to the preview
    bool sidecar = false;   // an .XMP next to the preview
    bool hidden = false;
};

// Fields not passed here keep their defaults. Assigning the result replaces a whole Shot, so flags
// such as lowerCase have to be set after the assignment.
Shot shotOf(Shape shape, const Camera* camera, int fuji = -1, int orientation = 1)
{
    Shot s;
    s.shape = shape;
    s.camera = camera;
    s.fuji = fuji;
    s.orientation = orientation;
    return s;
}

// The fixed start of every card: one of each case a reader of cards must handle.
Shot fixedShot(int number)
{
    Shot s;
    switch (number) {
    case 1: s.companion = true; break;
    case 2: s = shotOf(Shape::Jpeg, &fujifilm, 0); break;
    case 3: s = shotOf(Shape::Pair, &fujifilm, 1); break;
    case 4: s = shotOf(Shape::Jpeg, &fujifilm, 1, 6); break;
    case 5: s = shotOf(Shape::Heif, &fujifilm); break;
    case 6: s = shotOf(Shape::JpegAndHeif, &fujifilm, 2); break;
    case 7: s.shape = Shape::Tiff; break;
    case 8: s.orientation = 8; break;
    case 9: s.shape = Shape::Mp4; break;
    case 10: s.shape = Shape::RawOnly; break;
    case 11: s.shape = Shape::Garbage; break;
    case 12: s.shape = Shape::Mov; break;
    case 13: s.orientation = 3; s.adobeRgb = true; s.sidecar = true; break;
    case 14: s = shotOf(Shape::Pair, &fujifilm, 3); s.lowerCase = true; break;
    case 15: s = shotOf(Shape::Heic, &apple); break;
    case 16: s = shotOf(Shape::Jpeg, &fujifilm, 4, 6); break;
    case 17: s.shape = Shape::Tiff; s.orientation = 6; break;
    case 18: s.shape = Shape::Mp4; break;
    case 19: s.shape = Shape::Pair; break;
    case 20: s.shape = Shape::Truncated; break;
    case 21: s = shotOf(Shape::Jpeg, &fujifilm, 0); break;
    case 22: s.folder = QStringLiteral("EXTRA/100_CAM"); break;
    case 23: break; // directly in DCIM
    case 24: s.folder = QStringLiteral(".hidden"); s.hidden = true; break;
    }
    return s;
}

// Shots after the fixed start.
Shot cycleShot(int number)
{
    // The period of 12 and the number % 5 that picks the Fujifilm settings share no factor, so
    // such a case meets all five settings within 60 shots: shots 25, 37, 49, 61 and 73 land on
    // case 1 and take settings 0, 2, 4, 1 and 3.
    switch (number % 12) {
    case 1: return shotOf(Shape::Jpeg, &fujifilm, number % 5);
    case 2: return shotOf(Shape::Pair, &fujifilm, number % 5);
    case 3: return shotOf(Shape::Jpeg, &canon, -1, 6);
    case 4: return shotOf(Shape::Heif, &fujifilm);
    case 5: return shotOf(Shape::Jpeg, &fujifilm, number % 5, 8);
    case 6: return shotOf(Shape::Tiff, &canon);
    case 7: return shotOf(Shape::Jpeg, &canon, -1, 3);
    case 8: return shotOf(Shape::Pair, &canon);
    case 9: return shotOf(Shape::Mp4, &canon);
    case 10: return shotOf(Shape::Heic, &apple);
    case 11: return shotOf(Shape::Jpeg, &fujifilm, number % 5);
    default: return shotOf(Shape::Jpeg, &canon);
    }
}

// 100_CAM holds the first twelve shots, 101_CAM the rest up to shot 999, then 999 per folder.
QString numberedFolder(int number)
{
    // Subtracting 1 keeps multiples of 999 at the end of their folder: 999 gives 998 / 999 = 0 and
    // stays in 101_CAM, 1000 gives 1 and opens 102_CAM, 1999 gives 2 and opens 103_CAM.
    const int folder = number <= 12 ? 100 : 101 + (number - 1) / 999;
    return QStringLiteral("%1_CAM").arg(folder);
}

}

QSize SampleCard::pictureSize(double megapixels)
{
    // A 3:2 picture of width w has w * w / 1.5 pixels, so the width is the root of 1.5 times the
    // pixel count. For 0.3 megapixels that is 670.8, or 41.9 blocks of 16, which rounds to 42
    // blocks and 672.
    const double width = std::sqrt(megapixels * 1e6 * 1.5);
    const int w = std::max(16, int(std::lround(width / 16.0)) * 16);
    // The height comes from the unrounded width, so it doesn't inherit the width's rounding error,
    // and the result can be slightly off 3:2: 0.01 megapixels gives 128x80. Multiples of 16 are
    // also even, which encodeDng requires of both sides.
    const int h = std::max(16, int(std::lround(width * 2.0 / 3.0 / 16.0)) * 16);
    return {w, h};
}

SampleFujiNote SampleCard::fujiSettings(int index)
{
    // Fields a case doesn't set keep SampleFujiNote's defaults; case 1 relies on this for its film
    // mode and development dynamic range.
    SampleFujiNote n;
    switch (index) {
    case 0:
        n.filmMode = 0x600;
        n.whiteBalanceRed = 20;
        n.whiteBalanceBlue = -40;
        n.shadowTone = -16;
        n.highlightTone = 8;
        n.grainRoughness = 32;
        n.grainSize = 16;
        n.colorChrome = 32;
        n.dynamicRangeSetting = 1;
        n.developmentDynamicRange = 200;
        break;
    case 1:
        n.saturation = 0x501;
        n.shadowTone = -32;
        n.highlightTone = -24;
        n.grainRoughness = 64;
        n.grainSize = 32;
        n.dynamicRangeSetting = 0;
        break;
    case 2:
        n.filmMode = 0x800;
        n.saturation = 0x8000;
        n.whiteBalanceRed = -20;
        n.whiteBalanceBlue = 60;
        n.shadowTone = 16;
        n.colorChrome = 64;
        n.colorChromeBlue = 64;
        n.dynamicRangeSetting = 1;
        n.developmentDynamicRange = 400;
        break;
    case 3:
        n.filmMode = 0x700;
        n.whiteBalanceRed = 40;
        n.whiteBalanceBlue = -20;
        n.highlightTone = -16;
        n.grainRoughness = 32;
        n.grainSize = 32;
        n.colorChrome = 32;
        n.colorChromeBlue = 32;
        n.dynamicRangeSetting = 1;
        n.developmentDynamicRange = 100;
        break;
    // Entry 4, and also the answer for an index outside the table; plan passes 0 to 4 only.
    default:
        n.filmMode = 0x200;
        n.saturation = 0x8000;
        n.whiteBalanceBlue = 20;
        n.shadowTone = -8;
        n.colorChromeBlue = 32;
        n.dynamicRangeSetting = 0;
        n.developmentDynamicRange = 200;
        break;
    }
    return n;
}

// Returns the first problem it finds, so several mistakes show up one at a time. plan calls this
// too and answers bad options with an empty list, without the message.
QString SampleCard::validate(const SampleCardOptions& options)
{
    if (options.shots < 1 || options.shots > 100000)
        return QStringLiteral("shots must be between 1 and 100000");
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(options.megapixels >= 0.01 && options.megapixels <= 100.0))
        return QStringLiteral("megapixels must be between 0.01 and 100");
    if (options.burst != 0 && (options.burst < 2 || options.burst > 9))
        return QStringLiteral("a burst has 2 to 9 frames");
    if (options.burstsOf != 0 && (options.burstsOf < 2 || options.burstsOf > 9))
        return QStringLiteral("a burst has 2 to 9 frames");
    if (options.previewLongSide && (*options.previewLongSide < 0 || *options.previewLongSide > 65535))
        return QStringLiteral("the preview's longer side must be between 0 and 65535");
    if (int(options.rawOnly) + int(options.jpegOnly) + int(options.heifOnly) > 1)
        return QStringLiteral("only one of raw-only, jpeg-only and heif-only");
    if (options.largeShots && *options.largeShots < 0)
        return QStringLiteral("the number of large shots must not be negative");
    return {};
}

QList<SampleFile> SampleCard::plan(const SampleCardOptions& options)
{
    QList<SampleFile> files;
    if (!validate(options).isEmpty())
        return files;
    const QSize size = pictureSize(options.megapixels);
    const QSize smallSize = pictureSize(0.01);
    const QSize clipSize(320, 180);
    SampleRandom random(options.seed);
    // A seeded day in 2024, the first shot in the morning.
    QDateTime date(QDate(2024, 1, 1).addDays(random.below(300)), QTime(8, 0), Qt::UTC);
    // Two draws are spent before the first shot, in this order. The date is in UTC, which has no
    // daylight saving changes, so the steps added later show unchanged in the wall-clock time.
    date = date.addSecs(random.below(3 * 3600));

    for (int number = 1; number <= options.shots; ++number) {
        const bool fixed = number <= 24;
        Shot shot = fixed ? fixedShot(number) : cycleShot(number);
        // The shape is replaced after the shot was chosen, so camera, folder, number and hidden
        // flag stay those of the usual card. Clips, garbage and truncated shots become sound
        // stills this way, because damage is derived from the shape further down.
        if (options.rawOnly || options.jpegOnly || options.heifOnly) {
            if (options.rawOnly) {
                shot.shape = Shape::RawOnly;
            } else if (options.jpegOnly) {
                shot.shape = Shape::Jpeg;
            } else {
                shot.shape = shot.shape == Shape::Heic ? Shape::Heic : Shape::Heif;
                shot.orientation = 1; // a HEIF turns its picture with its own transforms, not EXIF's
            }
            shot.companion = false;
            shot.sidecar = false;
        }
        // Shots 22 to 24 keep the folder fixedShot left them; the others get theirs from the
        // number.
        if (!fixed || (number < 22))
            shot.folder = numberedFolder(number);

        const bool sameTime = number == 8 || (!fixed && number % 50 == 0);
        if (number > 1 && !sameTime) {
            // Drawn in bursts too, so that what is drawn after it stays as on the card without them.
            const int gap = random.range(7, 59);
            // With burstsOf 3, shots 1, 4 and 7 open a burst, while 2, 3, 5 and 6 follow their
            // predecessor by 200 ms and their drawn gap goes unused.
            const bool inBurst = options.burstsOf > 1 && (number - 1) % options.burstsOf != 0;
            date = inBurst ? date.addMSecs(200) : date.addSecs(gap);
        }

        const QString directory =
            shot.folder.isEmpty() ? QStringLiteral("DCIM/") : QStringLiteral("DCIM/%1/").arg(shot.folder);
        // The field width is a minimum: shot 7 becomes IMG_0007, shot 10000 gets five digits and
        // shot 100000 simply takes six.
        const QString stem = (shot.lowerCase ? QStringLiteral("img_%1") : QStringLiteral("IMG_%1"))
                                 .arg(number, number > 9999 ? 5 : 4, 10, QLatin1Char('0'));
        // The extension is passed in capitals and follows the case of the stem, so the pair of
        // shot 14 becomes img_0014.dng and img_0014.jpg. Like the other lambdas here, it refers to
        // this shot's locals and is valid only within this turn of the loop.
        const auto name = [&](const char* upperExtension) {
            const QString extension = QString::fromLatin1(upperExtension);
            return directory + stem + QLatin1Char('.') + (shot.lowerCase ? extension.toLower() : extension);
        };

        SampleExif exif;
        exif.make = QString::fromLatin1(shot.camera->make);
        exif.model = QString::fromLatin1(shot.camera->model);
        exif.captureDate = date;
        const Exposure& exposure = exposures[size_t((number - 1) % 8)];
        exif.fNumber = exposure.fNumber;
        exif.exposureTime = exposure.seconds;
        exif.iso = exposure.iso;
        exif.lensModel = QString::fromLatin1(shot.camera->lens);
        // Moves the subject through eight places, from 30 to 65 percent across and 35 to 63
        // percent down the stored picture. Shot 1 at 672x448 has it at (201, 156), fractions being
        // cut off.
        const int variant = (number - 1) % 8;
        // Turned shots store the picture on its side, so their stored size and subject are too.
        const QSize upright = options.largeShots && number > *options.largeShots ? smallSize : size;
        // Shot 4 has orientation 6, so at 0.3 megapixels it is stored as 448x672. Orientation 3 is
        // a half turn and keeps the sides as they are.
        const QSize stored = shot.orientation >= 5 ? upright.transposed() : upright;
        exif.subjectCentre = QPoint(int(stored.width() * (0.30 + 0.05 * variant)),
                                    int(stored.height() * (0.35 + 0.04 * variant)));
        exif.subjectSize = QSize(stored.width() / 10, stored.height() / 10);
        exif.orientation = shot.orientation;

        // Each file gets its own copy of exif before the Fujifilm settings go in, so the DNG of a
        // pair stays without them while its JPEG has them.
        const auto still = [&](SampleFile::Kind kind, const QString& path, bool withFuji) {
            SampleFile f;
            f.path = path;
            f.kind = kind;
            f.shot = number;
            f.hidden = shot.hidden;
            f.pixelSize = stored;
            f.exif = exif;
            if (withFuji && shot.fuji >= 0)
                f.exif->fuji = fujiSettings(shot.fuji);
            return f;
        };
        // Clips have no exif, so recordedDate falls back to creationTime for them.
        const auto clip = [&](SampleFile::Kind kind, const QString& path, double seconds, int rotation) {
            SampleFile f;
            f.path = path;
            f.kind = kind;
            f.shot = number;
            f.hidden = shot.hidden;
            f.pixelSize = clipSize;
            f.seconds = seconds;
            f.rotationDegrees = rotation;
            f.creationTime = date;
            return f;
        };

        switch (shot.shape) {
        case Shape::Jpeg:
        case Shape::Garbage:
        case Shape::Truncated: {
            SampleFile f = still(SampleFile::Kind::Jpeg, name("JPG"), true);
            f.adobeRgb = shot.adobeRgb;
            // The helper has already filled in date and size; both are taken out again, so
            // recordedDate is empty and the manifest claims nothing that can't be read. The date
            // still moved on for this shot, which keeps the later ones in place.
            if (shot.shape == Shape::Garbage) {
                f.damage = SampleFile::Damage::Garbage;
                f.exif.reset();
                f.pixelSize = QSize();
            } else if (shot.shape == Shape::Truncated) {
                f.damage = SampleFile::Damage::Truncated;
            }
            files.append(f);
            break;
        }
        case Shape::Pair:
            files.append(still(SampleFile::Kind::Dng, name("DNG"), false));
            files.append(still(SampleFile::Kind::Jpeg, name("JPG"), true));
            break;
        case Shape::RawOnly: {
            SampleFile f = still(SampleFile::Kind::Dng, name("DNG"), false);
            // An unset option means the picture's own longer side, 672 at 0.3 megapixels, while an
            // explicit 0 passes through and turns the preview off.
            f.previewLongSide = options.previewLongSide.value_or(std::max(upright.width(), upright.height()));
            f.adobeRgb = shot.adobeRgb && f.previewLongSide > 0; // the camera wrote its preview in Adobe RGB
            files.append(f);
            break;
        }
        case Shape::Heif:
            files.append(still(SampleFile::Kind::Heif, name("HIF"), false));
            break;
        case Shape::Heic:
            files.append(still(SampleFile::Kind::Heif, name("HEIC"), false));
            break;
        case Shape::JpegAndHeif:
            files.append(still(SampleFile::Kind::Jpeg, name("JPG"), true));
            files.append(still(SampleFile::Kind::Heif, name("HIF"), false));
            break;
        case Shape::Tiff:
            files.append(still(SampleFile::Kind::Tiff, name("TIF"), false));
            break;
        case Shape::Mp4:
            files.append(clip(SampleFile::Kind::Mp4, name("MP4"), 1.0, 0));
            break;
        case Shape::Mov:
            files.append(clip(SampleFile::Kind::Mov, name("MOV"), 2.0, 90));
            break;
        }
        // Companions and sidecars follow the media files of their shot in the list. They keep shot
        // 0 and no exif, so they have no recorded date.
        if (shot.companion) {
            SampleFile f;
            f.path = directory + QStringLiteral("._") + stem + QStringLiteral(".JPG");
            f.kind = SampleFile::Kind::Companion;
            f.hidden = true;
            files.append(f);
        }
        if (shot.sidecar) {
            SampleFile f;
            f.path = name("XMP");
            f.kind = SampleFile::Kind::Sidecar;
            f.hidden = shot.hidden;
            files.append(f);
        }
    }

    // The burst: one scene held still, the camera's focus hunting around the second frame.
    date = date.addSecs(20);
    // Numbers run on from the last planned shot. Nothing random is drawn here, so asking for a
    // burst only appends files and leaves the planned ones unchanged.
    const int firstFrame = options.shots + 1;
    for (int frame = 0; frame < options.burst; ++frame) {
        const int number = firstFrame + frame;
        SampleFile f;
        f.path = QStringLiteral("DCIM/%1/IMG_%2.%3")
                     .arg(numberedFolder(number))
                     .arg(number, number > 9999 ? 5 : 4, 10, QLatin1Char('0'))
                     .arg(options.rawOnly ? QStringLiteral("DNG") : QStringLiteral("JPG"));
        f.kind = options.rawOnly ? SampleFile::Kind::Dng : SampleFile::Kind::Jpeg;
        if (options.rawOnly)
            f.previewLongSide = options.previewLongSide.value_or(std::max(size.width(), size.height()));
        f.shot = number;
        f.pixelSize = size;
        // The first frame gets 2, the second 0 and later ones climb from 3, so a burst of four has
        // 2, 0, 3, 4 and no two frames are equally soft.
        f.softness = frame == 1 ? 0 : (frame == 0 ? 2 : frame + 1);
        f.sceneShot = firstFrame;
        SampleExif exif;
        exif.make = QString::fromLatin1(canon.make);
        exif.model = QString::fromLatin1(canon.model);
        exif.lensModel = QString::fromLatin1(canon.lens);
        exif.captureDate = date.addMSecs(200 * frame);
        exif.fNumber = 2.8;
        exif.exposureTime = 1.0 / 1000;
        exif.iso = 400;
        exif.subjectCentre = QPoint(size.width() / 2, size.height() / 2);
        exif.subjectSize = QSize(size.width() / 10, size.height() / 10);
        f.exif = exif;
        files.append(f);
    }
    return files;
}
