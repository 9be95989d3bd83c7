// The ratings going to the card from the state: at the end of the delete run, from the menu
// without deleting, not at all when turned off or when the card is locked.
#include "state/AppState.h"
#include "AppStateTestAccess.h"
#include "FedVolumes.h"
#include "QtPrinters.h"
#include "SampleCard.h"
#include "TestApplication.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

inline void PrintTo(const AppPhase& phase, std::ostream* os) { *os << phase.description().toStdString(); }

// The second pattern matches hidden names, so a file of that kind left on the card makes the
// comparison with sidecarsOf fail as an extra entry. Sorted, because QDirIterator promises no
// order.
QStringList sidecarsBelow(const QString& root)
{
    QStringList found;
    // QDir::Hidden is needed for the second pattern: names that begin with a dot are hidden on
    // Unix and would otherwise be skipped.
    QDirIterator it(root, {QStringLiteral("*.xmp"), QStringLiteral(".*.kestrel-*")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    found.sort();
    return found;
}

// One sidecar is expected for each file of a shot, with .xmp added after the full file name: a
// shot made of A.RAW and A.JPG gives A.RAW.xmp and A.JPG.xmp. Sorted like sidecarsBelow, so the
// two lists compare directly.
QStringList sidecarsOf(const std::vector<MediaItem>& items)
{
    QStringList sidecars;
    for (const MediaItem& item : items)
        for (const QString& file : item.fileURLs())
            sidecars.append(file + ".xmp");
    sidecars.sort();
    return sidecars;
}

// Each test starts in culling on a fresh card, with the sessions folder and the settings file
// beside the card's folder rather than in it, so a search below root finds only what was written
// to the card.
class AppStateRatings : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        root = QFileInfo(temp.path()).canonicalFilePath() + "/CARD";
        QString error;
        ASSERT_TRUE(SampleCard::write(root, SampleCardOptions{12, 0.05, 3}, &error)) << error.toStdString();
        AppState::Environment environment;
        environment.sessionDirectory = temp.path() + "/sessions";
        environment.preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
        environment.videoOutput = VideoPlayer::Output::Headless;
        environment.volumeWatcher = volumes.factory();
        state = std::make_unique<AppState>(std::move(environment));
        state->start();
        state->offerFolderCard(CardInfo{root, root, "CARD"});
        state->startCulling();
        ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
    }

    // Rates the first shot with two files (a RAW and its JPEG, where the card has one) and the
    // first photo after it, rejects the shot after that, and gives the next one a rating that is
    // then cleared. Returns the rated keepers.
    std::vector<MediaItem> rateAndReject()
    {
        const auto& items = state->session()->items();
        size_t pair = 0;
        while (pair < items.size() && items[pair].fileURLs().size() < 2)
            ++pair;
        // The steps below use pair to pair + 3, so pair may be at most size - 4: of 12 shots, 8
        // still fits and 9 falls back to 0. A search that found no pair ends at size and falls
        // back too.
        if (pair >= items.size() - 3)
            pair = 0;
        state->setRating(items[pair].id(), 4);
        state->setRating(items[pair + 1].id(), 2);
        state->session()->toggleReject(items[pair + 2].id());
        state->setRating(items[pair + 2].id(), 5); // a reject's rating goes nowhere
        state->setRating(items[pair + 3].id(), 3);
        state->setRating(items[pair + 3].id(), 0);
        // The reject was toggled on the session itself, past the state, so the state is told of
        // the change here.
        state->sessionChanged();
        return {items[pair], items[pair + 1]};
    }

    void deleteAndWaitForTheSummary()
    {
        state->finishCulling();
        state->deleteRejects();
        ASSERT_TRUE(waitUntil([&] { return state->phase().is(AppPhase::Case::summary); }));
    }

    QTemporaryDir temp;
    QString root;
    FedVolumes volumes;
    std::unique_ptr<AppState> state;
};

}

TEST_F(AppStateRatings, theDeleteRunLeavesSidecarsBesideExactlyTheRatedKeepers)
{
    const std::vector<MediaItem> rated = rateAndReject();
    ASSERT_NO_FATAL_FAILURE(deleteAndWaitForTheSummary());
    EXPECT_EQ(sidecarsBelow(root), sidecarsOf(rated));
    ASSERT_TRUE(state->sidecarResult());
    EXPECT_EQ(state->sidecarResult()->shots, 2);
    EXPECT_EQ(state->sidecarResult()->failed(), 0);

    QFile log(temp.path() + "/deletions.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The log names a sidecar by its path below the card, between tabs, so a longer path that
    // merely contains it does not match.
    for (const QString& sidecar : sidecarsOf(rated))
        EXPECT_TRUE(text.contains('\t' + sidecar.mid(root.size() + 1).toUtf8() + '\t')) << text.toStdString();
    // The count rules out log entries for sidecars beyond the expected ones.
    EXPECT_EQ(text.count("\twritten\n"), sidecarsOf(rated).size()) << text.toStdString();
}

TEST_F(AppStateRatings, turnedOffNothingIsWritten)
{
    state->preferences().setValue(AppState::writeRatingSidecarsKey, false);
    rateAndReject();
    ASSERT_NO_FATAL_FAILURE(deleteAndWaitForTheSummary());
    EXPECT_EQ(sidecarsBelow(root), QStringList());
    // Turned off leaves no result at all, which differs from a result that counts no shots.
    EXPECT_FALSE(state->sidecarResult());
}

TEST_F(AppStateRatings, theMenuWritesWithoutDeleting)
{
    const std::vector<MediaItem> rated = rateAndReject();
    const std::vector<MediaItem> rejected = state->session()->rejectedItems();
    QSignalSpy written(state.get(), &AppState::ratingsWritten);
    state->writeRatingsToCard();
    ASSERT_TRUE(waitUntil([&] { return written.count() == 1; }));
    EXPECT_EQ(sidecarsBelow(root), sidecarsOf(rated));
    EXPECT_EQ(state->sidecarResult()->shots, 2);
    EXPECT_EQ(state->phase(), AppPhase::culling());
    for (const MediaItem& item : rejected)
        for (const QString& file : item.fileURLs())
            EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
}

// Only the card's locked flag changes, not the folder on disk, so the refusal comes from the flag.
// It is still announced by ratingsWritten, with a reason and no sidecars.
TEST_F(AppStateRatings, aLockedCardSaysItCannotTakeThem)
{
    rateAndReject();
    CardInfo locked = *state->card();
    locked.locked = true;
    AppStateTestAccess::setCard(*state, locked);
    QSignalSpy written(state.get(), &AppState::ratingsWritten);
    state->writeRatingsToCard();
    ASSERT_TRUE(waitUntil([&] { return written.count() == 1; }));
    ASSERT_TRUE(state->sidecarResult());
    EXPECT_TRUE(state->sidecarResult()->refusal);
    EXPECT_TRUE(state->sidecarResult()->sidecars.isEmpty());
    EXPECT_EQ(sidecarsBelow(root), QStringList());
}
