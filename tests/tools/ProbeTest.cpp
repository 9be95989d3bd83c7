// kestrel-probe as a user runs it: exit codes, messages and output formats.
#include "QtPrinters.h"
#include "RawFixtures.h"
#include "SampleCard.h"
#include "SampleEncoders.h"
#include "TempCard.h"

#include "session/SessionStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ProbeRun {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// KESTREL_BINARY_DIR is a string literal supplied by the build and joined to the rest at compile
// time, so the tests run the probe of this build tree and not an installed one.
const QString probePath = QStringLiteral(KESTREL_BINARY_DIR "/tools/kestrel-probe");

// Takes any program, because some tests wrap the probe in unshare or run a copy of it. A program
// that does not start or outlasts 60 seconds records a non-fatal failure and the function still
// returns, so callers check the exit code themselves. The environment given replaces the inherited
// one completely.
ProbeRun run(const QString& program, const QStringList& args, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// An empty dataHome leaves the variable as the test process has it. A given one moves the probe's
// saved culls to Kestrel/sessions below it, which is where the tests look for them.
QProcessEnvironment withDataHome(const QString& dataHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!dataHome.isEmpty())
        environment.insert("XDG_DATA_HOME", dataHome);
    return environment;
}

// The tests that cull pass a temporary dataHome, so their sessions stay out of the user's own data
// folder.
ProbeRun probe(const QStringList& args, const QString& dataHome = {})
{
    return run(probePath, args, withDataHome(dataHome));
}

// The shared objects a run of the probe loaded, as the dynamic linker reports them (LD_DEBUG=files).
QStringList loadedObjects(const QStringList& args, ProbeRun* result)
{
    // The linker's reports get a folder of their own, so each file found in it afterwards belongs
    // to this run.
    QTemporaryDir log;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_DEBUG", "files");
    environment.insert("LD_DEBUG_OUTPUT", log.filePath("ld")); // one file per process: ld.<pid>
    *result = run(probePath, args, environment);
    QStringList objects;
    static const QRegularExpression loaded(QStringLiteral("file=(\\S+)"));
    for (const QString& name : QDir(log.path()).entryList(QDir::Files)) {
        QFile file(log.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // An object can be reported several times, with or without its folder. Keeping the file
        // name alone turns /usr/lib/libz.so.1 into libz.so.1, so that the duplicates can be
        // removed below.
        for (const QRegularExpressionMatch& match : loaded.globalMatch(QString::fromLocal8Bit(file.readAll())))
            objects << QFileInfo(match.captured(1)).fileName();
    }
    objects.removeDuplicates();
    return objects;
}

QStringList videoLibraries(const QStringList& objects)
{
    // Anchored at the start of the name: "libsw" covers libswscale and its relatives, and the two
    // kestrel- names are the probe's own modules for these libraries.
    static const QRegularExpression video(QStringLiteral("^(libav|libsw|libmpv|kestrel-ffmpeg|kestrel-mpv)"));
    return objects.filter(video);
}

// A sample card of a few shots in a folder of its own.
void writeCard(const TempCard& card)
{
    QString error;
    // A failed ASSERT leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(SampleCard::write(card.root(), SampleCardOptions{4, 0.05, 3}, &error)) << error.toStdString();
}

}

// Asked for help either way, the probe names itself in its usage line and answers on stdout.
TEST(Probe, HelpNamesTheProgram)
{
    for (const char* ask : {"help", "--help"}) {
        SCOPED_TRACE(ask);
        const ProbeRun run = probe({ask});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.startsWith("usage: kestrel-probe COMMAND [ARGS...]\n")) << run.out.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
}

// A missing folder and one without DCIM are errors with status 1, while an empty DCIM is a card
// with no shots and status 0. The explanation is one line on standard error each time, which keeps
// standard output empty for whoever reads the list from there.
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
        // The order is checked in the raw text, because a parsed QJsonObject sorts its keys and
        // would hide it. indexOf answers -1 for an absent key, so a line without a date breaks the
        // chain as well.
        const qsizetype kind = line.indexOf("\"kind\":"), raw = line.indexOf("\"raw\":"),
                        preview = line.indexOf("\"preview\":"), video = line.indexOf("\"video\":"),
                        date = line.indexOf("\"captureDate\":");
        EXPECT_TRUE(kind < raw && raw < preview && preview < video && video < date) << line.toStdString();
        const QString d = object["captureDate"].toString();
        // Null stands for a shot without a date. A missing key would be undefined, which isNull()
        // does not accept.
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
    // Stops here on a short list, since shots[2] below would be out of range. Shot numbers count
    // from 1, so --reject 3 means index 2.
    ASSERT_GE(shots.size(), 3);
    const QJsonObject third = QJsonDocument::fromJson(shots[2]).object();
    QStringList files;
    // A field that is null or absent is no string and adds nothing, so the expected count follows
    // from the card itself: a shot with a raw and a preview file has to give "deleted: 2".
    for (const char* field : {"raw", "preview", "video"})
        if (third[field].isString())
            files << third[field].toString();

    const ProbeRun run = probe({"cull", card.root(), "--uuid", "PROBE-TEST", "--reject", "3", "--delete"}, card.path("data"));
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("summary(deleted: " + QByteArray::number(files.size()) + ", failed: 0"))
        << run.out.toStdString();
    for (const QString& file : files)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    // Exactly one line fewer: the shot is gone as a whole and no other went with it.
    EXPECT_EQ(probe({"scan", card.root(), "--json"}).out.trimmed().split('\n').size(), shots.size() - 1);
    // With every rejected file deleted there is nothing left to remember, so no session file may
    // stay behind. Compare CullDeleteListsEachFailureWithItsReason, where the rejection is kept.
    EXPECT_TRUE(QDir(card.path("data/Kestrel/sessions")).entryList(QDir::Files).isEmpty());
}

