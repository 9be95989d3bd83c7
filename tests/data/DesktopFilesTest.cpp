// `cmake --install` into a staging folder: the programs, the modules where the programs look for
// them, the menu entry, the AppStream metainfo and the icons, and the validators' verdict on them.
#include "SampleCard.h"
#include "TestApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status = -1;
    QString output;
};

Outcome run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(180000))
        return {-1, QStringLiteral("%1 did not finish: %2").arg(program, process.errorString())};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromLocal8Bit(process.readAll())};
}

const QString appId = QStringLiteral(KESTREL_APP_ID);

class DesktopFiles : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        staging = new QTemporaryDir;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), staging->path());
        const Outcome install = run(QStringLiteral(KESTREL_CMAKE), {QStringLiteral("--install"), QStringLiteral(KESTREL_BINARY_DIR),
                                                                QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                environment);
        installOutput = new QString(install.output);
        installed = install.status == 0;
    }
    static void TearDownTestSuite()
    {
        delete staging;
        delete installOutput;
    }
    void SetUp() override { ASSERT_TRUE(installed) << qPrintable(*installOutput); }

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
    for (const char* module : {"kestrel-ffmpeg.so", "kestrel-mpv.so"})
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
}

TEST_F(DesktopFiles, MenuEntryOpensKestrelOnAFolderAndValidates)
{
    const QString entry = path(QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop"));
    const Outcome validate = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(validate.status, 0) << qPrintable(validate.output);
    EXPECT_TRUE(validate.output.trimmed().isEmpty()) << qPrintable(validate.output);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=kestrel %f\n"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=") + appId + QLatin1Char('\n'))) << qPrintable(text);
}

TEST_F(DesktopFiles, MetainfoValidatesAndNamesThisRelease)
{
    const QString metainfo = path(QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml"));
    const Outcome validate = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(validate.status, 0) << qPrintable(validate.output);
    QFile file(metainfo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<release version=\"" KESTREL_VERSION "\""))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("<launchable type=\"desktop-id\">") + appId + QStringLiteral(".desktop<")));
}

TEST_F(DesktopFiles, IconAtEveryThemeSizeAndScalable)
{
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString file = path(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + appId + QStringLiteral(".png"));
        const QImage icon(file);
        ASSERT_FALSE(icon.isNull()) << qPrintable(file);
        EXPECT_EQ(icon.size(), QSize(size, size)) << qPrintable(file);
        // Drawn, not blank: the corners are clear and the middle is not.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << size;
        EXPECT_GT(qAlpha(icon.pixel(size / 2, size / 2)), 200) << size;
    }
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("share/icons/hicolor/scalable/apps/") + appId + QStringLiteral(".svg"))));
}

}
