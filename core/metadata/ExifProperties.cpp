#include "metadata/ExifProperties.h"

#include "decode/RegularFile.h"

#include "metadata/HeifExif.h"
#include "metadata/RafExif.h"
#include "modules/HeifModule.h"

#include <QFile>
#include <QVariantList>

#include <exiv2/exiv2.hpp>
#include <memory>
#include <mutex>

namespace ExifProperties {

namespace {

// Exiv2's global switches and the XMP toolkit are set up once, before any reading thread uses them.
// The XMP toolkit registers namespaces in shared tables while decoding; Exiv2 serialises that
// through the lock function given here. The mutex guards Exiv2's state, not ours.
void lockXmpToolkit(void* mutex, bool lock)
{
    auto* m = static_cast<std::mutex*>(mutex);
    if (lock)
        m->lock();
    else
        m->unlock();
}

}

void prepareExiv2()
{
    static std::mutex xmpToolkitMutex;
    [[maybe_unused]] static const bool ready = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(nullptr);
        Exiv2::enableBMFF(true);
        Exiv2::XmpParser::initialize(lockXmpToolkit, &xmpToolkitMutex);
        return true;
    }();
}

namespace {

// Fujifilm maker-note tags by number, under the names ImageIO gives them.
const char* fujiTagName(uint16_t tag)
{
    switch (tag) {
    case 0x1003: return "Saturation";
    case 0x100a: return "WhiteBalanceFineTune";
    case 0x1040: return "ShadowTone";
    case 0x1041: return "HighlightTone";
    case 0x1047: return "GrainEffectRoughness";
    case 0x1048: return "ColorChromeEffect";
    case 0x104c: return "GrainEffectSize";
    case 0x104e: return "ColorChromeFXBlue";
    case 0x1401: return "FilmMode";
    case 0x1402: return "DynamicRangeSetting";
    case 0x1403: return "DevelopmentDynamicRange";
    default: return nullptr;
    }
}

// EXIF sub-IFD tags that land in "{Exif}"; lists are marked, as ImageIO always gives them as lists.
struct ExifTag {
    const char* name;
    bool isList;
};

std::optional<ExifTag> exifTag(uint16_t tag)
{
    switch (tag) {
    case 0x829d: return ExifTag{"FNumber", false};
    case 0x829a: return ExifTag{"ExposureTime", false};
    case 0x8827: return ExifTag{"ISOSpeedRatings", true};
    case 0xa434: return ExifTag{"LensModel", false};
    case 0x9214: return ExifTag{"SubjectArea", true};
    case 0x9003: return ExifTag{"DateTimeOriginal", false};
    case 0x9291: return ExifTag{"SubsecTimeOriginal", false};
    default: return std::nullopt;
    }
}

// One element of a value as ImageIO would hand it over: integers stay integers, rationals and
// floats become doubles; a rational with a zero denominator is no number.
QVariant element(const Exiv2::Value& value, long i)
{
    switch (value.typeId()) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::tiffIfd:
        return QVariant::fromValue<qlonglong>(value.toLong(i));
    case Exiv2::unsignedRational: {
        const auto* rationals = dynamic_cast<const Exiv2::URationalValue*>(&value);
        if (!rationals || i >= static_cast<long>(rationals->value_.size()))
            return {};
        const Exiv2::URational r = rationals->value_[static_cast<size_t>(i)];
        if (r.second == 0)
            return {};
        return static_cast<double>(r.first) / static_cast<double>(r.second);
    }
    case Exiv2::signedRational: {
        const Exiv2::Rational r = value.toRational(i);
        if (r.second == 0)
            return {};
        return static_cast<double>(r.first) / static_cast<double>(r.second);
    }
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        return static_cast<double>(value.toFloat(i));
    default:
        return {};
    }
}

