// kestrel-probe decode FILE... [--max N] [--out DIR]: each file decoded as the pipeline decodes it.
#include "ProbeCommand.h"

#include "ImageDecoder.h"
#include "MediaExtensions.h"
#include "SourceFile.h"
#include "SourceFormat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <optional>

namespace {

// Why a file gave no picture, as far as can be told from outside the codecs.
QString failureReason(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (info.size() == 0)
        return QStringLiteral("empty file");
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
    if (!outDir.isEmpty() && !QDir().mkpath(outDir)) {
        std::fprintf(stderr, "kestrel-probe decode: cannot create %s\n", qUtf8Printable(outDir));
        return 1;
    }

    bool anyFailed = false;
    for (const QString& file : files) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QImage> image = ImageDecoder::decode(QFileInfo(file).absoluteFilePath(), maxPixel);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!image) {
            std::printf("%s: failed: %s\n", qUtf8Printable(file), qUtf8Printable(failureReason(file)));
            anyFailed = true;
            continue;
        }
        std::printf("%s: %d x %d  %.1f ms\n", qUtf8Printable(file), image->width(), image->height(), ms);
        if (!outDir.isEmpty()) {
            const QString target = QDir(outDir).filePath(QFileInfo(file).fileName() + QStringLiteral(".png"));
            if (!image->save(target, "PNG")) {
                std::printf("%s: failed: cannot write %s\n", qUtf8Printable(file), qUtf8Printable(target));
                anyFailed = true;
            }
        }
        std::fflush(stdout);
    }
    return anyFailed ? 1 : 0;
}

const ProbeCommand::Registration registration{{"decode", "decode FILE... [--max N] [--out DIR]", run}};

}
