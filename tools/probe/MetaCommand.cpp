// kestrel-probe meta FILE... [--json]: the metadata of each file as Kestrel reads it.
#include "ProbeCommand.h"

#include "ExifReader.h"

#include <QDir>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// JSON written straight into one buffer: the objects' keys must stay in a fixed order, which
// QJsonObject does not keep, and reading thousands of files should not spend its time in a
// document model.
class JsonLine {
public:
    JsonLine() { m_out.reserve(768); }

    void open() { m_out += '{'; m_first = true; }
    void close() { m_out += '}'; m_first = false; }
    void key(const char* name)
    {
        if (!m_first)
            m_out += ',';
        m_first = false;
        m_out += '"';
        m_out += name;
        m_out += "\":";
    }

    void value(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        m_out += '"';
        for (const char c : utf8) {
            switch (c) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                    m_out += escape;
                } else {
                    m_out += c;
                }
            }
        }
        m_out += '"';
    }
    void value(int n)
    {
        char text[16];
        m_out.append(text, std::to_chars(text, text + sizeof text, n).ptr - text);
    }
    // The shortest text that reads back as the same double (0.004, not 0.0040000000000000001).
    void value(double d)
    {
        if (!std::isfinite(d)) {
            null();
            return;
        }
        char text[32];
        m_out.append(text, std::to_chars(text, text + sizeof text, d).ptr - text);
    }
    void value(const QDateTime& date)
    {
        const QDateTime t = date.toUTC();
        char text[40];
        std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02dZ\"", t.date().year(), t.date().month(),
                      t.date().day(), t.time().hour(), t.time().minute(), t.time().second());
        m_out += text;
    }
    void value(QPointF p)
    {
        m_out += '[';
        value(p.x());
        m_out += ',';
        value(p.y());
        m_out += ']';
    }
    template <typename T>
    void value(const std::optional<T>& v)
    {
        if (v)
            value(*v);
        else
            null();
    }
    void null() { m_out += "null"; }

    template <typename T>
    void field(const char* name, const T& v)
    {
        key(name);
        value(v);
    }

    const std::string& text() const { return m_out; }

private:
    std::string m_out;
    bool m_first = true;
};

void writeJson(JsonLine& out, const QString& file, const std::optional<ImageMetadata>& meta)
{
    out.open();
    out.field("file", file);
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
    out.field("orientation", meta->orientation);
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

void printLine(const char* label, const QString& value)
{
    if (!value.isEmpty())
        std::printf("  %-20s %s\n", label, qUtf8Printable(value));
}

template <typename T>
QString textOf(const std::optional<T>& value)
{
    return value ? QString::number(*value) : QString();
}

void printText(const QString& file, const std::optional<ImageMetadata>& meta)
{
    std::printf("%s\n", qUtf8Printable(file));
    if (!meta) {
        std::printf("  no readable metadata\n");
        return;
    }
    if (meta->pixelWidth && meta->pixelHeight)
        printLine("size", QStringLiteral("%1 × %2").arg(*meta->pixelWidth).arg(*meta->pixelHeight));
    if (meta->aperture)
        printLine("aperture", QString::asprintf("ƒ/%.1f", *meta->aperture));
    printLine("shutter", meta->shutterString().value_or(QString()));
    if (meta->iso)
        printLine("iso", QStringLiteral("ISO %1").arg(*meta->iso));
    printLine("lens", meta->lensModel.value_or(QString()));
    if (meta->captureDate)
        printLine("captured", meta->captureDate->toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
    if (meta->subjectArea)
        printLine("subject area", QStringLiteral("%1, %2").arg(meta->subjectArea->x()).arg(meta->subjectArea->y()));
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

int run(const QStringList& args)
{
    bool asJson = false;
    QStringList files;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--json"))
            asJson = true;
        else
            files.append(arg);
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: kestrel-probe meta FILE... [--json]\n");
        return 2;
    }
    const ExifReader reader;
    const QString cwd = QDir::currentPath() + QLatin1Char('/');
    for (const QString& file : files) {
        const std::optional<ImageMetadata> meta = reader.metadata(QDir::isAbsolutePath(file) ? file : cwd + file);
        if (asJson) {
            JsonLine line;
            writeJson(line, file, meta);
            std::printf("%s\n", line.text().c_str());
        }
        else
            printText(file, meta);
    }
    return 0;
}

const ProbeCommand::Registration registration{{"meta", "meta FILE... [--json]", run}};

}
