// kestrel-probe decode FILE... [--max N] [--out DIR]: each file decoded as the pipeline decodes it.
#include "PictureReport.h"
#include "ProbeArguments.h"
#include "ProbeCommand.h"

#include "decode/DecodeFailure.h"
#include "decode/ImageDecoder.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace {

void declare(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE"), ProbeCommand::tr("A photo."), QStringLiteral("FILE..."));
    parser.addOption({QStringLiteral("max"), ProbeCommand::tr("Decode to at most N pixels on the longer side."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("out"), ProbeCommand::tr("Write each picture into DIR as a PNG."), QStringLiteral("DIR")});
}

// Bad options and a missing FILE are refused with status 2 before any file is decoded; otherwise
// the status is the one PictureReport::run gives.
int run(const ProbeArguments& args)
{
    const QStringList files = args.positional();
    std::optional<int> maxPixel;
    // Empty when --out is not given, which PictureReport::run takes as "write no PNGs".
    const QString outDir = args.value(QStringLiteral("out"));
    if (args.isSet(QStringLiteral("max"))) {
        bool ok = false;
        const int value = args.value(QStringLiteral("max")).toInt(&ok);
        // toInt clears ok for text that is not a whole number or does not fit an int, so "12px",
        // "0" and "-5" are all refused.
        if (!ok || value <= 0)
            return args.refuse(ProbeCommand::tr("--max needs a positive number"));
        maxPixel = value;
    }
    if (files.isEmpty())
        return args.refuse(ProbeCommand::tr("no FILE given"));
    // The codec's own reason when it gives one, else what can be told from outside.
    const auto codecReason = std::make_shared<QString>();
    // Both lambdas hold the same string through the shared pointer, even when std::function copies
    // them. The order matters: the decode is handed the string first, and the reason is asked for
    // only after that same file gave no picture.
    return PictureReport::run(
        "decode", files, outDir,
        [maxPixel, codecReason](const QString& path) { return ImageDecoder::decodeExplained(path, maxPixel, *codecReason); },
        [codecReason](const QString& file) { return codecReason->isEmpty() ? DecodeFailure::pictureReason(file) : *codecReason; });
}

// Built during static initialisation, which puts the command in the registry before main runs.
const ProbeCommand::Registration registration{
    {"decode", "decode FILE... [--max N] [--out DIR]",
     QT_TRANSLATE_NOOP("ProbeCommand", "Decodes each file as the viewer does (upright, sRGB, bounded): a line of width,\n"
                                       "height and time a file, or why it is damaged or failed."),
     declare, run}};

}
