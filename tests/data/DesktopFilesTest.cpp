// `cmake --install` into a staging folder: the programs, the modules where the programs look for
// them, the menu entry, the AppStream metainfo, the icons, the manual pages, the copyright file and
// the changelog, and the validators' verdict on them.
#include "SampleCard.h"
#include "TestApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Installs the build once into a temporary staging tree and lets the tests examine that tree with
// external tools, Qt's file classes and the installed programs themselves. The suite's setup
// leaves the staging directory, the install's output and a success flag in static members, and the
// setup before each test asserts the flag, so a failed install fails every test with its log.
// Tests reach staged files through path() and treat them as read-only. Scratch files, such as the
// sample card and unzipped pages, go to temporary directories of the test's own, so the tests can
// run in any order.
struct Outcome {
    int status = -1;
    QString output;
};

// Runs a tool to its end and returns its exit code, or -1 when it crashed, timed out or did not
// start. Both output channels are merged, so a caller that demands empty or exact output also
// catches warnings.
Outcome run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // On a timeout, after 180 s, the QProcess destructor kills the child as the function returns.
    if (!process.waitForFinished(180000))
        return {-1, QStringLiteral("%1 did not finish: %2").arg(program, process.errorString())};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromLocal8Bit(process.readAll())};
}

const QString appId = QStringLiteral(KESTREL_APP_ID);

// Shares one installation among its tests, since repeating it for each would only cost time. A
// test that changed the staged tree would affect the ones after it.
class DesktopFiles : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        staging = new QTemporaryDir;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // CMake puts DESTDIR in front of the prefix, so files meant for /usr land in the staging
        // directory's usr folder and the host's own /usr is left alone.
        environment.insert(QStringLiteral("DESTDIR"), staging->path());
        const Outcome install = run(QStringLiteral(KESTREL_CMAKE), {QStringLiteral("--install"), QStringLiteral(KESTREL_BINARY_DIR),
                                                                QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                environment);
        installOutput = new QString(install.output);
        // The result is kept rather than asserted here, so that SetUp can report it for each test.
        installed = install.status == 0;
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the staged tree from the disk.
        delete staging;
        delete installOutput;
    }
    // A fatal failure in SetUp keeps the test body from running against an incomplete tree.
    void SetUp() override { ASSERT_TRUE(installed) << qPrintable(*installOutput); }

    // Takes a path relative to the prefix, without a leading slash: "bin/kestrel" becomes
    // "<staging>/usr/bin/kestrel".
    static QString path(const QString& relative) { return staging->path() + QStringLiteral("/usr/") + relative; }

    static inline QTemporaryDir* staging = nullptr;
    static inline QString* installOutput = nullptr;
    static inline bool installed = false;
};

TEST_F(DesktopFiles, ProgramsRunFromWhereTheyAreInstalled)
{
    const Outcome version = run(path(QStringLiteral("bin/kestrel")), {QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0) << qPrintable(version.output);
    EXPECT_EQ(version.output, QStringLiteral("kestrel " KESTREL_VERSION "\n"));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("bin/kestrel-probe"))).isExecutable());
    for (const char* module : {"kestrel-ffmpeg.so", "kestrel-mpv.so", "kestrel-heif.so", "kestrel-raw.so"})
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral(KESTREL_MODULE_INSTALL_DIR "/") + QLatin1String(module)))) << module;

    // A poster frame needs the FFmpeg module: found from the installed probe, or the command fails.
    QTemporaryDir card;
    SampleCardOptions options;
    options.shots = 9; // shot 9 is a clip
    QString error;
    ASSERT_TRUE(SampleCard::write(card.path(), options, &error)) << qPrintable(error);
    const Outcome poster = run(path(QStringLiteral("bin/kestrel-probe")),
                           {QStringLiteral("poster"), card.path() + QStringLiteral("/DCIM/100_CAM/IMG_0009.MP4"),
                            QStringLiteral("--out"), card.path()});
    EXPECT_EQ(poster.status, 0) << qPrintable(poster.output);
    // A HEIF needs the HEIF module and a RAW LibRaw's, found the same way.
    const QString heif = card.path() + QStringLiteral("/DCIM/100_CAM/IMG_0005.HIF");
    const QString raw = card.path() + QStringLiteral("/DCIM/100_CAM/IMG_0003.DNG");
    // Checked before decoding, so that a sample the card lacks is not mistaken for a module that
    // was not found.
    ASSERT_TRUE(QFileInfo::exists(heif));
    ASSERT_TRUE(QFileInfo::exists(raw));
    // One run decodes both files, so the output has to be read to tell which of them failed.
    const Outcome decoded = run(path(QStringLiteral("bin/kestrel-probe")), {QStringLiteral("decode"), heif, raw});
    EXPECT_EQ(decoded.status, 0) << qPrintable(decoded.output);
}