TEST(Probe, CullRefusesAShotNumberTheCardDoesNotHave)
{
    TempCard card;
    QString error;
    ASSERT_TRUE(SampleCard::write(card.root(), SampleCardOptions{4, 0.05, 3}, &error)) << error.toStdString();
    // Listed before the run, because the command also says --delete: a refusal has to come before
    // any file is touched.
    const QStringList before = QDir(card.path("DCIM/100_CAM")).entryList(QDir::Files);
    const ProbeRun run = probe({"cull", card.root(), "--reject", "99", "--delete"}, card.path("data"));
    // Status 1, not 2: the command line is well formed, and only the card shows that there is no
    // shot 99. "--reject none" is refused with 2 in RefusesABadCommandLineWithTheUsage.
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
             // fileURL names the file this card's session would be saved in. A folder of that name
             // blocks the write although the sessions folder itself is fine.
             const QString file = SessionStore::create(sessions)->fileURL("PROBE-TEST");
             QDir().mkpath(file);
             return file;
         }},
        {"file in the sessions folder's place",
         [](const QString& sessions) {
             // Only the parent folder is made. An ordinary file then takes the name of the
             // sessions folder, so that folder cannot be created.
             QDir().mkpath(QFileInfo(sessions).path());
             QFile placeholder(sessions);
             EXPECT_TRUE(placeholder.open(QIODevice::WriteOnly));
             return sessions;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh data folder for each case keeps one obstacle out of the next. The card can be
        // shared, because without --delete the cull removes none of its files.
        QTemporaryDir data;
        const QString named = c.spoil(data.path() + "/Kestrel/sessions");
        const ProbeRun r = probe({"cull", card.root(), "--uuid", "PROBE-TEST", "--reject", "1"}, data.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(r.out.contains("cull saved")) << r.out.toStdString();
        EXPECT_TRUE(r.err.startsWith("kestrel-probe cull: the cull was not saved: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(named.toUtf8())) << r.err.toStdString();
        // "Success" is the system's text for error number 0; seeing it would mean the real reason
        // was lost before the message was put together.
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
        // Both cards end in the same folder name, so a key made from the name alone would let the
        // second cull replace the first.
        const QString root = parent.mkdir(copy);
        QString error;
        ASSERT_TRUE(SampleCard::write(root, SampleCardOptions{4, 0.05, 3}, &error)) << error.toStdString();
        // Reached through a path that is not canonical.
        const ProbeRun r = probe({"cull", root + "/../CARD/.", "--reject", "1"}, data.path());
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The path given to the probe leads back to the same folder: "one/CARD/../CARD/." is
        // "one/CARD". Taking the canonical form here also resolves symbolic links, so the
        // comparison holds when the temporary folder lies behind one.
        const QString canonical = QFileInfo(root).canonicalFilePath();
        EXPECT_TRUE(r.out.contains("cull saved for card " + canonical.toUtf8())) << r.out.toStdString();
        files << SessionStore::create(data.path() + "/Kestrel/sessions")->fileURL(canonical);
    }
    // Checked after both runs, so that a second cull which removed or renamed the first one's file
    // would be noticed.
    for (const QString& file : files)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_EQ(QDir(data.path() + "/Kestrel/sessions").entryList(QDir::Files).size(), 2);
}

// Files that could not be deleted are listed with their reasons. The card is made read-only by a
// bind mount in a private mount namespace, which needs the privilege to make one.
TEST(Probe, CullDeleteListsEachFailureWithItsReason)
{
    // Tries the namespace with a command that does nothing, so that a missing privilege skips the
    // test instead of failing it.
    if (run("unshare", {"-m", "true"}, withDataHome({})).exitCode != 0)
        GTEST_SKIP() << "cannot make a private mount namespace (unshare -m) here";
    TempCard card;
    ASSERT_NO_FATAL_FAILURE(writeCard(card));
    QTemporaryDir data;
    // Scanned before the mount; the first line is shot 1, the one the cull below rejects.
    const QJsonObject first = QJsonDocument::fromJson(probe({"scan", card.root(), "--json"}).out.split('\n')[0]).object();
    QStringList files;
    for (const char* field : {"raw", "preview", "video"})
        if (first[field].isString())
            files << first[field].toString();
    ASSERT_FALSE(files.isEmpty());

    // In the script $1 is the card and $2 the probe; the extra "sh" among the arguments fills $0.
    // The card is bound onto itself because read-only applies to a mount, not to a plain folder,
    // and unlike permission bits it also stops root. Each && ends the script at the first failure,
    // and exec puts the probe in the shell's place, so its exit status is the one returned.
    const QString script = QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                                          "exec \"$2\" cull \"$1\" --uuid PROBE-TEST --reject 1 --delete");
    const ProbeRun r = run("unshare", {"-m", "sh", "-c", script, "sh", card.root(), probePath}, withDataHome(data.path()));
    // The mount command starts its complaints with its own name, which tells a refused mount from
    // a failing probe.
    if (r.err.contains("mount:"))
        GTEST_SKIP() << "cannot bind-mount here: " << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("failed: " + QByteArray::number(files.size()))) << r.out.toStdString();
    for (const QString& file : files) {
        EXPECT_TRUE(r.out.contains("  not deleted " + file.toUtf8() + ": Read-only file system")) << r.out.toStdString();
        // Looked up from outside the namespace, on the real folder.
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    }
    // One line for each file of the shot and none besides, so files of other shots were not tried.
    EXPECT_EQ(r.out.count("  not deleted "), files.size());
    // What could not be deleted stays rejected for next time.
    const auto saved = SessionStore::create(data.path() + "/Kestrel/sessions")->load("PROBE-TEST");
    ASSERT_TRUE(saved.has_value());
    // The session holds the identifier that scan printed, not the shot number, and nothing but the
    // one rejected shot.
    EXPECT_EQ(saved->rejectedIDs, QSet<QString>{first["id"].toString()});
}

TEST(Probe, ScanSaysHowManyNamesItSkipped)
{
    TempCard card;
    // The byte FF never occurs in valid UTF-8, so this name has to be skipped. The next file's
    // name contains U+FFFD itself, the character decoders put in place of bad bytes. It is a valid
    // name and has to be listed, so the two must not be mistaken for each other.
    card.writeRaw("DCIM/100_CAM/IMG_\xff.JPG");
    card.write(QString::fromUtf8("DCIM/100_CAM/IMG_\uFFFD.JPG"));
    const ProbeRun run = probe({"scan", card.root()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.count('\n'), 1) << run.out.toStdString();
    // EF BF BD is U+FFFD in UTF-8: the name comes out byte for byte as it is on the card.
    EXPECT_TRUE(run.out.contains("100_CAM/IMG_\xef\xbf\xbd\n")) << run.out.toStdString();
    EXPECT_TRUE(run.err.startsWith("1 files and folders skipped: their names are not valid UTF-8\n1 shots in "))
        << run.err.toStdString();
}

// FFmpeg and libmpv cost a process most of its start-up; the probe loads them only for a command
// that needs a poster frame (or a clip date the file system does not record), and never libmpv.
TEST(Probe, LoadsVideoLibrariesOnlyForACommandThatDecodesAClip)
{
    TempCard stills;
    TempCard clips;
    QString error;
    ASSERT_TRUE(SampleCard::write(stills.root(), SampleCardOptions{8, 0.05, 3}, &error)) << error.toStdString();
    // Nine shots are enough to get the clip IMG_0009.MP4; the card of eight stops before it.
    ASSERT_TRUE(SampleCard::write(clips.root(), SampleCardOptions{9, 0.05, 3}, &error)) << error.toStdString();
    const QString clip = clips.path("DCIM/100_CAM/IMG_0009.MP4");
    ASSERT_TRUE(QFile::exists(clip));

    struct Case {
        QStringList args;
        QStringList expected;
        const char* output;
    };
    // The expected names are beginnings, because the libraries' file names go on with a version:
    // "libavcodec" also finds libavcodec.so.60.
    for (const Case& c : {Case{{"help"}, {}, "kestrel-probe scan"},
                          Case{{"scan", stills.root()}, {}, "IMG_0008"},
                          Case{{"poster", clip}, {"kestrel-ffmpeg.so", "libavformat", "libavcodec", "libswscale"}, "256 x 144"}}) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        ProbeRun result;
        const QStringList objects = loadedObjects(c.args, &result);
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString() << result.err.toStdString();
        EXPECT_TRUE(result.out.contains(c.output)) << result.out.toStdString();
        // The probe itself needs this library, so its absence means there is no report at all.
        // Without this check an empty report would satisfy the cases that expect no video
        // libraries.
        ASSERT_TRUE(objects.contains("libQt6Core.so.6")) << "no LD_DEBUG report: " << objects.join(' ').toStdString();
        const QStringList video = videoLibraries(objects);
        // An empty expectation means no video library at all, while a filled one names those that
        // must be there and allows others.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(video.isEmpty()) << video.join(' ').toStdString();
        }
        for (const QString& prefix : c.expected)
            EXPECT_FALSE(video.filter(QRegularExpression('^' + prefix)).isEmpty()) << prefix.toStdString();
        // Not anchored, so it finds both libmpv and the probe's own kestrel-mpv module.
        EXPECT_TRUE(video.filter("mpv").isEmpty()) << video.join(' ').toStdString();
    }
}