QVariant convert(const Exiv2::Value& value, bool isList)
{
    if (value.typeId() == Exiv2::asciiString) {
        std::string s = value.toString();
        while (!s.empty() && s.back() == '\0')
            s.pop_back();
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    const long count = value.count();
    if (count <= 0)
        return {};
    if (count == 1 && !isList)
        return element(value, 0);
    QVariantList list;
    list.reserve(count);
    for (long i = 0; i < count; ++i) {
        QVariant e = element(value, i);
        if (!e.isValid())
            return {};
        list.append(std::move(e));
    }
    return list;
}

void insertIfValid(QVariantMap& map, const char* key, QVariant value)
{
    if (value.isValid())
        map.insert(QLatin1String(key), std::move(value));
}

// Exiv2's IFD ids of the groups read here, looked up once by key; comparing ids is much cheaper
// than building each datum's group name.
struct Groups {
    int image = Exiv2::ExifKey("Exif.Image.Orientation").ifdId();
    int photo = Exiv2::ExifKey("Exif.Photo.FNumber").ifdId();
    int fujifilm = Exiv2::ExifKey("Exif.Fujifilm.FilmMode").ifdId();
    int canon = Exiv2::ExifKey("Exif.Canon.AFInfo").ifdId();
    int panasonic = Exiv2::ExifKey("Exif.Panasonic.0x004d").ifdId();
};

// uprightWithoutTag: the orientation when the EXIF records none (a HEIF container's own turn).
QVariantMap propertiesOf(const Exiv2::ExifData& exif, int pixelWidth, int pixelHeight, int uprightWithoutTag = 1)
{
    static const Groups groups;
    QVariantMap properties;
    if (pixelWidth > 0 && pixelHeight > 0) {
        properties.insert(QStringLiteral("PixelWidth"), pixelWidth);
        properties.insert(QStringLiteral("PixelHeight"), pixelHeight);
    }

    QVariantMap exifDictionary;
    QVariantMap fuji;
    bool hasFujiNote = false;
    // Where the camera focused: Canon's AF information record (0x0026, kept whole: its arrays' lengths
    // come from its own header) and Panasonic's AF point position (0x004d).
    QVariantMap canon;
    QVariantMap panasonic;
    QVariant model;
    for (const Exiv2::Exifdatum& datum : exif) {
        const uint16_t tag = datum.tag();
        const int ifd = datum.ifdId();
        if (ifd == groups.fujifilm) {
            hasFujiNote = true;
            if (const char* name = fujiTagName(tag))
                insertIfValid(fuji, name, convert(datum.value(), tag == 0x100a));
        } else if (ifd == groups.photo) {
            if (const std::optional<ExifTag> t = exifTag(tag))
                insertIfValid(exifDictionary, t->name, convert(datum.value(), t->isList));
        } else if (ifd == groups.image && tag == 0x0112) {
            insertIfValid(properties, "Orientation", convert(datum.value(), false));
        } else if (ifd == groups.image && tag == 0x0110) {
            model = convert(datum.value(), false);
        } else if (ifd == groups.canon && tag == 0x0026) {
            insertIfValid(canon, "AFInfo", convert(datum.value(), true));
        } else if (ifd == groups.panasonic && tag == 0x004d) {
            insertIfValid(panasonic, "AFPointPosition", convert(datum.value(), true));
        }
    }
    // As with ImageIO, an image that records no orientation is upright, unless its container turns it.
    if (!properties.contains(QStringLiteral("Orientation")))
        properties.insert(QStringLiteral("Orientation"), uprightWithoutTag);
    if (!exif.empty())
        properties.insert(QStringLiteral("{Exif}"), exifDictionary);
    if (hasFujiNote)
        properties.insert(QStringLiteral("{MakerFuji}"), fuji);
    if (!canon.isEmpty()) {
        insertIfValid(canon, "Model", model);
        properties.insert(QStringLiteral("{MakerCanon}"), canon);
    }
    if (!panasonic.isEmpty())
        properties.insert(QStringLiteral("{MakerPanasonic}"), panasonic);
    return properties;
}

QVariantMap propertiesOf(const Exiv2::Image& image)
{
    return propertiesOf(image.exifData(), image.pixelWidth(), image.pixelHeight());
}

}

