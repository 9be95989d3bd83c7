// kestrel-probe meta FILE... [--json]: the metadata of each file as Kestrel reads it.
#include "JsonLine.h"
#include "ProbeArguments.h"
#include "ProbeCommand.h"

#include "metadata/ExifReader.h"

#include <QDir>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Any source other than SubjectArea is reported as makerNote, so a new enumerator needs a case of
// its own here.
const char* sourceName(FocusArea::Source source)
{
    return source == FocusArea::Source::SubjectArea ? "subjectArea" : "makerNote";
}

// The key is written even when there are no areas, which gives an empty array and not null.
void writeFocusPoints(JsonLine& out, const std::vector<FocusArea>& areas)
{
    out.key("focusPoints");
    out.beginArray();
    for (const FocusArea& area : areas) {
        // item() must come before open(): it writes the comma between elements, then open() resets
        // the flag so that the object's first key gets none. close() leaves the flag ready for the
        // next item's comma.
        out.item();
        out.open();
        out.field("x", area.centre.x());
        out.field("y", area.centre.y());
        // A point has an empty size, which may be stored as -1 × -1.
        out.field("width", std::max(0.0, area.size.width()));
        out.field("height", std::max(0.0, area.size.height()));
        out.field("inFocus", area.inFocus);
        out.field("source", QString::fromLatin1(sourceName(area.source)));
        out.close();
    }
    out.endArray();
}

// An optional that holds nothing is written as null and its key stays, so each file with metadata
// gives the same top-level keys in the same order.
void writeJson(JsonLine& out, const QString& file, const std::optional<ImageMetadata>& meta)
{
    out.open();
    out.field("file", file);
    // A file without metadata has a shape of its own, {"file":"a.jpg","metadata":null}; the
    // "metadata" key appears in this case only.
    if (!meta) {
        out.key("metadata");
        out.null();
        out.close();
        return;
    }
    out.field("pixelWidth", meta->pixelWidth);
    out.field("pixelHeight", meta->pixelHeight);
    out.field("aperture", meta->aperture);
    out.field("exposureTime", meta->exposureTime);
    out.field("shutter", meta->shutterString());
    out.field("iso", meta->iso);
    out.field("lensModel", meta->lensModel);
    out.field("captureDate", meta->captureDate);
    out.field("subjectArea", meta->subjectArea);
    writeFocusPoints(out, meta->focusAreas);
    out.field("orientation", meta->orientation);
    // The key is written ahead of the test because both branches must supply a value for it: an
    // object or null.
    out.key("fuji");
    if (const std::optional<FujiSettings>& f = meta->fuji) {
        out.open();
        out.field("filmSimulation", f->filmSimulation);
        out.field("dynamicRange", f->dynamicRange);
        out.field("whiteBalanceShift", f->whiteBalanceShift);
        out.field("highlightTone", f->highlightTone);
        out.field("shadowTone", f->shadowTone);
        out.field("grain", f->grain);
        out.field("colorChrome", f->colorChrome);
        out.field("colorChromeBlue", f->colorChromeBlue);
        out.close();
    } else {
        out.null();
    }
    out.close();
}

// An empty value prints nothing at all. Callers rely on this: they turn a missing optional into an
// empty string and need no test of their own.
void printLine(const char* label, const QString& value)
{
    if (!value.isEmpty())
        std::printf("  %-20s %s\n", label, qUtf8Printable(value));
}

// For number types that QString::number accepts; a missing value becomes the empty string that
// printLine skips.
template <typename T>
QString textOf(const std::optional<T>& value)
{
    return value ? QString::number(*value) : QString();
}

