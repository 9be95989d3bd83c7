// kestrel-probe as a user runs it: exit codes, messages and output formats.
#include "QtPrinters.h"
#include "SampleCard.h"
#include "TempCard.h"

#include "session/SessionStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

const QString kProbe = QStringLiteral(KESTREL_BINARY_DIR "/tools/kestrel-probe");

ProbeRun run(const QString& program, const QStringList& args, const QString& dataHome)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!dataHome.isEmpty())
        environment.insert("XDG_DATA_HOME", dataHome);
    process.setProcessEnvironment(environment);
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

ProbeRun probe(const QStringList& args, const QString& dataHome = {})
{
    return run(kProbe, args, dataHome);
}

// A sample card of a few shots in a folder of its own.
void writeCard(const TempCard& card)
{
    QString error;
    ASSERT_TRUE(SampleCard::write(card.root(), SampleCardOptions{4, 0.05, 3}, &error)) << error.toStdString();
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

// A save that cannot reach the disk is not reported as saved: the probe says why and exits 1.
TEST(Probe, CullThatCannotBeSavedSaysWhy)
{
    TempCard card;
    ASSERT_NO_FATAL_FAILURE(writeCard(card));
    struct Case {
        const char* name;
        std::function<QString(const QString& sessions)> spoil; // answers a text the reason names
    };
    const std::vector<Case> cases{
        {"folder in the file's place",
         [](const QString& sessions) {
             const QString file = SessionStore::create(sessions)->fileURL("PROBE-TEST");
             QDir().mkpath(file);
             return file;
         }},
        {"file in the sessions folder's place",
         [](const QString& sessions) {
             QDir().mkpath(QFileInfo(sessions).path());
             QFile placeholder(sessions);
             EXPECT_TRUE(placeholder.open(QIODevice::WriteOnly));
             return sessions;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        const QString named = c.spoil(data.path() + "/Kestrel/sessions");
        const ProbeRun r = probe({"cull", card.root(), "--uuid", "PROBE-TEST", "--reject", "1"}, data.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(r.out.contains("cull saved")) << r.out.toStdString();
        EXPECT_TRUE(r.err.startsWith("kestrel-probe cull: the cull was not saved: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(named.toUtf8())) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("Success")) << r.err.toStdString();
    }
}

// Without --uuid a card is known by its canonical path, so two cards of the same name keep two culls.
TEST(Probe, CullKeysTheCardByItsCanonicalPath)
{
    TempCard parent;
    QTemporaryDir data;
    QStringList files;
    for (const char* copy : {"one/CARD", "two/CARD"}) {
        const QString root = parent.mkdir(copy);
        QString error;
        ASSERT_TRUE(SampleCard::write(root, SampleCardOptions{4, 0.05, 3}, &error)) << error.toStdString();
        // Reached through a path that is not canonical.
        const ProbeRun r = probe({"cull", root + "/../CARD/.", "--reject", "1"}, data.path());
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString canonical = QFileInfo(root).canonicalFilePath();
        EXPECT_TRUE(r.out.contains("cull saved for card " + canonical.toUtf8())) << r.out.toStdString();
        files << SessionStore::create(data.path() + "/Kestrel/sessions")->fileURL(canonical);
    }
    for (const QString& file : files)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_EQ(QDir(data.path() + "/Kestrel/sessions").entryList(QDir::Files).size(), 2);
}

// Files that could not be deleted are listed with their reasons. The card is made read-only by a
// bind mount in a private mount namespace, which needs the privilege to make one.
TEST(Probe, CullDeleteListsEachFailureWithItsReason)
{
    if (run("unshare", {"-m", "true"}, {}).exitCode != 0)
        GTEST_SKIP() << "cannot make a private mount namespace (unshare -m) here";
    TempCard card;
    ASSERT_NO_FATAL_FAILURE(writeCard(card));
    QTemporaryDir data;
    const QJsonObject first = QJsonDocument::fromJson(probe({"scan", card.root(), "--json"}).out.split('\n')[0]).object();
    QStringList files;
    for (const char* field : {"raw", "preview", "video"})
        if (first[field].isString())
            files << first[field].toString();
    ASSERT_FALSE(files.isEmpty());

    const QString script = QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                                          "exec \"$2\" cull \"$1\" --uuid PROBE-TEST --reject 1 --delete");
    const ProbeRun r = run("unshare", {"-m", "sh", "-c", script, "sh", card.root(), kProbe}, data.path());
    if (r.err.contains("mount:"))
        GTEST_SKIP() << "cannot bind-mount here: " << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("failed: " + QByteArray::number(files.size()))) << r.out.toStdString();
    for (const QString& file : files) {
        EXPECT_TRUE(r.out.contains("  not deleted " + file.toUtf8() + ": Read-only file system")) << r.out.toStdString();
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    }
    EXPECT_EQ(r.out.count("  not deleted "), files.size());
    // What could not be deleted stays rejected for next time.
    const auto saved = SessionStore::create(data.path() + "/Kestrel/sessions")->load("PROBE-TEST");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->rejectedIDs, QSet<QString>{first["id"].toString()});
}
