#include "SampleCard.h"

#include "ExifBlock.h"
#include "MovieTimes.h"
#include "SampleEncoders.h"
#include "SampleRandom.h"
#include "SaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <QTransform>

#include <algorithm>
#include <tuple>

namespace {

// Encodes each distinct picture once and hands out copies with the file's own metadata, so that a
// card of thousands of shots costs little more per shot than the EXIF rewrite and the file write.
class CardWriter {
    // Kind, picture variant (or clip length in ms), then make and model (or clip rotation).
    using Key = std::tuple<int, int, QString, QString>;

public:
    CardWriter(const SampleCardOptions& options)
        : m_options(options)
        , m_size(SampleCard::pictureSize(options.megapixels))
        , m_variants(options.megapixels > 4.0 ? 2 : 8)
    {
    }

    std::optional<QByteArray> bytes(const SampleFile& file, QString* error)
    {
        if (m_options.distinct && file.shot != 0 && file.shot != m_shot)
            forgetStills(file.shot);
        switch (file.kind) {
        case SampleFile::Kind::Jpeg:
            return jpeg(file, error);
        case SampleFile::Kind::Tiff:
        case SampleFile::Kind::Dng:
            return tiffBased(file, error);
        case SampleFile::Kind::Heif:
            return heif(file, error);
        case SampleFile::Kind::Mp4:
        case SampleFile::Kind::Mov:
            return clip(file, error);
        case SampleFile::Kind::Sidecar:
            return sidecar(file);
        case SampleFile::Kind::Companion:
            return appleDouble();
        }
        return std::nullopt;
    }

private:
    // A burst's frames are one scene: they share its picture, each at its own softness.
    int variant(const SampleFile& file) const
    {
        const int shot = file.sceneShot > 0 ? file.sceneShot : file.shot;
        return m_options.distinct ? shot - 1 : (shot - 1) % m_variants;
    }

    // No picture of a distinct card is used again by a later shot: keep only the current shot's, so
    // that memory stays at one shot's pictures however many shots the card has.
    void forgetStills(int shot)
    {
        m_shot = shot;
        m_pictures.clear();
        m_heif.clear();
        for (auto it = m_encoded.begin(); it != m_encoded.end();) {
            const auto kind = SampleFile::Kind(std::get<0>(it.key()));
            const bool still = kind == SampleFile::Kind::Jpeg || kind == SampleFile::Kind::Tiff || kind == SampleFile::Kind::Dng;
            it = still ? m_encoded.erase(it) : std::next(it);
        }
    }

    static int orientationOf(const SampleFile& file) { return file.exif ? std::clamp(file.exif->orientation, 1, 8) : 1; }
    static QSize uprightSize(const SampleFile& file)
    {
        return orientationOf(file) >= 5 ? file.pixelSize.transposed() : file.pixelSize;
    }
    // The picture as stored: a variant, the orientation its file records, whether it is a small one
    // and a burst frame's softness, which sits above every other key bit (a DNG preview's size takes
    // bits 9 to 24).
    int pictureKey(const SampleFile& file) const
    {
        const bool small = uprightSize(file) != m_size;
        return variant(file) * 16 + orientationOf(file) + (small ? 128 : 0) + (file.softness << 27);
    }

