// Cards told apart by what they are, not where they are: real memory file systems mounted in a
// private mount namespace, each card of the same label and the same file names, one mounted over
// the other as a second card reader or a stalled program would see it.
#include "state/AppState.h"
#include "cards/MountedVolumes.h"
#include "delete/DeleteEngine.h"
#include "FedVolumes.h"
#include "CardMounts.h"
#include "PrivateMountNamespace.h"
#include "QtPrinters.h"
#include "TestApplication.h"
#include "TreeSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

inline void PrintTo(const AppPhase& phase, std::ostream* os) { *os << phase.description().toStdString(); }

class AppStateCardIdentity : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }

    AppState::Environment environment(const QString& folder)
    {
        AppState::Environment environment;
        environment.sessionDirectory = folder + "/sessions";
        environment.preferences = std::make_shared<Preferences>(folder + "/Kestrel.conf");
        environment.videoOutput = VideoPlayer::Output::Headless;
        return environment;
    }

    static void rejectFirst(AppState& state, int shots)
    {
        state.startCulling();
        ASSERT_TRUE(waitUntil([&] { return state.phase() == AppPhase::culling(); }));
        for (int i = 0; i < shots; ++i) {
            state.session()->toggleRejectCurrent();
            state.sessionChanged();
            state.session()->advance();
            state.cursorMoved();
        }
    }
};

TEST_F(AppStateCardIdentity, ACardMountedOverTheCulledOneIsANewCardAndTheCullIsKept)
{
    QTemporaryDir temp;
    PrivateMountNamespace mounts;
    if (!mounts.isChild()) {
        if (!mounts.skipReason().isEmpty())
            GTEST_SKIP() << qPrintable(mounts.skipReason());
        return;
    }
    CardMounts cards(mounts);
    ASSERT_TRUE(cards.mountMediaFolder());
    const QString point = cards.mediaMountPoint("EOS_DIGITAL");
    ASSERT_TRUE(cards.mountSampleCard(point, 1));

    // The system's own watcher: it reports the mount table, and udev knows no UUID for a tmpfs.
    AppState state(environment(temp.path()));
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.card() && state.card()->volumeURL == point; }));
    const CardInfo first = *state.card();
    ASSERT_NO_FATAL_FAILURE(rejectFirst(state, 2));

    // Another card of the same label and names takes the mount point; the list of mount points the
    // watcher reports stays the same.
    ASSERT_TRUE(cards.mountSampleCard(point, 2));
    ASSERT_TRUE(waitUntil([&] { return state.card() && state.card()->volume != first.volume; }))
        << state.phase().description().toStdString();
    EXPECT_EQ(state.session(), nullptr);
    EXPECT_EQ(state.phase(), AppPhase::cardReady(false));
    EXPECT_NE(state.card()->volumeUUID, first.volumeUUID);
    state.sessionSaver().flush();
    const std::optional<SessionSnapshot> saved = state.sessionStore()->load(first.volumeUUID);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->rejectedIDs.size(), 2);

    // The first card is back when the second goes, resumable with its own cull.
    ASSERT_TRUE(mounts.unmount(point));
    ASSERT_TRUE(waitUntil([&] { return state.card() && state.card()->volume == first.volume; }));
    EXPECT_EQ(state.card()->volumeUUID, first.volumeUUID);
    EXPECT_EQ(state.phase(), AppPhase::cardReady(true));
}

TEST_F(AppStateCardIdentity, TheDeleteRunRefusesACardThatTookTheMountPointUnseen)
{
    QTemporaryDir temp;
    const QString point = QFileInfo(temp.path()).canonicalFilePath() + "/EOS_DIGITAL";
    QDir().mkpath(point);
    PrivateMountNamespace mounts;
    if (!mounts.isChild()) {
        if (!mounts.skipReason().isEmpty())
            GTEST_SKIP() << qPrintable(mounts.skipReason());
        return;
    }
    CardMounts cards(mounts);
    ASSERT_TRUE(cards.mountSampleCard(point, 1));
    // Volumes that never report again: the state is not told of what follows, as when it was
    // stopped across the swap.
    FedVolumes volumes;
    volumes.set({CardInfo{point, "3A5F-1C2B", "EOS_DIGITAL"}});
    AppState::Environment env = environment(temp.path());
    env.volumeWatcher = volumes.factory();
    AppState state(env);
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.phase().is(AppPhase::Case::cardReady); }));
    ASSERT_NO_FATAL_FAILURE(rejectFirst(state, 3));
    const QStringList killList = DeleteEngine::killList(state.session()->rejectedItems());
    const qint64 kept = qint64(state.session()->items().size()) - 3;
    state.finishCulling();

    ASSERT_TRUE(cards.mountSampleCard(point, 2));
    const TreeSnapshot other(point);
    state.deleteRejects();
    ASSERT_TRUE(waitUntil([&] { return state.phase().is(AppPhase::Case::summary); }));

    EXPECT_EQ(state.phase(), AppPhase::summary(0, killList.size(), kept));
    EXPECT_TRUE(state.deleteRefused());
    EXPECT_EQ(other.vanishedIn(TreeSnapshot(point)), QStringList{});
    state.sessionSaver().flush();
    const std::optional<SessionSnapshot> saved = state.sessionStore()->load("3A5F-1C2B");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->rejectedIDs.size(), 3);

    ASSERT_TRUE(mounts.unmount(point));
    for (const QString& file : killList)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

TEST_F(AppStateCardIdentity, CardsWithoutAUUIDOfTheSameLabelAreKeyedApart)
{
    QTemporaryDir temp;
    const QString point = QFileInfo(temp.path()).canonicalFilePath() + "/EOS_DIGITAL";
    QDir().mkpath(point);
    PrivateMountNamespace mounts;
    if (!mounts.isChild()) {
        if (!mounts.skipReason().isEmpty())
            GTEST_SKIP() << qPrintable(mounts.skipReason());
        return;
    }
    CardMounts cards(mounts);
    const BlockDevices devices;
    QStringList keys;
    for (const quint32 seed : {1u, 2u}) {
        ASSERT_TRUE(cards.mountSampleCard(point, seed));
        const CardInfo card = MountedVolumes::cardInfo(point, devices);
        EXPECT_EQ(card.name, "EOS_DIGITAL");
        // Read again, the same card is the same key.
        EXPECT_EQ(MountedVolumes::cardInfo(point, devices).volumeUUID, card.volumeUUID);
        keys.append(card.volumeUUID);
        ASSERT_TRUE(mounts.unmount(point));
    }
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_TRUE(keys[0].startsWith("EOS_DIGITAL-")) << keys[0].toStdString();
}

}
