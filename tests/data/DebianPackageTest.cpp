// `make package`'s Debian package: built with CPack from this build, installed with dpkg into a
// fresh root of its own, where the installed program answers.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Takes a package from CPack through its control fields and dpkg's file listing to a run of the
// program it installed. Each external tool goes through one helper that folds exit code and text
// into a single result, so a tool that crashes, times out or never starts fails a check much as
// one that exits with an error does. The order matters: the install needs the one package file
// found, and the listing and the run need the install. Those steps therefore stop the test on
// failure, while independent facts are only recorded. Everything is written under one temporary
// directory, which goes away with the test.
struct Outcome {
    int status = -1;
    QString output;
};

Outcome run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    // The limit is in milliseconds, so 280 s. The call also returns false when the program could
    // not be started, so a missing tool ends here with -1 and Qt's error string.
    if (!process.waitForFinished(280000))
        return {-1, QStringLiteral("%1 did not finish: %2").arg(program, process.errorString())};
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    // A crash becomes -1, because the exit code means something only after a normal exit. The
    // error text follows all of the standard output, whatever order they were written in.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, out + err};
}

QString field(const QString& deb, const char* name)
{
    // The status is dropped: when dpkg-deb fails, its error text comes back as the value and the
    // caller's comparison shows it.
    return run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, QString::fromLatin1(name)}).output.trimmed();
}

TEST(DebianPackage, InstallsIntoAFreshRootAndRuns)
{
    QTemporaryDir work;
    const Outcome pack = run(QStringLiteral(KESTREL_CPACK), {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                                         QStringLiteral(KESTREL_BINARY_DIR "/CPackConfig.cmake"),
                                                         QStringLiteral("-B"), work.path()});
    ASSERT_EQ(pack.status, 0) << qPrintable(pack.output);
    const QStringList debs = QDir(work.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // The package was written to a directory that began empty, so the count covers this run alone.
    // It also guards first(), which needs a non-empty list.
    ASSERT_EQ(debs.size(), 1) << qPrintable(pack.output);
    const QString deb = work.path() + QLatin1Char('/') + debs.first();

    EXPECT_EQ(field(deb, "Package"), QStringLiteral("kestrel"));
    EXPECT_EQ(field(deb, "Version"), QStringLiteral(KESTREL_VERSION));
    // dpkg-shlibdeps found the libraries of the programs and of the modules.
    const QString depends = field(deb, "Depends");
    // A substring check, so a version constraint or a longer name still matches:
    // "libqt6widgets6t64 (>= 6.4)" contains "libqt6widgets6".
    for (const char* library : {"libqt6widgets6", "libqt6svg6", "libexiv2-27", "libraw20", "libheif1", "libavformat59",
                                "libmpv2", "libmount1", "libudev1", "libc6"})
        EXPECT_TRUE(depends.contains(QString::fromLatin1(library))) << library << " missing from Depends: " << qPrintable(depends);

    // A root with an empty dpkg database: the package's own files and nothing else.
    const QString root = work.path() + QStringLiteral("/root");
    // mkpath creates missing parents, so this first call makes the root itself too.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/var/lib/dpkg/info")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/var/lib/dpkg/updates")));
    for (const char* empty : {"status", "available"}) {
        QFile file(root + QStringLiteral("/var/lib/dpkg/") + QLatin1String(empty));
        // Opening for writing is enough to create the file empty. An empty status file tells dpkg
        // that no package is installed.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Its dependencies live in the host's root, not in this one.
    const Outcome install = run(QStringLiteral("dpkg"), {QStringLiteral("--root=") + root, QStringLiteral("--force-depends"),
                                                     QStringLiteral("--force-not-root"), QStringLiteral("--force-script-chrootless"),
                                                     QStringLiteral("--log=/dev/null"), QStringLiteral("--install"), deb});
    // With --force-depends, unmet dependencies are only warnings: they appear in the output and
    // leave the status at 0.
    ASSERT_EQ(install.status, 0) << qPrintable(install.output);
    const Outcome listed = run(QStringLiteral("dpkg"), {QStringLiteral("--root=") + root, QStringLiteral("--listfiles"), QStringLiteral("kestrel")});
    ASSERT_EQ(listed.status, 0) << qPrintable(listed.output);
    const QStringList files = listed.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Whole lines are compared, so "/usr/bin/kestrel-probe" cannot stand in for
    // "/usr/bin/kestrel". dpkg lists paths as they are in the package, without the root's prefix.
    for (const QString& expected : {QStringLiteral("/usr/bin/kestrel"), QStringLiteral("/usr/bin/kestrel-probe"),
                                    QStringLiteral("/usr/" KESTREL_MODULE_INSTALL_DIR "/kestrel-ffmpeg.so"),
                                    QStringLiteral("/usr/" KESTREL_MODULE_INSTALL_DIR "/kestrel-mpv.so"),
                                    QStringLiteral("/usr/" KESTREL_MODULE_INSTALL_DIR "/kestrel-heif.so"),
                                    QStringLiteral("/usr/" KESTREL_MODULE_INSTALL_DIR "/kestrel-raw.so"),
                                    QStringLiteral("/usr/share/applications/" KESTREL_APP_ID ".desktop"),
                                    QStringLiteral("/usr/share/metainfo/" KESTREL_APP_ID ".metainfo.xml"),
                                    QStringLiteral("/usr/share/icons/hicolor/scalable/apps/" KESTREL_APP_ID ".svg"),
                                    QStringLiteral("/usr/share/icons/hicolor/256x256/apps/" KESTREL_APP_ID ".png"),
                                    QStringLiteral("/usr/share/doc/kestrel/copyright"), QStringLiteral("/usr/share/doc/kestrel/changelog.gz"),
                                    QStringLiteral("/usr/share/man/man1/kestrel.1.gz"), QStringLiteral("/usr/share/man/man1/kestrel-probe.1.gz"),
                                    QStringLiteral("/usr/share/kestrel/translations/kestrel_de.qm")})
        EXPECT_TRUE(files.contains(expected)) << qPrintable(expected) << " not in the package:\n" << qPrintable(listed.output);

    // Started by its path without a chroot, so its shared libraries come from the host.
    const Outcome version = run(root + QStringLiteral("/usr/bin/kestrel"), {QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0) << qPrintable(version.output);
    // Standard error is part of the output, so a single warning there breaks this exact match.
    EXPECT_EQ(version.output, QStringLiteral("kestrel " KESTREL_VERSION "\n"));
}

}
