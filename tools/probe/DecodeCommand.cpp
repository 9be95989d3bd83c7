// kestrel-probe decode FILE... [--max N] [--out DIR]: each file decoded as the pipeline decodes it.
#include "PictureReport.h"
#include "ProbeCommand.h"

#include "decode/ImageDecoder.h"
#include "media/MediaExtensions.h"
#include "decode/SourceFile.h"
#include "decode/SourceFormat.h"

#include <QFileInfo>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Why a file gave no picture, as far as can be told from outside the codecs.
QString failureReason(const QString& file)
{
    if (const QString problem = PictureReport::fileProblem(file); !problem.isEmpty())
        return problem;
    const QByteArray head = SourceFile::head(file, SourceFormats::headBytes);
    if (head.isEmpty())
        return QStringLiteral("cannot be read");
    switch (SourceFormats::detect(head, MediaExtensions::upperExtension(file))) {
    case SourceFormat::jpeg: return QStringLiteral("damaged or unsupported JPEG");
    case SourceFormat::heif: return QStringLiteral("damaged or unsupported HEIF");
    case SourceFormat::tiff: return QStringLiteral("damaged or unsupported TIFF");
    case SourceFormat::raw: return QStringLiteral("damaged RAW, or a camera LibRaw does not know");
    case SourceFormat::unknown: break;
    }
    return QStringLiteral("not a picture format Kestrel reads");
}

int run(const QStringList& args)
{
    QStringList files;
    std::optional<int> maxPixel;
    QString outDir;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if ((arg == QLatin1String("--max") || arg == QLatin1String("--out")) && i + 1 >= args.size()) {
            std::fprintf(stderr, "kestrel-probe decode: %s needs a value\n", qUtf8Printable(arg));
            return 2;
        }
        if (arg == QLatin1String("--max")) {
            bool ok = false;
            const int value = args[++i].toInt(&ok);
            if (!ok || value <= 0) {
                std::fprintf(stderr, "kestrel-probe decode: --max needs a positive number\n");
                return 2;
            }
            maxPixel = value;
        } else if (arg == QLatin1String("--out")) {
            outDir = args[++i];
        } else {
            files << arg;
        }
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: kestrel-probe decode FILE... [--max N] [--out DIR]\n");
        return 2;
    }
    // The codec's own reason when it gives one, else what can be told from outside.
    const auto codecReason = std::make_shared<QString>();
    return PictureReport::run(
        "decode", files, outDir,
        [maxPixel, codecReason](const QString& path) { return ImageDecoder::decodeExplained(path, maxPixel, *codecReason); },
        [codecReason](const QString& file) { return codecReason->isEmpty() ? failureReason(file) : *codecReason; });
}

const ProbeCommand::Registration registration{{"decode", "decode FILE... [--max N] [--out DIR]", run}};

}
