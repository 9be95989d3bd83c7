// kestrel-probe sharpness FILE... [--json]: each photo's sharpness score and the area it was measured on.
#include "JsonLine.h"
#include "ProbeArguments.h"
#include "ProbeCommand.h"

#include "metadata/ExifReader.h"
#include "sharpness/SharpnessReading.h"

#include <QDir>
#include <cstdio>

namespace {

// Without a reading the object holds just the file and a null score; the area, picture and source
// keys are absent, so a consumer must test the score first.
void writeJson(JsonLine& out, const QString& file, const std::optional<SharpnessReading>& reading)
{
    out.open();
    out.field("file", file);
    if (!reading) {
        out.key("score");
        out.null();
        out.close();
        return;
    }
    out.field("score", reading->score);
    out.field("area", reading->area.kindName());
    const QRect& r = reading->area.rect;
    out.field("x", r.x());
    out.field("y", r.y());
    out.field("width", r.width());
    out.field("height", r.height());
    out.field("pictureWidth", reading->picture.width());
    out.field("pictureHeight", reading->picture.height());
    out.field("source", reading->sourceName());
    out.close();
}

// The file name comes last on both kinds of line, after columns that hold no free text from the
// command line.
void printText(const QString& file, const std::optional<SharpnessReading>& reading)
{
    if (!reading) {
        std::printf("%-12s  %s\n", "-", qUtf8Printable(file));
        return;
    }
    const QRect& r = reading->area.rect;
    // The score has six significant digits here, while the JSON form keeps the full double. The
    // area reads as size, then offset, then picture size: 600x400+2700+1800 of 6000x4000 is an
    // area 600 wide and 400 high whose left edge is at x 2700 and top edge at y 1800.
    std::printf("%-12.6g  %-11s %dx%d+%d+%d of %dx%d, %s  %s\n", reading->score,
                qUtf8Printable(reading->area.kindName()), r.width(), r.height(), r.x(), r.y(),
                reading->picture.width(), reading->picture.height(), qUtf8Printable(reading->sourceName()),
                qUtf8Printable(file));
}

void declare(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE"), ProbeCommand::tr("A photo."), QStringLiteral("FILE..."));
    parser.addOption({QStringLiteral("json"), ProbeCommand::tr("One JSON object a file.")});
}

// Each file is measured even after an earlier one failed; the status only tells whether at least
// one gave no reading.
int run(const ProbeArguments& args)
{
    const bool asJson = args.isSet(QStringLiteral("json"));
    const QStringList files = args.positional();
    if (files.isEmpty())
        return args.refuse(ProbeCommand::tr("no FILE given"));
    const ExifReader reader;
    const QString cwd = QDir::currentPath() + QLatin1Char('/');
    int status = 0;
    for (const QString& file : files) {
        // The absolute path is for reading alone; the output shows the name as given.
        const QString path = QDir::isAbsolutePath(file) ? file : cwd + file;
        // Missing metadata is not a failure here: an empty ImageMetadata takes its place and the
        // measurement is still tried.
        const ImageMetadata metadata = reader.metadata(path).value_or(ImageMetadata{});
        const std::optional<SharpnessReading> reading = SharpnessReading::of(path, metadata);
        // Once set to 1 the status is never put back, so a later success does not hide a failure.
        if (!reading)
            status = 1;
        if (asJson) {
            JsonLine line;
            writeJson(line, file, reading);
            std::printf("%s\n", line.text().c_str());
        } else {
            printText(file, reading);
        }
    }
    return status;
}

// The usage string serves twice: it is listed by the program's help and printed again by refuse(),
// so it must be kept in step with the options in declare.
const ProbeCommand::Registration registration{
    {"sharpness", "sharpness FILE... [--json]",
     QT_TRANSLATE_NOOP("ProbeCommand", "Prints each photo's sharpness score (the variance of its Laplacian after a light\n"
                                       "blur, over its mean luminance squared: higher is sharper), the area it was\n"
                                       "measured on (the focus area or point, else the middle tenth of the frame) in the\n"
                                       "pixels of the picture read, and what was read: a JPEG's rows and columns around\n"
                                       "the area, a RAW's large embedded preview, or the whole decoded picture. A file\n"
                                       "that gives no picture scores \"-\" and makes the status 1."),
     declare, run}};

}
