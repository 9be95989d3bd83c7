// kestrel-probe as a user runs it: exit codes, messages and output formats.
#include "QtPrinters.h"
#include "RawFixtures.h"
#include "SampleCard.h"
#include "SampleEncoders.h"
#include "TempCard.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct ProbeRun {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

ProbeRun probe(const QStringList& args, const QString& dataHome = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!dataHome.isEmpty())
        environment.insert("XDG_DATA_HOME", dataHome);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KESTREL_BINARY_DIR "/tools/kestrel-probe"), args);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

}

TEST(Probe, ScanRefusesWhatIsNoCard)
{
    TempCard noDcim;
    TempCard empty;
    empty.mkdir("DCIM");
    struct Case {
        QString card;
        int exitCode;
        const char* message;
    };
    for (const Case& c : {Case{noDcim.path("missing"), 1, "does not exist"}, Case{noDcim.root(), 1, "no DCIM"},
                          Case{empty.root(), 0, "0 shots"}}) {
        SCOPED_TRACE(c.card.toStdString());
        const ProbeRun run = probe({"scan", c.card});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1);
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST(Probe, ScanJsonHasOneObjectPerShotWithItsFieldsInOrder)
{
    TempCard card;
    QString error;
    ASSERT_TRUE(SampleCard::write(card.root(), SampleCardOptions{12, 0.05, 3}, &error)) << error.toStdString();
    const ProbeRun run = probe({"scan", card.root(), "--json"});
    ASSERT_EQ(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    for (const QByteArray& line : lines) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        ASSERT_FALSE(object.isEmpty()) << line.toStdString();
        EXPECT_TRUE(line.startsWith("{\"id\":")) << line.toStdString();
        const qsizetype kind = line.indexOf("\"kind\":"), raw = line.indexOf("\"raw\":"),
                        preview = line.indexOf("\"preview\":"), video = line.indexOf("\"video\":"),
                        date = line.indexOf("\"captureDate\":");
        EXPECT_TRUE(kind < raw && raw < preview && preview < video && video < date) << line.toStdString();
        const QString d = object["captureDate"].toString();
        EXPECT_TRUE(object["captureDate"].isNull() || QDateTime::fromString(d, Qt::ISODate).isValid()) << line.toStdString();
    }
}

TEST(Probe, CullWithDeleteRemovesTheRejectedShotsFiles)
{
    TempCard card;
    QString error;
    ASSERT_TRUE(SampleCard::write(card.root(), SampleCardOptions{12, 0.05, 3}, &error)) << error.toStdString();
    // Shot 3 in presentation order, as scan lists it.
    const QList<QByteArray> shots = probe({"scan", card.root(), "--json"}).out.trimmed().split('\n');
    ASSERT_GE(shots.size(), 3);
    const QJsonObject third = QJsonDocument::fromJson(shots[2]).object();
    QStringList files;
    for (const char* field : {"raw", "preview", "video"})
        if (third[field].isString())
            files << third[field].toString();

    const ProbeRun run = probe({"cull", card.root(), "--uuid", "PROBE-TEST", "--reject", "3", "--delete"}, card.path("data"));
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("summary(deleted: " + QByteArray::number(files.size()) + ", failed: 0"))
        << run.out.toStdString();
    for (const QString& file : files)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    EXPECT_EQ(probe({"scan", card.root(), "--json"}).out.trimmed().split('\n').size(), shots.size() - 1);
    EXPECT_TRUE(QDir(card.path("data/Kestrel/sessions")).entryList(QDir::Files).isEmpty());
}

TEST(Probe, CullRefusesAShotNumberTheCardDoesNotHave)
{
    TempCard card;
    QString error;
    ASSERT_TRUE(SampleCard::write(card.root(), SampleCardOptions{4, 0.05, 3}, &error)) << error.toStdString();
    const QStringList before = QDir(card.path("DCIM/100_CAM")).entryList(QDir::Files);
    const ProbeRun run = probe({"cull", card.root(), "--reject", "99", "--delete"}, card.path("data"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("no shot 99")) << run.err.toStdString();
    EXPECT_EQ(QDir(card.path("DCIM/100_CAM")).entryList(QDir::Files), before);
}

TEST(Probe, DecodeSaysWhichPicturesAreDamagedAndWhyOthersFailed)
{
    TempCard card;
    QString error;
    const std::optional<QByteArray> jpeg = SampleEncoders::encodeJpeg(SampleEncoders::photo(160, 120, 1), SampleExif{}, &error);
    ASSERT_TRUE(jpeg) << error.toStdString();
    const QString whole = card.write("IMG_0001.JPG", *jpeg);
    const QString cut = card.write("IMG_0002.JPG", jpeg->left(jpeg->size() / 2));
    const QString phaseOne = card.write("CF000003.IIQ", RawFixtures::phaseOne(7900, 5900, 1'000'000, 60'000'000, 1682));

    const ProbeRun good = probe({"decode", whole});
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_FALSE(good.out.contains("damaged")) << good.out.toStdString();

    const ProbeRun bad = probe({"decode", whole, cut, phaseOne, "--max", "64"});
    EXPECT_EQ(bad.exitCode, 1);
    const QList<QByteArray> lines = bad.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << bad.out.toStdString();
    EXPECT_TRUE(lines[0].contains(": 64 x 48")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(": damaged: 64 x 48")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(": failed: LibRaw gave up")) << lines[2].toStdString();
}