// A probe without its modules beside it still starts and scans, and a poster says why it is missing.
TEST(Probe, WithoutItsModulesSaysWhyAPosterCannotBeMade)
{
    TempCard card;
    QString error;
    ASSERT_TRUE(SampleCard::write(card.root(), SampleCardOptions{9, 0.05, 3}, &error)) << error.toStdString();
    TempCard elsewhere;
    const QString lonely = elsewhere.path("bin/kestrel-probe");
    // QFile::copy does not create folders, so bin has to exist first. It does carry the
    // permissions over, which keeps the copy executable.
    ASSERT_TRUE(QDir().mkpath(elsewhere.path("bin")));
    ASSERT_TRUE(QFile::copy(probePath, lonely));
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    const ProbeRun scan = run(lonely, {"scan", card.root()}, environment);
    EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    EXPECT_TRUE(scan.out.contains("IMG_0009.MP4")) << scan.out.toStdString();

    const ProbeRun poster = run(lonely, {"poster", card.path("DCIM/100_CAM/IMG_0009.MP4")}, environment);
    EXPECT_EQ(poster.exitCode, 1);
    // The reason stands on standard output as this file's result, and the next check wants the
    // module named in it.
    EXPECT_TRUE(poster.out.contains("failed: FFmpeg could not be loaded")) << poster.out.toStdString();
    EXPECT_TRUE(poster.out.contains("kestrel-ffmpeg.so")) << poster.out.toStdString();
}

