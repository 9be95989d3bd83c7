// The real kestrel program and a card that comes and goes: mounted under /run/media while Kestrel
// waits, pulled in the middle of the cull. Runs in a private mount namespace, so nothing mounted
// here is seen outside the test, and the host's own media are hidden under a fresh /run/media.
#include "E2EFixture.h"
#include "PrivateMountNamespace.h"

#include <QDir>
#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QString userName()
{
    const passwd* pw = getpwuid(getuid());
    return pw ? QString::fromUtf8(pw->pw_name) : QString::number(getuid());
}

// /run/media made for the test goes with it, once the tmpfs over it is gone.
struct MadeFolder {
    QString path;
    bool made = false;
    ~MadeFolder()
    {
        if (made) {
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
            QDir().rmdir(path);
        }
    }
};

class CardMountE2E : public E2EFixture {};

TEST_F(CardMountE2E, ACardPulledMidCullIsSavedAndKestrelWaitsAgain)
{
    PrivateMountNamespace mounts;
    if (!mounts.isChild()) {
        if (!mounts.skipReason().isEmpty())
            GTEST_SKIP() << qPrintable(mounts.skipReason());
        return;
    }
    MadeFolder media{QStringLiteral("/run/media")};
    media.made = !QDir(media.path).exists() && QDir().mkpath(media.path);
    ASSERT_TRUE(mounts.mountTmpfs(media.path));
    const QString point = media.path + QLatin1Char('/') + userName() + QStringLiteral("/NIKON");
    ASSERT_TRUE(QDir().mkpath(point));
    const QString card = sampleCard(QStringLiteral("card"), 8);
    ASSERT_FALSE(HasFailure());

    auto kestrel = launch({});
    ASSERT_TRUE(kestrel);
    ASSERT_TRUE(screenShows(*kestrel, QStringLiteral("waiting"), [](const Screenshot& shot) {
        return shot.litStep() == 0 && shot.shows(QStringLiteral("insert an sd card"));
    }));

    ASSERT_TRUE(mounts.bind(card, point));
    ASSERT_TRUE(screenShows(*kestrel, QStringLiteral("card-mounted"), [](const Screenshot& shot) {
        return shot.litStep() == 0 && shot.shows(QStringLiteral("nikon")) && shot.shows(QStringLiteral("start culling"));
    }));
    const std::vector<MediaItem> shots = KestrelDesktop::shotsOf(point);
    ASSERT_GE(shots.size(), 8u);
    ASSERT_TRUE(kestrel->press({"Return"})) << qPrintable(kestrel->error());
    ASSERT_TRUE(screenShows(*kestrel, QStringLiteral("culling"), [](const Screenshot& shot) { return shot.litStep() == 1; }));
    ASSERT_TRUE(kestrel->press({"x", "x"})) << qPrintable(kestrel->error());
    const auto onlySaved = [this] { return desktop->onlySavedCull(); };
    ASSERT_TRUE(savedCullBecomes("shots 1 and 2 rejected", onlySaved, [&](const SavedCull& cull) {
        return cull.rejectedIDs == QSet<QString>{shots[0].id(), shots[1].id()} && cull.currentIndex == 2;
    }));

    // A third decision, and the card is pulled before its save is due.
    ASSERT_TRUE(kestrel->press({"x"})) << qPrintable(kestrel->error());
    ASSERT_TRUE(mounts.unmount(point));
    EXPECT_TRUE(screenShows(*kestrel, QStringLiteral("waiting-again"), [](const Screenshot& shot) {
        return shot.litStep() == 0 && shot.shows(QStringLiteral("insert an sd card"));
    }));
    EXPECT_TRUE(savedCullBecomes("all three rejects, cursor on shot 4", onlySaved, [&](const SavedCull& cull) {
        return cull.rejectedIDs == QSet<QString>{shots[0].id(), shots[1].id(), shots[2].id()} && cull.currentIndex == 3;
    }));
    ASSERT_TRUE(kestrel->press({"ctrl+q"})) << qPrintable(kestrel->error());
    EXPECT_TRUE(kestrel->waitForExit(20000)) << "its log: " << qPrintable(kestrel->logPath()) << "\n" << qPrintable(kestrel->errors());
}

}
