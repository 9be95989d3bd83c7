/*
 * Reads a .ts file in one forward pass, turning each message element into an entry. The reader
 * cannot go back, so every branch has to consume exactly the element it stands on before the loop
 * moves on.
 */
#include "TranslationCatalogue.h"

#include <QFile>
#include <QXmlStreamReader>

QList<CatalogueEntry> readCatalogue(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    QList<CatalogueEntry> entries;
    QString context;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == u"name") {
            // The name precedes its context's messages, so it holds for each message until the
            // next name.
            context = xml.readElementText();
        } else if (name == u"message") {
            CatalogueEntry entry;
            entry.context = context;
            entry.numerus = xml.attributes().value(QLatin1String("numerus")) == u"yes";
            // Ends at the closing tag of message, provided each child was read or skipped to its
            // own end.
            while (xml.readNextStartElement()) {
                if (xml.name() == u"source") {
                    entry.source = xml.readElementText();
                } else if (xml.name() == u"comment") {
                    entry.comment = xml.readElementText();
                } else if (xml.name() == u"translation") {
                    // Attributes belong to the current start element and must be taken before
                    // reading its text or children.
                    entry.type = xml.attributes().value(QLatin1String("type")).toString();
                    if (entry.numerus) {
                        // A plural message has one numerusform per form, appended in file order.
                        while (xml.readNextStartElement()) {
                            if (xml.name() == u"numerusform")
                                entry.translations.append(xml.readElementText());
                            else
                                xml.skipCurrentElement();
                        }
                    } else {
                        entry.translations.append(xml.readElementText());
                    }
                } else {
                    xml.skipCurrentElement();
                }
            }
            entries.append(entry);
        }
    }
    // A parse error also ends the loop above, so the entries read up to then are dropped rather
    // than returned as a partial catalogue.
    if (xml.hasError()) {
        if (error)
            *error = xml.errorString();
        return {};
    }
    return entries;
}
