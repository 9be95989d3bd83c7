#include "QtPrinters.h"
#include "TranslationCatalogue.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

const QString committedCatalogue = QStringLiteral(KESTREL_SOURCE_DIR "/translations/kestrel_de.ts");
const QString compiledCatalogue = QStringLiteral(KESTREL_TRANSLATION_OUTPUT_DIR "/kestrel_de.qm");

QString where(const CatalogueEntry& entry) { return entry.context + " / \"" + entry.source + '"'; }

// The numbered places of a pattern (%1 … %99, %n and their %L forms), each as often as it occurs.
QStringList places(const QString& text)
{
    static const QRegularExpression place(QStringLiteral("%L?(\\d{1,2}|n)"));
    QStringList found;
    for (const QRegularExpressionMatch& match : place.globalMatch(text))
        found.append(match.captured(1));
    found.sort();
    return found;
}

QList<CatalogueEntry> committed()
{
    QString error;
    const QList<CatalogueEntry> entries = readCatalogue(committedCatalogue, &error);
    EXPECT_FALSE(entries.isEmpty()) << committedCatalogue.toStdString() << ": " << error.toStdString();
    return entries;
}

TEST(GermanCatalogueTest, EveryEntryIsFinishedAndKeepsItsPlaces)
{
    for (const CatalogueEntry& entry : committed()) {
        SCOPED_TRACE(where(entry).toStdString());
        EXPECT_EQ(entry.type, "");
        // German has two plural forms, as English.
        ASSERT_EQ(entry.translations.size(), entry.numerus ? 2 : 1);
        for (const QString& translation : entry.translations) {
            EXPECT_FALSE(translation.trimmed().isEmpty());
            EXPECT_EQ(places(translation), places(entry.source)) << translation.toStdString();
        }
    }
}

// The .qm the build made answers every entry of the .ts with its translation: it is built from the
// committed file, and the lookup by context and source finds each.
TEST(GermanCatalogueTest, TheCompiledCatalogueAnswersEveryEntry)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(compiledCatalogue)) << compiledCatalogue.toStdString();
    for (const CatalogueEntry& entry : committed()) {
        SCOPED_TRACE(where(entry).toStdString());
        const QByteArray context = entry.context.toUtf8();
        const QByteArray source = entry.source.toUtf8();
        const QByteArray comment = entry.comment.toUtf8();
        const char* disambiguation = entry.comment.isEmpty() ? nullptr : comment.constData();
        if (entry.numerus) {
            ASSERT_EQ(entry.translations.size(), 2);
            EXPECT_EQ(translator.translate(context, source, disambiguation, 1), entry.translations[0]);
            EXPECT_EQ(translator.translate(context, source, disambiguation, 2), entry.translations[1]);
        } else {
            EXPECT_EQ(translator.translate(context, source, disambiguation), entry.translations.value(0));
        }
    }
}

// lupdate over the code finds every text the program shows; each must be in the catalogue, translated,
// and the catalogue holds no text the code no longer has.
TEST(GermanCatalogueTest, EveryTextInTheCodeIsTranslatedAndNoOtherIs)
{
    const QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString found = scratch.filePath(QStringLiteral("found.ts"));
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(KESTREL_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral(KESTREL_SOURCE_DIR "/app"), QStringLiteral(KESTREL_SOURCE_DIR "/core"),
                   QStringLiteral("-ts"), found});
    ASSERT_TRUE(lupdate.waitForFinished(300'000));
    const QString output = QString::fromLocal8Bit(lupdate.readAll());
    ASSERT_EQ(lupdate.exitCode(), 0) << output.toStdString();
    // lupdate warns of a tr() it cannot read, such as one given a variable: that text is lost to it.
    EXPECT_FALSE(output.contains(QLatin1String("warning"), Qt::CaseInsensitive)) << output.toStdString();

    const QList<CatalogueEntry> inCode = readCatalogue(found);
    ASSERT_FALSE(inCode.isEmpty());
    QHash<QString, CatalogueEntry> catalogue;
    for (const CatalogueEntry& entry : committed())
        catalogue.insert(where(entry) + entry.comment, entry);

    QSet<QString> seen;
    for (const CatalogueEntry& entry : inCode) {
        const QString key = where(entry) + entry.comment;
        seen.insert(key);
        const auto it = catalogue.constFind(key);
        if (it == catalogue.constEnd()) {
            ADD_FAILURE() << "not in kestrel_de.ts: " << where(entry).toStdString();
            continue;
        }
        EXPECT_EQ(it->numerus, entry.numerus) << where(entry).toStdString();
        EXPECT_EQ(it->type, "") << where(entry).toStdString();
    }
    for (auto it = catalogue.constBegin(); it != catalogue.constEnd(); ++it)
        EXPECT_TRUE(seen.contains(it.key())) << "in kestrel_de.ts but no longer in the code: "
                                             << where(it.value()).toStdString();
}

}