// Without the HEIF module a HEIF is named as a file that cannot be shown, with the reason; a JPEG
// beside it is shown as ever.
TEST(Probe, WithoutItsModulesSaysWhyAHeifCannotBeShown)
{
    TempCard card;
    const QString heif = card.path("IMG_0001.HIF");
    const QString jpeg = card.path("IMG_0002.JPG");
    ASSERT_TRUE(SampleEncoders::writeHeif(heif, SampleEncoders::photo(96, 64, 1), {}));
    ASSERT_TRUE(SampleEncoders::writeJpeg(jpeg, SampleEncoders::photo(96, 64, 2), {}));
    TempCard elsewhere;
    const QString lonely = elsewhere.path("bin/kestrel-probe");
    ASSERT_TRUE(QDir().mkpath(elsewhere.path("bin")));
    ASSERT_TRUE(QFile::copy(probePath, lonely));

    // The JPEG comes first and the HEIF second. One failure is enough for status 1, yet the other
    // file still gets its normal line.
    const ProbeRun decoded = run(lonely, {"decode", jpeg, heif}, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(decoded.exitCode, 1);
    EXPECT_TRUE(decoded.out.contains((jpeg + ": 96 x 64").toUtf8())) << decoded.out.toStdString();
    EXPECT_TRUE(decoded.out.contains((heif + ": failed: the HEIF decoder could not be loaded").toUtf8())) << decoded.out.toStdString();
    EXPECT_TRUE(decoded.out.contains("kestrel-heif.so")) << decoded.out.toStdString();
}

// Without LibRaw's module a RAW is named as a file that cannot be shown, with the reason, while a
// JPEG beside it is shown as ever; the RAW's header is still read, by Exiv2, so the scan lists it
// with its date.
TEST(Probe, WithoutItsModulesSaysWhyARawCannotBeShownAndStillScansIt)
{
    TempCard card;
    const QString raw = card.write(QStringLiteral("DCIM/100_CAM/IMG_0001.DNG"));
    const QString jpeg = card.path("DCIM/100_CAM/IMG_0002.JPG");
    SampleExif exif;
    // Given in UTC, so meta and scan below both have to print exactly this time with a Z:
    // 2024-10-03T08:55:10Z.
    exif.captureDate = QDateTime(QDate(2024, 10, 3), QTime(8, 55, 10), Qt::UTC);
    ASSERT_TRUE(SampleEncoders::writeDng(raw, SampleEncoders::photo(96, 64, 1), exif));
    ASSERT_TRUE(SampleEncoders::writeJpeg(jpeg, SampleEncoders::photo(96, 64, 2), {}));
    TempCard elsewhere;
    const QString lonely = elsewhere.path("bin/kestrel-probe");
    ASSERT_TRUE(QDir().mkpath(elsewhere.path("bin")));
    ASSERT_TRUE(QFile::copy(probePath, lonely));
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    const ProbeRun decoded = run(lonely, {"decode", jpeg, raw}, environment);
    EXPECT_EQ(decoded.exitCode, 1);
    EXPECT_TRUE(decoded.out.contains((jpeg + ": 96 x 64").toUtf8())) << decoded.out.toStdString();
    EXPECT_TRUE(decoded.out.contains((raw + ": failed: the RAW decoder could not be loaded").toUtf8())) << decoded.out.toStdString();
    EXPECT_TRUE(decoded.out.contains("kestrel-raw.so")) << decoded.out.toStdString();

    // Only the picture needs the missing module. The same file that decode just refused has to
    // give its header here with status 0.
    const ProbeRun meta = run(lonely, {"meta", raw}, environment);
    EXPECT_EQ(meta.exitCode, 0) << meta.err.toStdString();
    EXPECT_TRUE(meta.out.contains("captured             2024-10-03T08:55:10Z")) << meta.out.toStdString();

    const ProbeRun scan = run(lonely, {"scan", card.root()}, environment);
    EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    EXPECT_TRUE(scan.out.contains("2024-10-03T08:55:10Z  photo  IMG_0001.DNG")) << scan.out.toStdString();
}

// LibRaw is loaded by the first command that reads a RAW, its picture or its header, and by none
// that does not.
TEST(Probe, LoadsLibRawOnlyForACommandThatReadsARaw)
{
    TempCard jpegs;
    TempCard raws;
    QString error;
    // Two cards of the same size that differ in the kind of file, so a difference in what is
    // loaded can only come from that kind.
    SampleCardOptions jpegOnly{4, 0.05, 3};
    jpegOnly.jpegOnly = true;
    SampleCardOptions rawOnly{4, 0.05, 3};
    rawOnly.rawOnly = true;
    ASSERT_TRUE(SampleCard::write(jpegs.root(), jpegOnly, &error)) << error.toStdString();
    ASSERT_TRUE(SampleCard::write(raws.root(), rawOnly, &error)) << error.toStdString();
    const QString jpeg = jpegs.path("DCIM/100_CAM/IMG_0001.JPG");
    const QString raw = raws.path("DCIM/100_CAM/IMG_0001.DNG");
    // Checked before the runs, so that a change in how the sample card names its files shows up
    // here and not as a wrong list of libraries.
    ASSERT_TRUE(QFile::exists(jpeg));
    ASSERT_TRUE(QFile::exists(raw));

    struct Case {
        QStringList args;
        bool loadsLibRaw;
    };
    // The same three commands run on each kind: scan and meta need a header, decode a picture.
    for (const Case& c : {Case{{"scan", jpegs.root()}, false}, Case{{"decode", jpeg}, false}, Case{{"meta", jpeg}, false},
                          Case{{"scan", raws.root()}, true}, Case{{"decode", raw}, true}, Case{{"meta", raw}, true}}) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        ProbeRun result;
        const QStringList objects = loadedObjects(c.args, &result);
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString() << result.err.toStdString();
        ASSERT_TRUE(objects.contains("libQt6Core.so.6")) << "no LD_DEBUG report: " << objects.join(' ').toStdString();
        // Comparing with the expected flag checks both directions, loaded and not loaded.
        // contains() wants the module's whole name, while the next check takes the beginning of
        // the library's name, which goes on with a version.
        EXPECT_EQ(objects.contains("kestrel-raw.so"), c.loadsLibRaw) << objects.join(' ').toStdString();
        EXPECT_EQ(!objects.filter(QRegularExpression("^libraw")).isEmpty(), c.loadsLibRaw) << objects.join(' ').toStdString();
    }
}