// Where the JSON form writes null for a missing value, this form leaves its line out.
void printText(const QString& file, const std::optional<ImageMetadata>& meta)
{
    std::printf("%s\n", qUtf8Printable(file));
    if (!meta) {
        std::printf("  no readable metadata\n");
        return;
    }
    // The size needs both numbers; with only one of them known, no size line is printed.
    if (meta->pixelWidth && meta->pixelHeight)
        printLine("size", QStringLiteral("%1 × %2").arg(*meta->pixelWidth).arg(*meta->pixelHeight));
    if (meta->aperture)
        printLine("aperture", QString::asprintf("ƒ/%.1f", *meta->aperture));
    printLine("shutter", meta->shutterString().value_or(QString()));
    if (meta->iso)
        printLine("iso", QStringLiteral("ISO %1").arg(*meta->iso));
    printLine("lens", meta->lensModel.value_or(QString()));
    // Z in the pattern is plain text, so the conversion to UTC is what makes it true.
    if (meta->captureDate)
        printLine("captured", meta->captureDate->toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
    if (meta->subjectArea)
        printLine("subject area", QStringLiteral("%1, %2").arg(meta->subjectArea->x()).arg(meta->subjectArea->y()));
    // Each arg() call fills the lowest marker left, so the four numbers take %1 to %4 in the order
    // given and the last call fills %5 and %6 together. Reordering the calls would move values to
    // the wrong places.
    for (const FocusArea& area : meta->focusAreas)
        printLine("focus point", QStringLiteral("%1, %2 size %3 × %4, %5, %6")
                                     .arg(area.centre.x())
                                     .arg(area.centre.y())
                                     .arg(std::max(0.0, area.size.width()))
                                     .arg(std::max(0.0, area.size.height()))
                                     .arg(area.inFocus ? QStringLiteral("in focus") : QStringLiteral("not in focus"),
                                          QString::fromLatin1(sourceName(area.source))));
    printLine("orientation", textOf(meta->orientation));
    if (const std::optional<FujiSettings>& f = meta->fuji) {
        printLine("film simulation", f->filmSimulation.value_or(QString()));
        printLine("dynamic range", f->dynamicRange.value_or(QString()));
        printLine("white balance shift", f->whiteBalanceShift.value_or(QString()));
        printLine("highlight tone", f->highlightTone.value_or(QString()));
        printLine("shadow tone", f->shadowTone.value_or(QString()));
        printLine("grain", f->grain.value_or(QString()));
        printLine("color chrome", f->colorChrome.value_or(QString()));
        printLine("color chrome blue", f->colorChromeBlue.value_or(QString()));
    }
}

void declare(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE"), ProbeCommand::tr("A photo or a clip."), QStringLiteral("FILE..."));
    parser.addOption({QStringLiteral("json"), ProbeCommand::tr("One JSON object a file.")});
}

// Reads and prints the files one by one, in the order given. A file with no readable metadata is
// reported in the output and does not change the status, which stays 0.
int run(const ProbeArguments& args)
{
    const bool asJson = args.isSet(QStringLiteral("json"));
    const QStringList files = args.positional();
    if (files.isEmpty())
        return args.refuse(ProbeCommand::tr("no FILE given"));
    const ExifReader reader;
    // Relative names are joined to this by plain text, without tidying: in /photos, "../a.jpg"
    // becomes "/photos/../a.jpg". Only the reader gets the joined path; the output keeps the name
    // as it was typed.
    const QString cwd = QDir::currentPath() + QLatin1Char('/');
    for (const QString& file : files) {
        const std::optional<ImageMetadata> meta = reader.metadata(QDir::isAbsolutePath(file) ? file : cwd + file);
        if (asJson) {
            // A new buffer for each file, so that each output line is a complete JSON object which
            // can be parsed alone.
            JsonLine line;
            writeJson(line, file, meta);
            std::printf("%s\n", line.text().c_str());
        }
        else
            printText(file, meta);
    }
    return 0;
}

// declare and run are local to this source file, which is why other commands can use the same
// names.
const ProbeCommand::Registration registration{
    {"meta", "meta FILE... [--json]",
     QT_TRANSLATE_NOOP("ProbeCommand", "Prints what Kestrel reads of each file: size, exposure, lens, capture time,\n"
                                       "focus point, orientation and Fujifilm film simulation settings."),
     declare, run}};

}
