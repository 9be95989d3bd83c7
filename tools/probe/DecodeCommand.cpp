// kestrel-probe decode FILE... [--max N] [--out DIR]: each file decoded as the pipeline decodes it.
#include "PictureReport.h"
#include "ProbeCommand.h"

#include "decode/DecodeFailure.h"
#include "decode/ImageDecoder.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace {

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
        [codecReason](const QString& file) { return codecReason->isEmpty() ? DecodeFailure::pictureReason(file) : *codecReason; });
}

const ProbeCommand::Registration registration{{"decode", "decode FILE... [--max N] [--out DIR]", run}};

}