// Inside a private mount namespace (unshare), so the tmpfs cards exist for the script alone.
TEST(Probe, VolumesListsMountedCardsAndFollowsThemWithWatch)
{
    const QString probeBinary = QStringLiteral(KESTREL_BINARY_DIR "/tools/kestrel-probe");
    // A tmpfs over /run/media hides the real volumes, and two more below it play a card with DCIM
    // and a disk without. If the first mount is refused, the script says so and exits 0. The "== "
    // headings divide the output for the test. The first loop waits up to 5 seconds (100 × 0.05)
    // for the watcher's first list, so that the unmount comes after it. The second waits for a
    // third line: two from that list and one from the next.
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
    // The script writes watch.out into its working directory, which goes away with this temporary
    // folder.
    process.setWorkingDirectory(work.path());
    // Private propagation keeps the script's mounts and unmounts from reaching the system's own
    // namespace.
    process.start("unshare", {"--mount", "--propagation", "private", "sh", "-c", script});
    if (!process.waitForStarted())
        GTEST_SKIP() << "cannot run unshare(1): " << process.errorString().toStdString();
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // unshare names itself in its error text. The skips come before the assertion on the exit
    // code, so a system without the privilege does not count as a failure.
    if (process.exitCode() != 0 && err.contains("unshare"))
        GTEST_SKIP() << "no private mount namespace here: " << err.toStdString();
    if (out.contains("MOUNT-REFUSED"))
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    ASSERT_EQ(process.exitCode(), 0) << out.toStdString() << err.toStdString();

    const QStringList sections = out.split("== ");
    // The output starts with a heading, so the split leaves an empty text in front of it: that
    // one, then plain, json and watch make four.
    ASSERT_EQ(sections.size(), 4) << out.toStdString();
    // Memory file systems have no UUID: each card is keyed by its name and its fingerprint.
    QString text = sections[1] + sections[2];
    // Only the form of the fingerprint is checked, 16 hexadecimal digits, and a fixed word then
    // takes its place so the listing can be compared as a whole.
    text.replace(QRegularExpression("(EOS_DIGITAL|BACKUP)-[0-9a-f]{16}"), "\\1-<print>");
    EXPECT_EQ(text, "plain\n/run/media/u/EOS_DIGITAL  EOS_DIGITAL-<print>  EOS_DIGITAL  camera card\n"
                    "/run/media/u/BACKUP  BACKUP-<print>  BACKUP  no DCIM\n"
                    "json\n{\"mountPoint\":\"/run/media/u/EOS_DIGITAL\",\"volumeUUID\":\"EOS_DIGITAL-<print>\","
                    "\"name\":\"EOS_DIGITAL\",\"cameraCard\":true}\n"
                    "{\"mountPoint\":\"/run/media/u/BACKUP\",\"volumeUUID\":\"BACKUP-<print>\",\"name\":\"BACKUP\","
                    "\"cameraCard\":false}\n");
    // The first list, then a fresh one after the unmount (the unmount may also come as two reports).
    const QStringList watch = sections[3].split('\n', Qt::SkipEmptyParts);
    // Five lines at least: the heading, the exit status, the two volumes of the first list and one
    // volume of a later list.
    ASSERT_GE(watch.size(), 5) << sections[3].toStdString();
    EXPECT_EQ(watch[0], "watch");
    // The script echoes the status before it prints watch.out, so this line precedes the lists.
    // Status 0 after SIGINT means the watch ended in good order.
    EXPECT_EQ(watch[1], "watch exit 0");
    EXPECT_TRUE(watch[2].contains("EOS_DIGITAL") && watch[3].contains("BACKUP")) << sections[3].toStdString();
    EXPECT_TRUE(watch.last().contains("EOS_DIGITAL"));
    // Everything after the first list. A later report may repeat EOS_DIGITAL, but none may still
    // name BACKUP.
    EXPECT_FALSE(watch.mid(4).join('\n').contains("BACKUP")) << sections[3].toStdString();
}