// The keys of a desktop entry's main group.
QMap<QString, QString> desktopEntry(const QString& file)
{
    QFile entry(file);
    // An unreadable file gives an empty map. Lookups then return empty strings, and the caller's
    // comparisons fail instead of crashing.
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    QMap<QString, QString> keys;
    bool inMainGroup = false;
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'))) {
        // Every group header sets the flag afresh, so keys under a later group such as "[Desktop
        // Action new]" are left out and cannot replace the main ones. Other lines split at their
        // first equals sign: "Exec=kestrel %U" has it at 4, giving "Exec" and "kestrel %U". A line
        // without one yields -1 and is passed over.
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (const qsizetype equals = line.indexOf(QLatin1Char('=')); inMainGroup && equals > 0)
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

// A desktop offers Kestrel for a mounted card, the volume with a DCIM folder, and hands it over as a
// URL; a folder in the file manager is left to the file manager.
TEST_F(DesktopFiles, MenuEntryIsOfferedForACameraCardAndValidates)
{
    const QString entry = path(QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop"));
    const Outcome validate = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(validate.status, 0) << qPrintable(validate.output);
    // The validator can print warnings and hints and still exit with 0, so silence is demanded as
    // well.
    EXPECT_TRUE(validate.output.trimmed().isEmpty()) << qPrintable(validate.output);
    const QMap<QString, QString> keys = desktopEntry(entry);
    EXPECT_EQ(keys.value(QStringLiteral("Exec")), QStringLiteral("kestrel %U"));
    EXPECT_EQ(keys.value(QStringLiteral("Icon")), appId);
    // Such lists usually end in a semicolon; skipping empty parts drops the blank entry after it.
    // Types are then compared whole.
    const QStringList types = keys.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_TRUE(types.contains(QStringLiteral("x-content/image-dcf"))) << qPrintable(types.join(QLatin1Char(';')));
    EXPECT_FALSE(types.contains(QStringLiteral("inode/directory"))) << qPrintable(types.join(QLatin1Char(';')));
}

TEST_F(DesktopFiles, MetainfoValidatesAndNamesThisRelease)
{
    const QString metainfo = path(QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml"));
    // Without the network, the verdict does not depend on whether the URLs in the file can be
    // reached.
    const Outcome validate = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(validate.status, 0) << qPrintable(validate.output);
    QFile file(metainfo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // These are plain text matches, not XML parsing: the version has to be the first attribute,
    // one space after the tag's name.
    EXPECT_TRUE(text.contains(QStringLiteral("<release version=\"" KESTREL_VERSION "\""))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("<launchable type=\"desktop-id\">") + appId + QStringLiteral(".desktop<")));
    EXPECT_TRUE(text.contains(QStringLiteral("<project_license>GPL-3.0-or-later</project_license>"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("<metadata_license>CC0-1.0</metadata_license>"))) << qPrintable(text);
}

TEST_F(DesktopFiles, IconAtEveryThemeSizeAndScalable)
{
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        // arg() replaces both places of %1, so 16 gives "16x16".
        const QString file = path(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + appId + QStringLiteral(".png"));
        const QImage icon(file);
        // The image is null when the file is missing or cannot be decoded. The test stops here
        // because the pixel reads below need a real image.
        ASSERT_FALSE(icon.isNull()) << qPrintable(file);
        EXPECT_EQ(icon.size(), QSize(size, size)) << qPrintable(file);
        // Drawn, not blank: the corners are clear and the middle is not.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << size;
        // Alpha runs from 0 to 255, so the middle may be slightly translucent. For size 16 the
        // pixel read is (8, 8).
        EXPECT_GT(qAlpha(icon.pixel(size / 2, size / 2)), 200) << size;
    }
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("share/icons/hicolor/scalable/apps/") + appId + QStringLiteral(".svg"))));
}