namespace {

// Exiv2's generic open identifies the file by content, opening it three times on the way. Files
// named as JPEGs go straight to the JPEG reader, which still checks the content and opens once;
// anything it refuses takes the generic road.
std::unique_ptr<Exiv2::Image> openedAsJpeg(const std::string& path)
{
    try {
        auto image = std::make_unique<Exiv2::JpegImage>(Exiv2::ImageFactory::createIo(path, false), false);
        image->readMetadata();
        return image;
    } catch (...) {
        return nullptr;
    }
}

// Decodes an EXIF block (TIFF structure) with Exiv2.
std::optional<Exiv2::ExifData> decodedExif(const QByteArray& block)
{
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(block.constData()),
                                  static_cast<uint32_t>(block.size()));
        return exif;
    } catch (...) {
        return std::nullopt;
    }
}

// A RAF's EXIF sits in its embedded JPEG; decoding just that block spares reading the JPEG whole.
// The pixel size of a RAW file comes from LibRaw, so none is given here.
std::optional<QVariantMap> rafProperties(const QString& path)
{
    const std::optional<QByteArray> block = RafExif::read(path);
    if (!block)
        return std::nullopt;
    const std::optional<Exiv2::ExifData> exif = decodedExif(*block);
    if (!exif || exif->empty())
        return std::nullopt;
    return propertiesOf(*exif, 0, 0);
}

std::optional<QVariantMap> heifProperties(const QString& path)
{
    const HeifFunctions* heif = HeifModule::functions();
    const std::optional<HeifExif::Primary> primary = heif ? heif->primary(path) : std::nullopt;
    if (!primary)
        return std::nullopt;
    Exiv2::ExifData none;
    const std::optional<Exiv2::ExifData> exif = primary->exif.isEmpty() ? none : decodedExif(primary->exif);
    return propertiesOf(exif.value_or(none), primary->width, primary->height, primary->containerOrientation);
}

bool hasHeifName(const QString& path)
{
    return path.endsWith(QLatin1String(".heic"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".heif"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".hif"), Qt::CaseInsensitive);
}

bool hasJpegName(const QString& path)
{
    return path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
}

}

std::optional<QVariantMap> read(const QString& path)
{
    prepareExiv2();
    // The readers below open paths. They are given one that names the file just checked to be a
    // regular file, so a FIFO named like a photo never blocks them; the file's own name still
    // chooses the reader.
    const std::optional<RegularFile> file = RegularFile::open(path);
    if (!file)
        return std::nullopt;
    const QByteArray opened = file->descriptorPath();
    const std::string name = opened.toStdString();
    if (hasJpegName(path)) {
        if (const std::unique_ptr<Exiv2::Image> jpeg = openedAsJpeg(name))
            return propertiesOf(*jpeg);
    } else if (hasHeifName(path)) {
        if (std::optional<QVariantMap> heif = heifProperties(QString::fromLatin1(opened)))
            return heif;
    } else if (path.endsWith(QLatin1String(".raf"), Qt::CaseInsensitive)) {
        if (std::optional<QVariantMap> raf = rafProperties(QString::fromLatin1(opened)))
            return raf;
    }
    try {
        // Exiv2 0.27 hands out std::auto_ptr; own the image with unique_ptr instead.
        const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(name, false).release());
        // Exiv2 also opens XMP sidecars, PostScript and videos; only pictures have image properties.
        if (!image || image->mimeType().rfind("image/", 0) != 0)
            return std::nullopt;
        image->readMetadata();
        return propertiesOf(*image);
    } catch (...) {
        // Exiv2 reports unreadable, unknown and damaged files alike by throwing.
        return std::nullopt;
    }
}

}