TEST(Probe, DecodeSaysWhichPicturesAreDamagedAndWhyOthersFailed)
{
    TempCard card;
    QString error;
    const std::optional<QByteArray> jpeg = SampleEncoders::encodeJpeg(SampleEncoders::photo(160, 120, 1), SampleExif{}, &error);
    ASSERT_TRUE(jpeg) << error.toStdString();
    const QString whole = card.write("IMG_0001.JPG", *jpeg);
    // The first half of the bytes still holds the header with the picture's size, so the file can
    // be shown in part and counts as damaged, not as failed.
    const QString cut = card.write("IMG_0002.JPG", jpeg->left(jpeg->size() / 2));
    const QString phaseOne = card.write("CF000003.IIQ", RawFixtures::phaseOne(7900, 5900, 1'000'000, 60'000'000, 1682));

    const ProbeRun good = probe({"decode", whole});
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_FALSE(good.out.contains("damaged")) << good.out.toStdString();

    // Three outcomes in one run. With --max 64 the 160 × 120 picture shrinks to 64 wide and 120 *
    // 64 / 160 = 48 high, and the cut one keeps the same size.
    const ProbeRun bad = probe({"decode", whole, cut, phaseOne, "--max", "64"});
    EXPECT_EQ(bad.exitCode, 1);
    const QList<QByteArray> lines = bad.out.trimmed().split('\n');
    // One line per file in the order given, which the checks by index below depend on.
    ASSERT_EQ(lines.size(), 3) << bad.out.toStdString();
    EXPECT_TRUE(lines[0].contains(": 64 x 48")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(": damaged: 64 x 48")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(": failed: LibRaw gave up")) << lines[2].toStdString();
}

