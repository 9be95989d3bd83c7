// kestrel-probe poster FILE... [--out DIR]: each clip's poster frame as the pipeline makes it.
#include "PictureReport.h"
#include "ProbeCommand.h"

#include "decode/DecodeFailure.h"
#include "decode/ImageDecoder.h"
#include "modules/FfmpegModule.h"

#include <cstdio>
#include <optional>

namespace {

int run(const QStringList& args)
{
    QStringList files;
    QString outDir;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--out")) {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "kestrel-probe poster: --out needs a value\n");
                return 2;
            }
            outDir = args[++i];
        } else {
            files << args[i];
        }
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: kestrel-probe poster FILE... [--out DIR]\n");
        return 2;
    }
    return PictureReport::run("poster", files, outDir, ImageDecoder::videoPosterFrame, [](const QString& file) {
        const QString problem = DecodeFailure::fileProblem(file);
        if (!problem.isEmpty())
            return problem;
        if (!FfmpegModule::functions())
            return QStringLiteral("FFmpeg could not be loaded: %1").arg(FfmpegModule::loadError());
        return QStringLiteral("no video stream, or no frame of it decodes");
    });
}

const ProbeCommand::Registration registration{{"poster", "poster FILE... [--out DIR]", run}};

}
