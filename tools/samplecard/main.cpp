// make-sample-card: writes a camera-like card of real media files for tests and benchmarks.
#include "SampleCard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

int usage(const QString& problem = {})
{
    if (!problem.isEmpty())
        std::fprintf(stderr, "make-sample-card: %s\n", qUtf8Printable(problem));
    std::fprintf(stderr, "usage: make-sample-card DIR [--shots N] [--megapixels M] [--seed S] [--raw-only] [--preview PX]\n"
                         "  --raw-only    every shot a RAW-only DNG\n"
                         "  --preview PX  longer side of RAW-only DNGs' JPEG preview (default full size, 0 none)\n");
    return 2;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString dir;
    SampleCardOptions options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return usage();
        if (arg == QLatin1String("--raw-only")) {
            options.rawOnly = true;
            continue;
        }
        if (arg.startsWith(QLatin1String("--"))) {
            if (i + 1 >= args.size())
                return usage(QStringLiteral("%1 needs a value").arg(arg));
            const QString value = args[++i];
            bool ok = false;
            if (arg == QLatin1String("--shots"))
                options.shots = value.toInt(&ok);
            else if (arg == QLatin1String("--megapixels"))
                options.megapixels = value.toDouble(&ok);
            else if (arg == QLatin1String("--seed"))
                options.seed = value.toUInt(&ok);
            else if (arg == QLatin1String("--preview"))
                options.previewLongSide = value.toInt(&ok);
            else
                return usage(QStringLiteral("unknown option %1").arg(arg));
            if (!ok)
                return usage(QStringLiteral("%1: not a number: %2").arg(arg, value));
        } else if (dir.isEmpty()) {
            dir = arg;
        } else {
            return usage(QStringLiteral("only one DIR, please"));
        }
    }
    if (dir.isEmpty())
        return usage();
    const QString invalid = SampleCard::validate(options);
    if (!invalid.isEmpty())
        return usage(invalid);

    QElapsedTimer timer;
    timer.start();
    QString error;
    QList<SampleFile> files;
    if (!SampleCard::write(dir, options, &error, &files)) {
        std::fprintf(stderr, "make-sample-card: %s\n", qUtf8Printable(error));
        return 1;
    }
    qint64 bytes = 0;
    for (const SampleFile& file : files)
        bytes += QFileInfo(dir + QLatin1Char('/') + file.path).size();
    std::fprintf(stderr, "make-sample-card: %d shots, %lld files, %.1f MB in %s in %.2f s\n", options.shots,
                 qlonglong(files.size()), double(bytes) / 1e6, qUtf8Printable(dir), double(timer.elapsed()) / 1000.0);
    return 0;
}