// Each command the help lists answers its own --help with its usage and every option it lists.
TEST(Probe, EachCommandHasItsOwnHelp)
{
    const ProbeRun list = probe({"help"});
    ASSERT_EQ(list.exitCode, 0);
    // The first capture is all that follows the program's name, the second the command word alone:
    // "  kestrel-probe scan CARD [--json]" gives "scan CARD [--json]" and "scan". The multiline
    // option makes ^ and $ match at each line.
    static const QRegularExpression usageLine(QStringLiteral("^  kestrel-probe ((\\w+).*)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression option(QStringLiteral("--[a-z-]+"));
    QStringList commands;
    for (const QRegularExpressionMatch& usage : usageLine.globalMatch(QString::fromUtf8(list.out))) {
        const QString command = usage.captured(2);
        commands << command;
        SCOPED_TRACE(command.toStdString());
        const ProbeRun help = probe({command, "--help"});
        EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
        const QString text = QString::fromUtf8(help.out);
        EXPECT_TRUE(text.startsWith("Usage: kestrel-probe " + command + " [options]")) << help.out.toStdString();
        // Picks the options out of the command's line in the general help, so an option listed
        // there but left out of the command's own help fails the test.
        for (const QRegularExpressionMatch& named : option.globalMatch(usage.captured(1)))
            EXPECT_TRUE(text.contains("  " + named.captured(0))) << named.captured(0).toStdString() << " not in:\n" << help.out.toStdString();
    }
    // Also catches a pattern that matched nothing: the loop above would then not run at all, and
    // its checks would pass unnoticed. A new command has to be added here at its place in the
    // listed order.
    EXPECT_EQ(commands, (QStringList{"cull", "decode", "meta", "poster", "scan", "sharpness", "volumes"}));
}

// A command line a command cannot take is refused on standard error with the command's usage, status 2.
TEST(Probe, RefusesABadCommandLineWithTheUsage)
{
    TempCard card;
    ASSERT_NO_FATAL_FAILURE(writeCard(card));
    const QString photo = card.path("DCIM/100_CAM/IMG_0001.JPG");
    struct Case {
        QStringList args;
        const char* problem;
        const char* usage;
    };
    // Both texts are looked for anywhere in the output, so a case may give just the beginning of a
    // long usage. An unknown command gets the general usage, since it has none of its own. "--max
    // 0" is a number and is refused for its value.
    const std::vector<Case> cases{
        {{"frobnicate"}, "kestrel-probe: unknown command 'frobnicate'\n", "usage: kestrel-probe COMMAND [ARGS...]\n"},
        {{"scan", card.root(), "--bogus"}, "kestrel-probe scan: Unknown option 'bogus'.\n", "usage: kestrel-probe scan CARD [--json]\n"},
        {{"scan"}, "kestrel-probe scan: no CARD given\n", "usage: kestrel-probe scan CARD [--json]\n"},
        {{"scan", card.root(), card.root()}, "unexpected argument", "usage: kestrel-probe scan CARD [--json]\n"},
        {{"meta", "--json"}, "kestrel-probe meta: no FILE given\n", "usage: kestrel-probe meta FILE... [--json]\n"},
        {{"decode", photo, "--max"}, "kestrel-probe decode: Missing value after '--max'.\n", "usage: kestrel-probe decode "},
        {{"decode", photo, "--max", "0"}, "kestrel-probe decode: --max needs a positive number\n", "usage: kestrel-probe decode "},
        {{"poster", "--out"}, "kestrel-probe poster: Missing value after '--out'.\n", "usage: kestrel-probe poster "},
        {{"cull", card.root(), "--reject", "none"}, "kestrel-probe cull: --reject takes a shot number from 1, not 'none'\n",
         "usage: kestrel-probe cull CARD [--uuid UUID] [--reject N]... [--delete]\n"},
        {{"volumes", "extra"}, "kestrel-probe volumes: unexpected argument 'extra'\n", "usage: kestrel-probe volumes [--json] [--watch]\n"},
    };
    // The cull case names a real card, so the listing is compared afterwards to show that no file
    // was removed or added.
    const QStringList before = QDir(card.path("DCIM/100_CAM")).entryList(QDir::Files);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // A fresh data folder per case, so that a cull saved by mistake would not land in the
        // user's own sessions.
        QTemporaryDir data;
        const ProbeRun r = probe(c.args, data.path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.problem)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.usage)) << r.err.toStdString();
    }
    EXPECT_EQ(QDir(card.path("DCIM/100_CAM")).entryList(QDir::Files), before);
}

// Options are options wherever they stand, and a value can follow its option after "=".
TEST(Probe, OptionsAnywhereOnTheLine)
{
    TempCard card;
    ASSERT_NO_FATAL_FAILURE(writeCard(card));
    const ProbeRun after = probe({"scan", card.root(), "--json"});
    const ProbeRun before = probe({"scan", "--json", card.root()});
    ASSERT_EQ(after.exitCode, 0) << after.err.toStdString();
    EXPECT_EQ(before.exitCode, 0) << before.err.toStdString();
    // The complete output is compared, so the position of --json may change neither the format nor
    // the shots.
    EXPECT_EQ(before.out, after.out);
    const QString photo = card.path("DCIM/100_CAM/IMG_0001.JPG");
    const ProbeRun joined = probe({"decode", "--max=64", photo});
    EXPECT_EQ(joined.exitCode, 0) << joined.err.toStdString();
    // The height is left open, because it follows from the sample picture's proportions; only the
    // longer side is set by --max.
    EXPECT_TRUE(joined.out.startsWith(photo.toUtf8() + ": 64 x ")) << joined.out.toStdString();
}

