// kestrel-probe poster FILE... [--out DIR]: each clip's poster frame as the pipeline makes it.
#include "PictureReport.h"
#include "ProbeArguments.h"
#include "ProbeCommand.h"

#include "decode/DecodeFailure.h"
#include "decode/ImageDecoder.h"
#include "modules/FfmpegModule.h"

#include <cstdio>
#include <optional>

namespace {

void declare(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE"), ProbeCommand::tr("A clip."), QStringLiteral("FILE..."));
    parser.addOption({QStringLiteral("out"), ProbeCommand::tr("Write each poster frame into DIR as a PNG."),
                      QStringLiteral("DIR")});
}

int run(const ProbeArguments& args)
{
    const QStringList files = args.positional();
    const QString outDir = args.value(QStringLiteral("out"));
    if (files.isEmpty())
        return args.refuse(ProbeCommand::tr("no FILE given"));
    // The second callback runs only for a clip that gave no frame, and works out the cause then,
    // since the decode itself passes back no reason.
    return PictureReport::run("poster", files, outDir, ImageDecoder::videoPosterFrame, [](const QString& file) {
        // The order goes from the general to the particular: a problem with the file itself comes
        // first, then FFmpeg failing to load. Only when both are ruled out is the clip's content
        // named as the cause.
        const QString problem = DecodeFailure::fileProblem(file);
        if (!problem.isEmpty())
            return problem;
        // Tested ahead of the last message, which would blame the clip when no decoder was there
        // to try it.
        if (!FfmpegModule::functions())
            return QStringLiteral("FFmpeg could not be loaded: %1").arg(FfmpegModule::loadError());
        return QStringLiteral("no video stream, or no frame of it decodes");
    });
}

// The text is only marked for translation here; ProbeCommand::execute translates it when it sets
// up the parser.
const ProbeCommand::Registration registration{
    {"poster", "poster FILE... [--out DIR]",
     QT_TRANSLATE_NOOP("ProbeCommand", "Makes each clip's poster frame as the filmstrip shows it: a line of width,\n"
                                       "height and time a clip, or why there is none."),
     declare, run}};

}