// Gzipped as Debian wants it: the most compression, and neither the file's name nor its time in the
// header, so that the same text always gives the same bytes.
testing::AssertionResult reproduciblyGzipped(const QString& file)
{
    QFile gz(file);
    if (!gz.open(QIODevice::ReadOnly))
        return testing::AssertionFailure() << qPrintable(file) << " is missing";
    // The fixed part of a gzip header is ten bytes, and all the checks below read from it.
    const QByteArray header = gz.read(10);
    // The length is tested first, so a shorter file fails here before any byte is indexed. The
    // third byte, 8, stands for deflate.
    if (header.size() < 10 || header[0] != '\x1f' || header[1] != '\x8b' || header[2] != 8)
        return testing::AssertionFailure() << qPrintable(file) << " is not gzipped";
    // This flag bit says that a file name follows the fixed header.
    if (header[3] & 0x08)
        return testing::AssertionFailure() << qPrintable(file) << " keeps its file name (gzip without -n)";
    // Bytes 4 to 7 hold the modification time, where four zeros mean that none is recorded.
    if (header.mid(4, 4) != QByteArray(4, '\0'))
        return testing::AssertionFailure() << qPrintable(file) << " keeps a time stamp (gzip without -n)";
    // The ninth byte is the compressor's hint about its effort: gzip writes 2 for -9 and 4 for -1.
    if (header[8] != 2)
        return testing::AssertionFailure() << qPrintable(file) << " is not at the most compression (gzip without -9)";
    return testing::AssertionSuccess();
}

// The gzipped file's text, written out beside the test for the tools that read plain files.
QString gunzipped(const QString& file, const QTemporaryDir& into)
{
    const Outcome text = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), file});
    // Only non-fatal checks fit here, because GoogleTest's ASSERT macros need a function that
    // returns void. After a failure the path is still returned and the caller carries on.
    EXPECT_EQ(text.status, 0) << qPrintable(text.output);
    // Only the last suffix is dropped: "kestrel-probe.1.gz" becomes "kestrel-probe.1". The file
    // lasts as long as the caller's temporary directory.
    const QString plain = into.filePath(QFileInfo(file).completeBaseName());
    QFile out(plain);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.output.toUtf8());
    // The QFile is flushed and closed on leaving this function, before the caller hands the path
    // to another tool.
    return plain;
}

const QStringList manualPages{QStringLiteral("kestrel.1"), QStringLiteral("kestrel-probe.1")};

TEST_F(DesktopFiles, ManualPagesAreGzippedAndGroffFindsNothingToWarnAbout)
{
    // groff is optional: without it the gzip headers are still checked and only the rendering is
    // left out.
    const bool haveGroff = !QStandardPaths::findExecutable(QStringLiteral("groff")).isEmpty();
    QTemporaryDir plain;
    for (const QString& page : manualPages) {
        SCOPED_TRACE(page.toStdString());
        const QString file = path(QStringLiteral("share/man/man1/") + page + QStringLiteral(".gz"));
        ASSERT_TRUE(reproduciblyGzipped(file));
        if (!haveGroff)
            continue;
        // With -z groff prints no formatted page, and -ww turns on all its warnings, so whatever
        // comes out is a complaint.
        const Outcome groff = run(QStringLiteral("groff"), {QStringLiteral("-ww"), QStringLiteral("-z"), QStringLiteral("-man"),
                                                            gunzipped(file, plain)});
        EXPECT_EQ(groff.status, 0) << qPrintable(groff.output);
        EXPECT_TRUE(groff.output.isEmpty()) << qPrintable(groff.output);
    }
    // Skipping waits until after the loop, so that every page's header has been checked by then.
    if (!haveGroff)
        GTEST_SKIP() << "groff is not installed: the pages were not checked";
}

