// A real card mount: a tmpfs with a DCIM folder mounted under /run/media, watched by the real
// watcher. The test runs itself again inside a private mount namespace, so nothing it mounts is
// seen outside it and everything is gone when it ends, whatever happens.
#include "cards/VolumeWatcher.h"
#include "state/AppState.h"
#include "QtPrinters.h"
#include "TestApplication.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

inline void PrintTo(const AppPhase& phase, std::ostream* os) { *os << phase.description().toStdString(); }

// Set for the child process only; without it the child would take the outer branch and start yet
// another child.
constexpr const char* insideMarker = "KESTREL_MOUNT_NAMESPACE";

QString userName()
{
    // getpwuid() gives null for a user without a passwd entry, as can happen in a container; the
    // number, such as "1000", then names the folder.
    const passwd* pw = getpwuid(getuid());
    return pw ? QString::fromUtf8(pw->pw_name) : QString::number(getuid());
}

// Unmounts on every way out of the test.
struct Mounted {
    QByteArray path;
    bool active = false;
    bool mount()
    {
        // active is set only on success, so a failed mount is never unmounted, and errno is left
        // for the caller's message.
        active = ::mount("tmpfs", path.constData(), "tmpfs", 0, "size=1m") == 0;
        return active;
    }
    void unmount()
    {
        // A lazy unmount succeeds even while something still has the folder open. Clearing active
        // afterwards turns the destructor's second call into a no-op.
        if (active)
            ::umount2(path.constData(), MNT_DETACH);
        active = false;
    }
    ~Mounted() { unmount(); }
};

TEST(VolumeWatcherMount, ACardMountedUnderRunMediaIsFollowed)
{
    if (qEnvironmentVariable(insideMarker) != QLatin1String("1")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(insideMarker, "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The link is resolved here, in the test binary; passed on as it is, /proc/self/exe would
        // mean whichever program opens it.
        child.start("unshare", {"--mount", "--propagation", "private", QFile::symLinkTarget("/proc/self/exe"),
                                "--gtest_filter=VolumeWatcherMount.*"});
        if (!child.waitForStarted())
            GTEST_SKIP() << "cannot run unshare(1) here: " << child.errorString().toStdString();
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAll());
        if (out.contains("unshare failed") || out.contains("unshare:"))
            GTEST_SKIP() << "no private mount namespace here (mounting not permitted): " << out.trimmed().toStdString();
        // gtest exits with 0 when a test was skipped, so the child's skip can be told only from
        // its output.
        if (out.contains("[  SKIPPED ]"))
            GTEST_SKIP() << "skipped inside the namespace:\n" << out.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // The exit code would also be 0 if the filter had matched nothing; this line proves that
        // the test ran.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }

    testApplication();
    // Our own /run/media, so the host's removable media neither show up here nor are touched.
    const bool madeMediaFolder = !QDir("/run/media").exists() && QDir().mkpath("/run/media");
    Mounted media{"/run/media"};
    if (!media.mount())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    const QString point = "/run/media/" + userName() + "/EOS_DIGITAL";
    ASSERT_TRUE(QDir().mkpath(point));

    QList<QStringList> reports;
    VolumeWatcher watcher([&](const QStringList& urls) { reports.append(urls); });
    // The watcher reports once while it is being constructed, which also makes reports.last()
    // valid from here on.
    ASSERT_EQ(reports.size(), 1);
    // The folder exists but is not yet a mount, and a plain folder must not be reported.
    EXPECT_FALSE(reports.last().contains(point));
    EXPECT_TRUE(watcher.watchesMountTable());

    QTemporaryDir temp;
    AppState::Environment environment;
    environment.sessionDirectory = temp.path() + "/sessions";
    environment.preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
    environment.videoOutput = VideoPlayer::Output::Headless;
    AppState state(environment);
    state.start();
    // The state has to settle without a card first, so that the card seen later can come only from
    // the mount below.
    ASSERT_TRUE(waitUntil([&] { return state.availableCards().isEmpty() && !state.card(); }, 2000));
    EXPECT_EQ(state.phase(), AppPhase::waitingForCard());

    // Declared after media, so on an early exit the inner mount is undone before the outer one.
    Mounted card{point.toUtf8()};
    ASSERT_TRUE(card.mount()) << std::strerror(errno);
    // Made after mounting, because a folder made earlier would be hidden beneath the tmpfs.
    ASSERT_TRUE(QDir().mkpath(point + "/DCIM/100CANON"));
    EXPECT_TRUE(waitUntil([&] { return reports.last().contains(point); }, 1000)) << "not reported within 1 s";
    // The state is not given the watcher above, so it notices the card by itself and needs its own
    // wait.
    ASSERT_TRUE(waitUntil([&] { return state.card().has_value(); }, 2000));
    EXPECT_EQ(state.card()->volumeURL, point);
    EXPECT_EQ(state.card()->name, "EOS_DIGITAL");
    EXPECT_EQ(state.phase(), AppPhase::cardReady(false));

    card.unmount();
    EXPECT_TRUE(waitUntil([&] { return !reports.last().contains(point); }, 1000)) << "unmount not reported within 1 s";
    ASSERT_TRUE(waitUntil([&] { return !state.card().has_value(); }, 2000));
    EXPECT_EQ(state.phase(), AppPhase::waitingForCard());

    // The mount has to go first, as a folder that is still a mount point cannot be removed.
    media.unmount();
    if (madeMediaFolder)
        QDir().rmdir("/run/media");
}

}