    // The scene upright, stored the way a camera held that way stores it: turned by the inverse of the
    // file's orientation, so that a viewer applying the orientation shows it upright again.
    const QImage& picture(const SampleFile& file)
    {
        const int key = pictureKey(file);
        auto it = m_pictures.find(key);
        if (it == m_pictures.end()) {
            const QSize size = uprightSize(file);
            QImage upright =
                SampleEncoders::photo(size.width(), size.height(), m_options.seed * 7919u + quint32(variant(file)));
            if (file.softness > 0) {
                const int factor = file.softness + 1;
                upright = upright
                              .scaled(std::max(1, size.width() / factor), std::max(1, size.height() / factor),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
            it = m_pictures.insert(key, storedFor(upright, orientationOf(file)));
        }
        return it.value();
    }

    static QImage storedFor(const QImage& upright, int orientation)
    {
        const auto turned = [&](qreal degrees) { return upright.transformed(QTransform().rotate(degrees)); };
        switch (orientation) {
        case 2: return upright.mirrored(true, false);
        case 3: return turned(180);
        case 4: return upright.mirrored(false, true);
        case 5: return turned(90).mirrored(true, false); // transpose
        case 6: return turned(-90);                      // shown turned 90 degrees clockwise
        case 7: return turned(-90).mirrored(true, false); // transverse
        case 8: return turned(90);                       // shown turned 90 degrees anticlockwise
        default: return upright;
        }
    }

    // The EXIF every copy starts from: only what the encoder itself needs to know.
    static SampleExif camera(const SampleExif& exif)
    {
        SampleExif bare;
        bare.make = exif.make;
        bare.model = exif.model;
        bare.orientation = 0;
        return bare;
    }

    std::optional<QByteArray> jpeg(const SampleFile& file, QString* error)
    {
        if (file.damage == SampleFile::Damage::Garbage)
            return garbage(file);
        const Key key(int(file.kind), pictureKey(file), file.exif->make, file.exif->model);
        auto it = m_encoded.find(key);
        if (it == m_encoded.end()) {
            const std::optional<QByteArray> encoded =
                SampleEncoders::encodeJpeg(picture(file), camera(*file.exif), error);
            if (!encoded)
                return std::nullopt;
            it = m_encoded.insert(key, *encoded);
        }
        QByteArray bytes = it.value();
        if (!ExifBlock::apply(bytes, *file.exif, file.adobeRgb ? adobeRgb() : QByteArray(), error))
            return std::nullopt;
        if (file.damage == SampleFile::Damage::Truncated)
            bytes.truncate(bytes.size() / 2);
        return bytes;
    }

    std::optional<QByteArray> tiffBased(const SampleFile& file, QString* error)
    {
        const Key key(int(file.kind), pictureKey(file) + (file.previewLongSide << 9) + (file.adobeRgb << 8),
                      file.exif->make, file.exif->model);
        auto it = m_encoded.find(key);
        if (it == m_encoded.end()) {
            const QImage& image = picture(file);
            SampleEncoders::DngPreview preview;
            preview.longSide = file.previewLongSide;
            if (file.adobeRgb)
                preview.iccProfile = adobeRgb();
            const std::optional<QByteArray> encoded = file.kind == SampleFile::Kind::Dng
                ? SampleEncoders::encodeDng(image, camera(*file.exif), error, preview)
                : SampleEncoders::encodeTiff(image, camera(*file.exif), error);
            if (!encoded)
                return std::nullopt;
            it = m_encoded.insert(key, *encoded);
        }
        QByteArray bytes = it.value();
        if (!ExifBlock::apply(bytes, *file.exif, {}, error))
            return std::nullopt;
        return bytes;
    }

    // libheif cannot add metadata to an encoded file, so copies get their date by rewriting the
    // fixed-length date texts in the Exif item; everything else in their EXIF is the same.
    std::optional<QByteArray> heif(const SampleFile& file, QString* error)
    {
        SampleExif undated = *file.exif;
        undated.captureDate.reset();
        const QByteArray date = ExifBlock::dateText(*file.exif->captureDate).toLatin1();
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                                .arg(variant(file))
                                .arg(undated.make, undated.model)
                                .arg(undated.orientation)
                                .arg(undated.fNumber.value_or(0))
                                .arg(undated.exposureTime.value_or(0))
                                .arg(undated.iso.value_or(0))
                                .arg(undated.subjectCentre.value_or(QPoint()).x())
                                .arg(file.pixelSize.width());
        const auto cached = m_heif.constFind(key);
        if (cached != m_heif.constEnd() && cached->first == undated) {
            QByteArray bytes = cached->second.first;
            const QByteArray& old = cached->second.second;
            if (bytes.count(old) == 2) // DateTimeOriginal and DateTimeDigitized
                return bytes.replace(old, date);
        }
        const std::optional<QByteArray> encoded = SampleEncoders::encodeHeif(picture(file), *file.exif, error);
        if (!encoded)
            return std::nullopt;
        m_heif.insert(key, {undated, {*encoded, date}});
        return encoded;
    }

    std::optional<QByteArray> clip(const SampleFile& file, QString* error)
    {
        const Key key(int(file.kind), int(file.seconds * 1000), QString::number(file.rotationDegrees), QString());
        auto it = m_encoded.find(key);
        if (it == m_encoded.end()) {
            SampleEncoders::VideoOptions options;
            options.container = file.kind == SampleFile::Kind::Mov ? SampleEncoders::VideoOptions::Container::Mov
                                                                   : SampleEncoders::VideoOptions::Container::Mp4;
            options.width = file.pixelSize.width();
            options.height = file.pixelSize.height();
            options.seconds = file.seconds;
            options.rotationDegrees = file.rotationDegrees;
            options.creationTime = file.creationTime;
            options.seed = m_options.seed;
            const std::optional<QByteArray> encoded = SampleEncoders::encodeVideo(options, error);
            if (!encoded)
                return std::nullopt;
            it = m_encoded.insert(key, *encoded);
        }
        QByteArray bytes = it.value();
        if (file.creationTime && !setMovieTimes(bytes, *file.creationTime)) {
            if (error)
                *error = QStringLiteral("the encoded clip has no movie header");
            return std::nullopt;
        }
        return bytes;
    }

    const QByteArray& adobeRgb()
    {
        if (m_adobeRgb.isEmpty())
            m_adobeRgb = SampleEncoders::adobeRgbProfile();
        return m_adobeRgb;
    }

    QByteArray garbage(const SampleFile& file) const
    {
        SampleRandom random(m_options.seed ^ (quint32(file.shot) * 0x9e3779b9u));
        QByteArray bytes(4096, '\0');
        for (char& c : bytes)
            c = char(random.next() >> 24);
        bytes[0] = 'K'; // never a JPEG start marker
        return bytes;
    }

    static QByteArray sidecar(const SampleFile& file)
    {
        QByteArray text("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                        "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
                        "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmp:Rating=\"3\">\n"
                        "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">STEM</rdf:li></rdf:Alt></dc:title>\n"
                        "  </rdf:Description>\n"
                        " </rdf:RDF>\n"
                        "</x:xmpmeta>\n"
                        "<?xpacket end=\"w\"?>\n");
        return text.replace("STEM", QFileInfo(file.path).completeBaseName().toUtf8());
    }

    // The resource-fork companion macOS leaves on FAT cards: an AppleDouble header, Finder info,
    // an empty resource fork.
    static QByteArray appleDouble()
    {
        QByteArray bytes(4096, '\0');
        const auto put32 = [&](int at, quint32 v) {
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = char((v >> (24 - 8 * i)) & 0xff);
        };
        put32(0, 0x00051607); // AppleDouble magic
        put32(4, 0x00020000); // version 2
        bytes.replace(8, 16, "Mac OS X        ");
        bytes[24] = 0;
        bytes[25] = 2; // two entries
        put32(26, 9);  // Finder info
        put32(30, 50);
        put32(34, 3760);
        put32(38, 2); // resource fork
        put32(42, 3810);
        put32(46, 286);
        return bytes;
    }

    SampleCardOptions m_options;
    QSize m_size;
    int m_variants;
    int m_shot = 0; // distinct cards: the shot whose pictures are kept
    QHash<int, QImage> m_pictures;
    QMap<Key, QByteArray> m_encoded;
    QHash<QString, std::pair<SampleExif, std::pair<QByteArray, QByteArray>>> m_heif;
    QByteArray m_adobeRgb;
};

}

bool SampleCard::write(const QString& dir, const SampleCardOptions& options, QString* error,
                       QList<SampleFile>* written)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString invalid = validate(options);
    if (!invalid.isEmpty())
        return fail(invalid);
    const QDir root(dir);
    if (QFileInfo::exists(root.filePath(QStringLiteral("DCIM"))))
        return fail(QStringLiteral("%1 already has a DCIM folder; choose an empty folder").arg(dir));
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot create %1").arg(dir));

    const QList<SampleFile> files = plan(options);
    CardWriter writer(options);
    for (const SampleFile& file : files) {
        QString why;
        const std::optional<QByteArray> bytes = writer.bytes(file, &why);
        if (!bytes)
            return fail(QStringLiteral("cannot encode %1: %2").arg(file.path, why));
        if (!saveFile(root.filePath(file.path), *bytes, &why))
            return fail(why);
    }
    if (written)
        *written = files;
    return true;
}
