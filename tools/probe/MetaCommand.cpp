// kestrel-probe meta FILE... [--json]: the metadata of each file as Kestrel reads it.
#include "ProbeCommand.h"

#include "ExifReader.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

namespace {

// One JSON value as text, with Qt's escaping and number formatting. The objects are written by hand
// because their keys must stay in a fixed order, which QJsonObject does not keep.
QByteArray json(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

template <typename T>
QByteArray json(const std::optional<T>& value)
{
    return value ? json(QJsonValue(*value)) : QByteArrayLiteral("null");
}

QByteArray json(const std::optional<QDateTime>& date)
{
    return date ? json(QJsonValue(date->toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))))
                : QByteArrayLiteral("null");
}

class JsonObject {
public:
    JsonObject& add(const char* key, const QByteArray& valueText)
    {
        m_text += m_text.isEmpty() ? "{" : ",";
        m_text += json(QJsonValue(QLatin1String(key))) + ':' + valueText;
        return *this;
    }
    QByteArray text() const { return m_text.isEmpty() ? QByteArrayLiteral("{}") : m_text + '}'; }

private:
    QByteArray m_text;
};

QByteArray fujiJson(const std::optional<FujiSettings>& fuji)
{
    if (!fuji)
        return QByteArrayLiteral("null");
    return JsonObject()
        .add("filmSimulation", json(fuji->filmSimulation))
        .add("dynamicRange", json(fuji->dynamicRange))
        .add("whiteBalanceShift", json(fuji->whiteBalanceShift))
        .add("highlightTone", json(fuji->highlightTone))
        .add("shadowTone", json(fuji->shadowTone))
        .add("grain", json(fuji->grain))
        .add("colorChrome", json(fuji->colorChrome))
        .add("colorChromeBlue", json(fuji->colorChromeBlue))
        .text();
}

QByteArray metadataJson(const QString& file, const std::optional<ImageMetadata>& meta)
{
    JsonObject object;
    object.add("file", json(QJsonValue(file)));
    if (!meta)
        return object.add("metadata", "null").text();
    const QByteArray subjectArea =
        meta->subjectArea ? '[' + json(QJsonValue(meta->subjectArea->x())) + ',' + json(QJsonValue(meta->subjectArea->y())) + ']'
                          : QByteArrayLiteral("null");
    return object.add("pixelWidth", json(meta->pixelWidth))
        .add("pixelHeight", json(meta->pixelHeight))
        .add("aperture", json(meta->aperture))
        .add("exposureTime", json(meta->exposureTime))
        .add("shutter", json(meta->shutterString()))
        .add("iso", json(meta->iso))
        .add("lensModel", json(meta->lensModel))
        .add("captureDate", json(meta->captureDate))
        .add("subjectArea", subjectArea)
        .add("orientation", json(meta->orientation))
        .add("fuji", fujiJson(meta->fuji))
        .text();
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
    for (const QString& file : files) {
        const std::optional<ImageMetadata> meta = reader.metadata(QFileInfo(file).absoluteFilePath());
        if (asJson)
            std::printf("%s\n", metadataJson(file, meta).constData());
        else
            printText(file, meta);
    }
    return 0;
}

const ProbeCommand::Registration registration{{"meta", "meta FILE... [--json]", run}};

}
