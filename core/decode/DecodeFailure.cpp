#include "decode/DecodeFailure.h"

#include "decode/ImageDecoder.h"
#include "decode/SourceFile.h"
#include "decode/SourceFormat.h"
#include "media/MediaExtensions.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Small enough that a codec reading the file again makes little of what it decodes.
constexpr int retryMaxPixel = 256;

}

namespace DecodeFailure {

QString fileProblem(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return QCoreApplication::translate("DecodeFailure", "no such file");
    if (!info.isFile())
        return QCoreApplication::translate("DecodeFailure", "not a regular file");
    if (info.size() == 0)
        return QCoreApplication::translate("DecodeFailure", "empty file");
    return {};
}

QString pictureReason(const QString& file)
{
    if (const QString problem = fileProblem(file); !problem.isEmpty())
        return problem;
    const QByteArray head = SourceFile::head(file, SourceFormats::headBytes);
    if (head.isEmpty())
        return QCoreApplication::translate("DecodeFailure", "cannot be read");
    // The codec's own words where it has them ("damaged JPEG: Bogus marker length"); a file that decodes
    // now, or that the codec gives no reason for, is named by what its first bytes say.
    QString codecReason;
    if (!ImageDecoder::decodeExplained(file, retryMaxPixel, codecReason) && !codecReason.isEmpty())
        return codecReason;
    switch (SourceFormats::detect(head, MediaExtensions::upperExtension(file))) {
    case SourceFormat::jpeg: return QCoreApplication::translate("DecodeFailure", "damaged or unsupported JPEG");
    case SourceFormat::heif: return QCoreApplication::translate("DecodeFailure", "damaged or unsupported HEIF");
    case SourceFormat::tiff: return QCoreApplication::translate("DecodeFailure", "damaged or unsupported TIFF");
    case SourceFormat::raw: return QCoreApplication::translate("DecodeFailure", "damaged RAW, or a camera LibRaw does not know");
    case SourceFormat::unknown: break;
    }
    return QCoreApplication::translate("DecodeFailure", "not a picture format Kestrel reads");
}

}
