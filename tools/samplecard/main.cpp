// make-sample-card: writes a camera-like card of real media files for tests and benchmarks.
#include "SampleCard.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

// Gives main, a free function, a tr() with its own translation context; main reaches it through
// the alias Text and never creates an object.
class SampleCardCommand {
    Q_DECLARE_TR_FUNCTIONS(SampleCardCommand)

public:
    // The problem and the usage on standard error; the exit status of a bad command line.
    static int refuse(const QString& problem)
    {
        std::fprintf(stderr, "make-sample-card: %s\nusage: make-sample-card DIR [--shots N] [--megapixels M] [--seed S] "
                              "[--raw-only | --jpeg-only | --heif-only] [--preview PX] [--distinct] [--large N] [--burst N]\n"
                              "       [--bursts-of N]\n",
                     qUtf8Printable(problem));
        // Status 2 means the command line was refused; a card that could not be written ends with
        // 1, help and success with 0.
        return 2;
    }
};

}

int main(int argc, char** argv)
{
    // Must exist before app.arguments() is read below.
    QCoreApplication app(argc, argv);
    using Text = SampleCardCommand;
    QCommandLineParser parser;
    parser.setApplicationDescription(Text::tr("Writes a camera card of real JPEG, HEIF, TIFF, DNG, MP4 and MOV files into\n"
                                              "DIR, with the awkward cases real cards have. DIR must not hold a DCIM\n"
                                              "folder yet."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, Text::tr("Show this help."));
    const QCommandLineOption shots(QStringLiteral("shots"), Text::tr("Write N shots (default 24)."), QStringLiteral("N"));
    const QCommandLineOption megapixels(QStringLiteral("megapixels"), Text::tr("Stills of M megapixels (default 0.3)."),
                                        QStringLiteral("M"));
    const QCommandLineOption seed(QStringLiteral("seed"), Text::tr("Seed of the pictures' content (default 1)."),
                                  QStringLiteral("S"));
    const QCommandLineOption rawOnly(QStringLiteral("raw-only"), Text::tr("Every shot a RAW-only DNG."));
    const QCommandLineOption preview(QStringLiteral("preview"),
                                     Text::tr("Longer side of RAW-only DNGs' JPEG preview (default full size, 0 none)."),
                                     QStringLiteral("PX"));
    const QCommandLineOption jpegOnly(QStringLiteral("jpeg-only"), Text::tr("Every shot one JPEG."));
    const QCommandLineOption heifOnly(QStringLiteral("heif-only"), Text::tr("Every shot one HEIF."));
    const QCommandLineOption distinct(QStringLiteral("distinct"),
                                      Text::tr("Every shot its own picture (slow for large pictures)."));
    const QCommandLineOption large(QStringLiteral("large"),
                                   Text::tr("Only the first N shots at M megapixels, the rest 128x80: the cheapest\n"
                                            "card of many shots whose first pictures still cost a real decode."),
                                   QStringLiteral("N"));
    const QCommandLineOption burst(QStringLiteral("burst"),
                                   Text::tr("After the shots, a burst of N JPEG frames 200 ms apart, the second the sharpest (2 to 9)."),
                                   QStringLiteral("N"));
    const QCommandLineOption burstsOf(QStringLiteral("bursts-of"),
                                      Text::tr("The shots themselves in bursts of N frames 200 ms apart (2 to 9), the pictures\n"
                                               "those of the same card without bursts."),
                                      QStringLiteral("N"));
    parser.addOptions({help, shots, megapixels, seed, rawOnly, jpegOnly, heifOnly, preview, distinct, large, burst, burstsOf});
    parser.addPositionalArgument(QStringLiteral("DIR"), Text::tr("The folder to write the card into."));
    // parse() only reports a bad command line, where process() would print and exit by itself;
    // that keeps the message and status with refuse().
    if (!parser.parse(app.arguments()))
        return Text::refuse(parser.errorText());
    // Comes before the checks of numbers and DIR, so --help --shots x still prints the help; an
    // unknown option has already been refused.
    if (parser.isSet(help)) {
        // The parser names the program as it was started.
        QString text = parser.helpText();
        const QString program = app.arguments().constFirst();
        // Replaces the first occurrence only; if the name is not found, indexOf gives -1 and the
        // text stays as it is.
        if (const qsizetype at = text.indexOf(program); at >= 0)
            text.replace(at, program.size(), QStringLiteral("make-sample-card"));
        std::fputs(qUtf8Printable(text), stdout);
        return 0;
    }

    SampleCardOptions options;
    options.rawOnly = parser.isSet(rawOnly);
    options.jpegOnly = parser.isSet(jpegOnly);
    options.heifOnly = parser.isSet(heifOnly);
    options.distinct = parser.isSet(distinct);
    // Each number as its option spells it; a value that is not one is refused by name.
    const auto number = [&](const QCommandLineOption& option, auto convert) {
        bool ok = true;
        if (parser.isSet(option))
            convert(parser.value(option), &ok);
        // With --shots 12x this gives "--shots: not a number: 12x". Both values go into one arg()
        // call, so a %1 typed by the user is not substituted again.
        return ok ? QString() : Text::tr("--%1: not a number: %2").arg(option.names().first(), parser.value(option));
    };
    // The list is built before the loop starts, so all the conversions have run by the first
    // check. With several bad values the first in this order is reported: --burst x --shots y
    // names --shots.
    for (const QString& problem :
         {number(shots, [&](const QString& v, bool* ok) { options.shots = v.toInt(ok); }),
          number(megapixels, [&](const QString& v, bool* ok) { options.megapixels = v.toDouble(ok); }),
          number(seed, [&](const QString& v, bool* ok) { options.seed = v.toUInt(ok); }),
          number(preview, [&](const QString& v, bool* ok) { options.previewLongSide = v.toInt(ok); }),
          number(large, [&](const QString& v, bool* ok) { options.largeShots = v.toInt(ok); }),
          number(burst, [&](const QString& v, bool* ok) { options.burst = v.toInt(ok); }),
          number(burstsOf, [&](const QString& v, bool* ok) { options.burstsOf = v.toInt(ok); })}) {
        if (!problem.isEmpty())
            return Text::refuse(problem);
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return Text::refuse(Text::tr("no DIR given"));
    // An unquoted path with a space arrives as two arguments and stops here, before anything is
    // written.
    if (positional.size() > 1)
        return Text::refuse(Text::tr("only one DIR, please"));
    const QString dir = positional.first();
    // Needs the converted numbers, and runs before write() so that bad options end with the usage
    // and status 2.
    const QString invalid = SampleCard::validate(options);
    if (!invalid.isEmpty())
        return Text::refuse(invalid);

    QElapsedTimer timer;
    timer.start();
    QString error;
    QList<SampleFile> files;
    // The options were accepted by now, so a failure prints its error without the usage.
    if (!SampleCard::write(dir, options, &error, &files)) {
        std::fprintf(stderr, "make-sample-card: %s\n", qUtf8Printable(error));
        return 1;
    }
    // Sizes are read back from disk, with each file.path taken relative to dir; 64 bits keep the
    // sum right past 2 GB.
    qint64 bytes = 0;
    for (const SampleFile& file : files)
        bytes += QFileInfo(dir + QLatin1Char('/') + file.path).size();
    // The burst comes on top of the shots, so 24 shots with --burst 5 report 29, while --bursts-of
    // adds none. MB are decimal: 2,500,000 bytes print as 2.5. The time includes the size loop
    // above.
    std::fprintf(stderr, "make-sample-card: %d shots, %lld files, %.1f MB in %s in %.2f s\n", options.shots + options.burst,
                 qlonglong(files.size()), double(bytes) / 1e6, qUtf8Printable(dir), double(timer.elapsed()) / 1000.0);
    return 0;
}
