// kestrel-probe poster FILE... [--out DIR]: each clip's poster frame as the pipeline makes it.
#include "ProbeCommand.h"

#include "ImageDecoder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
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
    if (!outDir.isEmpty() && !QDir().mkpath(outDir)) {
        std::fprintf(stderr, "kestrel-probe poster: cannot create %s\n", qUtf8Printable(outDir));
        return 1;
    }

    bool anyFailed = false;
    for (const QString& file : files) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QImage> image = ImageDecoder::videoPosterFrame(QFileInfo(file).absoluteFilePath());
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!image) {
            const char* reason = !QFileInfo(file).exists()   ? "no such file"
                                 : !QFileInfo(file).isFile() ? "not a regular file"
                                 : QFileInfo(file).size() == 0 ? "empty file"
                                                                : "no video stream, or no frame of it decodes";
            std::printf("%s: failed: %s\n", qUtf8Printable(file), reason);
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

const ProbeCommand::Registration registration{{"poster", "poster FILE... [--out DIR]", run}};

}