// Every command that `kestrel-probe help` lists is in its manual page's synopsis, as it lists it.
TEST_F(DesktopFiles, ProbeManualPageShowsEveryCommand)
{
    if (QStandardPaths::findExecutable(QStringLiteral("groff")).isEmpty())
        GTEST_SKIP() << "groff is not installed";
    QTemporaryDir plain;
    const QString page = gunzipped(path(QStringLiteral("share/man/man1/kestrel-probe.1.gz")), plain);
    // Plain text, one line as long as it needs.
    const Outcome rendered = run(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-Tascii"), QStringLiteral("-P-cbu"),
                                                           QStringLiteral("-rLL=300n"), page});
    ASSERT_EQ(rendered.status, 0) << qPrintable(rendered.output);
    // Runs of white space become single spaces here and in each usage line below, so a synopsis
    // that groff wraps or indents still matches.
    const QString text = rendered.output.simplified();
    const Outcome help = run(path(QStringLiteral("bin/kestrel-probe")), {QStringLiteral("help")});
    ASSERT_EQ(help.status, 0) << qPrintable(help.output);
    // Multiline mode lets ^ and $ match at each line. Only lines indented by exactly two spaces
    // before "kestrel-probe" count as commands.
    static const QRegularExpression command(QStringLiteral("^  (kestrel-probe .*)$"), QRegularExpression::MultilineOption);
    int commands = 0;
    for (const QRegularExpressionMatch& usage : command.globalMatch(help.output)) {
        ++commands;
        EXPECT_TRUE(text.contains(usage.captured(1).simplified())) << qPrintable(usage.captured(1)) << " not in:\n"
                                                                   << qPrintable(rendered.output);
    }
    // If the help changed its layout and nothing matched, the loop would pass without checking
    // anything; this catches that.
    EXPECT_GT(commands, 0) << qPrintable(help.output);
}

// A machine-readable copyright file that names the licence and where its text is, and a changelog
// whose newest entry is this version.
TEST_F(DesktopFiles, DocumentationFolderHoldsTheCopyrightAndTheChangelog)
{
    QFile copyright(path(QStringLiteral("share/doc/kestrel/copyright")));
    ASSERT_TRUE(copyright.open(QIODevice::ReadOnly));
    const QStringList paragraphs = QString::fromUtf8(copyright.readAll()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    // Also guards the index below: a file with no blank lines would give a single paragraph.
    ASSERT_GE(paragraphs.size(), 3);
    EXPECT_TRUE(paragraphs[0].startsWith(QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")))
        << qPrintable(paragraphs[0]);
    // Returns the first paragraph with the given beginning, or an empty string, on which the
    // contains() checks fail. Callers end the beginning with a newline to match a whole first
    // line, so "Files: *\n" does not find "Files: *.svg".
    const auto paragraph = [&](const QString& start) {
        for (const QString& p : paragraphs)
            if (p.startsWith(start))
                return p;
        return QString();
    };
    EXPECT_TRUE(paragraph(QStringLiteral("Files: *\n")).contains(QStringLiteral("\nLicense: GPL-3+"))) << qPrintable(paragraphs.join("\n\n"));
    const QString licence = paragraph(QStringLiteral("License: GPL-3+\n"));
    // The line break is part of the match, so the text has to wrap at this very place, with one
    // space before the continuation.
    EXPECT_TRUE(licence.contains(QStringLiteral("either version 3 of the License, or\n (at your option) any later version."))) << qPrintable(licence);
    EXPECT_TRUE(licence.contains(QStringLiteral("\"/usr/share/common-licenses/GPL-3\""))) << qPrintable(licence);
    // The source's licence file is that text.
    QFile common(QStringLiteral("/usr/share/common-licenses/GPL-3"));
    QFile license(QStringLiteral(KESTREL_SOURCE_DIR "/LICENSE"));
    ASSERT_TRUE(license.open(QIODevice::ReadOnly));
    // The comparison is made only where the host has this file, as Debian systems do; elsewhere it
    // is passed over without a skip notice.
    if (common.open(QIODevice::ReadOnly)) {
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both licence texts in full.
        EXPECT_TRUE(license.readAll() == common.readAll()) << "LICENSE is not the GPL-3 text";
    }

    const QString changelog = path(QStringLiteral("share/doc/kestrel/changelog.gz"));
    ASSERT_TRUE(reproduciblyGzipped(changelog));
    QTemporaryDir plain;
    // Without further options dpkg-parsechangelog reads only the topmost entry, so this is the
    // newest version.
    const Outcome version = run(QStringLiteral("dpkg-parsechangelog"), {QStringLiteral("-l"), gunzipped(changelog, plain),
                                                                        QStringLiteral("-S"), QStringLiteral("Version")});
    EXPECT_EQ(version.status, 0) << qPrintable(version.output);
    EXPECT_EQ(version.output.trimmed(), QStringLiteral(KESTREL_VERSION));
}

}