// Only the shots of a burst carry its number (0 below: none); the plain listing stays as it was.
TEST(Probe, ScanJsonNumbersTheShotsOfABurst)
{
    struct Case {
        const char* name;
        int burst;
        int burstsOf;
        std::vector<int> numbers;
    };
    // In the first case three burst frames follow four ordinary shots, 4 + 3 = 7 lines. In the
    // second, seven shots in threes make 3 + 3 + 1: the last one stands alone, so it is no burst
    // and has no number.
    const std::vector<Case> cases{
        {"a burst after four shots", 3, 0, {0, 0, 0, 0, 1, 1, 1}},
        {"the shots in bursts of three", 0, 3, {1, 1, 1, 2, 2, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempCard card;
        QString error;
        SampleCardOptions options{c.burstsOf ? 7 : 4, 0.05, 3};
        options.burst = c.burst;
        options.burstsOf = c.burstsOf;
        options.jpegOnly = c.burstsOf != 0; // one listed shot per planned one
        ASSERT_TRUE(SampleCard::write(card.root(), options, &error)) << error.toStdString();
        const ProbeRun run = probe({"scan", card.root(), "--json"});
        ASSERT_EQ(run.exitCode, 0);
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        // Has to hold before the loop, which uses the line's index for the expected numbers too.
        ASSERT_EQ(lines.size(), qsizetype(c.numbers.size()));
        for (int i = 0; i < lines.size(); ++i) {
            const QJsonObject object = QJsonDocument::fromJson(lines[i]).object();
            // The key itself must be absent. toInt() answers 0 for a missing key, so comparing
            // numbers would not tell it from a written 0.
            if (c.numbers[std::size_t(i)] == 0)
                EXPECT_FALSE(object.contains("burst")) << lines[i].toStdString();
            else
                EXPECT_EQ(object["burst"].toInt(), c.numbers[std::size_t(i)]) << lines[i].toStdString();
        }
    }
}

TEST(Probe, SharpnessScoresEachFileAndFindsTheSharpFrameOfABurst)
{
    TempCard card;
    QString error;
    // One ordinary shot and then a burst of three, so the frames wanted are shots 2 to 4; the
    // filter below drops shot 1.
    SampleCardOptions options{1, 0.3, 3};
    options.burst = 3;
    QList<SampleFile> files;
    ASSERT_TRUE(SampleCard::write(card.root(), options, &error, &files)) << error.toStdString();
    QStringList frames;
    for (const SampleFile& file : files)
        if (file.shot > 1)
            frames << card.path(file.path);
    ASSERT_EQ(frames.size(), 3);

    const ProbeRun json = probe(QStringList{"sharpness"} + frames + QStringList{"--json"});
    // The scores are read by index below, so a failed run or a missing line has to end the test
    // first.
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QList<QByteArray> lines = json.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    std::vector<double> scores;
    for (const QByteArray& line : lines) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        EXPECT_EQ(object["area"].toString(), "focus area") << line.toStdString();
        EXPECT_EQ(object["source"].toString(), "JPEG crop") << line.toStdString();
        scores.push_back(object["score"].toDouble());
    }
    // The second frame is the sharp one.
    EXPECT_GT(scores[1], scores[0]);
    EXPECT_GT(scores[1], scores[2]);

    // A missing file makes the status 1, but the file before it is still scored and each gets its
    // own line. The missing one shows "-" in place of a score.
    const ProbeRun plain = probe({"sharpness", frames[1], card.path("missing.jpg")});
    EXPECT_EQ(plain.exitCode, 1);
    const QList<QByteArray> plainLines = plain.out.trimmed().split('\n');
    ASSERT_EQ(plainLines.size(), 2);
    EXPECT_TRUE(plainLines[0].contains("focus area") && plainLines[0].endsWith(frames[1].toUtf8()))
        << plainLines[0].toStdString();
    EXPECT_TRUE(plainLines[1].startsWith("-")) << plainLines[1].toStdString();
}

// meta names where the camera focused: in JSON as a list of areas in stored-picture pixels with
// their source, and one plain line per area; the older subject area key stays as it was.
TEST(Probe, MetaListsTheFocusPoints)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("focus.jpg");
    SampleExif exif;
    exif.make = "Apple";
    // This is the area's centre, and it comes back unchanged as x and y: 300, 100 with 40 × 20 is
    // not the upper left corner.
    exif.subjectCentre = QPoint(300, 100);
    exif.subjectSize = QSize(40, 20);
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(SampleEncoders::writeJpeg(path, picture, exif, nullptr, {}, 90));
    const QString plainPath = dir.filePath("plain.jpg");
    ASSERT_TRUE(SampleEncoders::writeJpeg(plainPath, picture, SampleExif{}, nullptr, {}, 90));

    const ProbeRun json = probe({"meta", "--json", path, plainPath});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QList<QByteArray> lines = json.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject object = QJsonDocument::fromJson(lines[0]).object();
    // Writing the parsed list again sorts its keys, so this compares the values alone; the raw
    // text two checks further on settles the order the probe prints them in.
    EXPECT_EQ(QJsonDocument(object.value("focusPoints").toArray()).toJson(QJsonDocument::Compact),
              R"([{"height":20,"inFocus":true,"source":"subjectArea","width":40,"x":300,"y":100}])");
    EXPECT_EQ(object.value("subjectArea").toArray(), (QJsonArray{300, 100}));
    EXPECT_TRUE(lines[0].contains(R"("focusPoints":[{"x":300,"y":100,"width":40,"height":20,"inFocus":true,"source":"subjectArea"}])"))
        << lines[0].toStdString();
    // A picture without a focus point keeps the key with an empty list, so a reader need not test
    // whether it is there.
    EXPECT_TRUE(lines[1].contains(R"("focusPoints":[])")) << lines[1].toStdString();

    const ProbeRun plain = probe({"meta", path});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_TRUE(plain.out.contains("  focus point          300, 100 size 40 × 20, in focus, subjectArea\n"))
        << plain.out.toStdString();
}
