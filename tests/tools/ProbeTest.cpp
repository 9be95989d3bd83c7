// kestrel-probe as a user runs it: exit codes, messages and output formats.
#include "QtPrinters.h"
#include "SampleCard.h"
#include "TempCard.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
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

// Inside a private mount namespace (unshare), so the tmpfs cards exist for the script alone.
TEST(Probe, VolumesListsMountedCardsAndFollowsThemWithWatch)
{
    const QString probeBinary = QStringLiteral(KESTREL_BINARY_DIR "/tools/kestrel-probe");
    const QString script = QStringLiteral(R"sh(
set -e
[ -d /run/media ] || { mkdir -p /run/media; made=1; }
cleanup() { umount -l /run/media 2>/dev/null || true; [ -z "$made" ] || rmdir /run/media; }
trap cleanup EXIT
mount -t tmpfs tmpfs /run/media || { echo "MOUNT-REFUSED"; exit 0; }
mkdir -p /run/media/u/EOS_DIGITAL /run/media/u/BACKUP
mount -t tmpfs tmpfs /run/media/u/EOS_DIGITAL
mkdir /run/media/u/EOS_DIGITAL/DCIM
mount -t tmpfs tmpfs /run/media/u/BACKUP
echo "== plain"; "$PROBE" volumes
echo "== json"; "$PROBE" volumes --json
echo "== watch"
"$PROBE" volumes --watch --json > watch.out &
pid=$!
for i in $(seq 100); do [ -s watch.out ] && break; sleep 0.05; done
umount /run/media/u/BACKUP
for i in $(seq 100); do [ "$(wc -l < watch.out)" -ge 3 ] && break; sleep 0.05; done
kill -INT $pid; wait $pid; echo "watch exit $?"
cat watch.out
)sh");
    QTemporaryDir work;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PROBE", probeBinary);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(work.path());
    process.start("unshare", {"--mount", "--propagation", "private", "sh", "-c", script});
    if (!process.waitForStarted())
        GTEST_SKIP() << "cannot run unshare(1): " << process.errorString().toStdString();
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    if (process.exitCode() != 0 && err.contains("unshare"))
        GTEST_SKIP() << "no private mount namespace here: " << err.toStdString();
    if (out.contains("MOUNT-REFUSED"))
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    ASSERT_EQ(process.exitCode(), 0) << out.toStdString() << err.toStdString();

    const QStringList sections = out.split("== ");
    ASSERT_EQ(sections.size(), 4) << out.toStdString();
    EXPECT_EQ(sections[1], "plain\n/run/media/u/EOS_DIGITAL  EOS_DIGITAL  EOS_DIGITAL  camera card\n"
                           "/run/media/u/BACKUP  BACKUP  BACKUP  no DCIM\n");
    EXPECT_EQ(sections[2], "json\n{\"mountPoint\":\"/run/media/u/EOS_DIGITAL\",\"volumeUUID\":\"EOS_DIGITAL\","
                           "\"name\":\"EOS_DIGITAL\",\"cameraCard\":true}\n"
                           "{\"mountPoint\":\"/run/media/u/BACKUP\",\"volumeUUID\":\"BACKUP\",\"name\":\"BACKUP\","
                           "\"cameraCard\":false}\n");
    // The first list, then a fresh one after the unmount (the unmount may also come as two reports).
    const QStringList watch = sections[3].split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(watch.size(), 5) << sections[3].toStdString();
    EXPECT_EQ(watch[0], "watch");
    EXPECT_EQ(watch[1], "watch exit 0");
    EXPECT_TRUE(watch[2].contains("EOS_DIGITAL") && watch[3].contains("BACKUP")) << sections[3].toStdString();
    EXPECT_TRUE(watch.last().contains("EOS_DIGITAL"));
    EXPECT_FALSE(watch.mid(4).join('\n').contains("BACKUP")) << sections[3].toStdString();
}
