/*
 * Turns a SampleExif into Exiv2 tags, then either merges them into an encoded image or encodes
 * them alone as a TIFF structure. Both routes mute Exiv2 and share one fill step, so a field is
 * mapped to its tag in one place. Fields that are unset or empty produce no tag. Exiv2 reports
 * failure by throwing; the two entry points catch that and turn it into an error text and an empty
 * result.
 */
#include "ExifBlock.h"

#include <exiv2/exiv2.hpp>

#include <cmath>

namespace {

// Callers may pass a null error when they only need to know that the call failed.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The log level is global to the process, so a static initialiser sets it once, on first use.
// Failures still arrive as exceptions.
void muteExiv2()
{
    static const bool muted = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return true;
    }();
    (void)muted;
}

// Short times become one over a whole number, so 0.004 s gives 1/250. From one second up the value
// is kept in tenths, so 2.5 s gives 25/10.
Exiv2::URational exposureRational(double seconds)
{
    if (seconds < 1.0)
        return {1, quint32(std::lround(1.0 / seconds))};
    return {quint32(std::lround(seconds * 10.0)), 10};
}

// ValueT fixes the type stored in the tag, and several numbers make one tag with several
// components. add() clones the value, so the local may go out of scope, but it does not replace an
// entry with the same key as operator[] does: the data should not hold the tag yet.
template <typename ValueT, typename... Numbers>
void setNumbers(Exiv2::ExifData& data, const Exiv2::ExifKey& key, Numbers... numbers)
{
    ValueT value;
    (value.value_.push_back(numbers), ...);
    data.add(key, &value);
}

void setFuji(Exiv2::ExifData& data, const SampleFujiNote& fuji)
{
    // Numeric keys: Exiv2 0.27 names only some of these tags, and the numbers are what matter.
    const auto key = [](quint16 tag) { return Exiv2::ExifKey(tag, "Fujifilm"); };
    const auto setShort = [&](quint16 tag, quint16 v) { setNumbers<Exiv2::UShortValue>(data, key(tag), v); };
    const auto setLong = [&](quint16 tag, qint32 v) { setNumbers<Exiv2::LongValue>(data, key(tag), v); };
    setShort(0x1003, fuji.saturation);
    setNumbers<Exiv2::LongValue>(data, key(0x100a), fuji.whiteBalanceRed, fuji.whiteBalanceBlue);
    setLong(0x1040, fuji.shadowTone);
    setLong(0x1041, fuji.highlightTone);
    setLong(0x1047, fuji.grainRoughness);
    setLong(0x1048, fuji.colorChrome);
    setShort(0x104c, fuji.grainSize);
    setLong(0x104e, fuji.colorChromeBlue);
    // An unset optional leaves its tag out altogether, while the plain fields are written even
    // when they are zero.
    if (fuji.filmMode)
        setShort(0x1401, *fuji.filmMode);
    setShort(0x1402, fuji.dynamicRangeSetting);
    if (fuji.developmentDynamicRange)
        setShort(0x1403, *fuji.developmentDynamicRange);
}

void fill(Exiv2::ExifData& data, const SampleExif& exif)
{
    if (!exif.make.isEmpty())
        data["Exif.Image.Make"] = exif.make.toStdString();
    if (!exif.model.isEmpty())
        data["Exif.Image.Model"] = exif.model.toStdString();
    // Zero means no orientation tag; the EXIF values run from 1 to 8.
    if (exif.orientation != 0)
        data["Exif.Image.Orientation"] = quint16(exif.orientation);
    // Milliseconds are padded to three digits because the tag holds the digits after the decimal
    // point: 40 ms must be "040", as "40" would read as 0.40 s.
    if (exif.captureDate) {
        const std::string date = ExifBlock::dateText(*exif.captureDate).toStdString();
        data["Exif.Photo.DateTimeOriginal"] = date;
        data["Exif.Photo.DateTimeDigitized"] = date;
        // Only bursts need the milliseconds; whole seconds leave the tag out, as many cameras do.
        if (const int ms = exif.captureDate->time().msec(); ms != 0)
            data["Exif.Photo.SubSecTimeOriginal"] = QStringLiteral("%1").arg(ms, 3, 10, QLatin1Char('0')).toStdString();
    }
    // Kept in tenths: f/2.8 becomes 28/10.
    if (exif.fNumber)
        data["Exif.Photo.FNumber"] = Exiv2::URational(quint32(std::lround(*exif.fNumber * 10.0)), 10);
    if (exif.exposureTime)
        data["Exif.Photo.ExposureTime"] = exposureRational(*exif.exposureTime);
    if (exif.iso)
        data["Exif.Photo.ISOSpeedRatings"] = quint16(*exif.iso);
    if (exif.lensModel)
        data["Exif.Photo.LensModel"] = exif.lensModel->toStdString();
    if (exif.subjectCentre)
        setNumbers<Exiv2::UShortValue>(data, Exiv2::ExifKey("Exif.Photo.SubjectArea"),
                                       quint16(exif.subjectCentre->x()), quint16(exif.subjectCentre->y()),
                                       quint16(exif.subjectSize.width()), quint16(exif.subjectSize.height()));
    if (exif.fuji)
        setFuji(data, *exif.fuji);
}

}

namespace ExifBlock {

// Uses the clock time of the date as given, with no zone in the text. The result has a fixed
// length for four-digit years, which SampleCard relies on when it swaps one date for another
// inside an encoded HEIF.
QString dateText(const QDateTime& date)
{
    return date.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

bool apply(QByteArray& file, const SampleExif& exif, const QByteArray& iccProfile, QString* error)
{
    muteExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(file.constData()),
                                               long(file.size()));
        // Reading first is what keeps the existing tags, since setExifData() replaces the whole
        // set.
        image->readMetadata();
        Exiv2::ExifData data = image->exifData();
        fill(data, exif);
        image->setExifData(data);
        // An empty profile leaves one already in the file as it is.
        if (!iccProfile.isEmpty()) {
            Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(iccProfile.constData()),
                                   long(iccProfile.size()));
            image->setIccProfile(profile);
        }
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf bytes = io.read(long(io.size()));
        // The caller's bytes are replaced only here, after the write has succeeded, so a failure
        // leaves them unchanged. The constructor copies, so the result does not depend on the
        // Exiv2 buffer.
        file = QByteArray(reinterpret_cast<const char*>(bytes.pData_), qsizetype(bytes.size_));
        return true;
    } catch (const Exiv2::AnyError& e) {
        // AnyError derives from std::exception, so this handler has to come first to be reached.
        setError(error, QStringLiteral("Exiv2 could not write EXIF: %1").arg(QString::fromStdString(e.what())));
    } catch (const std::exception& e) {
        setError(error, QStringLiteral("Exiv2 could not write EXIF: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return false;
}

std::optional<QByteArray> tiffStructure(const SampleExif& exif, QString* error)
{
    muteExiv2();
    try {
        // Starts from an empty set, so the structure holds nothing but what exif supplies.
        Exiv2::ExifData data;
        fill(data, exif);
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
        return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
    } catch (const std::exception& e) {
        setError(error, QStringLiteral("Exiv2 could not encode EXIF: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return std::nullopt;
}

}
