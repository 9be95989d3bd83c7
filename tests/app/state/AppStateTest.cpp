/*
 * Drives a state through card, scan, cull, review, delete and summary, and checks its phase, its
 * session and the saved cull. Most tests use a fixture whose states share one temporary card,
 * sessions folder and settings file, so a later state finds what an earlier one saved. Scans,
 * delete runs and debounced saves finish after the call that starts them, so tests wait for a
 * condition before they look. Changes made on the session itself are then reported with
 * sessionChanged or cursorMoved, which leads to a save. The transition table sets the phase
 * directly, without starting the state.
 */
#include "state/AppState.h"
#include "AppStateTestAccess.h"
#include "FedVolumes.h"
#include "QtPrinters.h"
#include "SampleCard.h"
#include "TestApplication.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThreadPool>
#include <QSignalSpy>
#include <cstdio>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

inline void PrintTo(const AppPhase& phase, std::ostream* os) { *os << phase.description().toStdString(); }

// Every file below a folder, relative to it.
QStringList filesBelow(const QString& root)
{
    QStringList files;
    // Hidden and system entries count too, so a stray dot file left on the card shows up when two
    // listings are compared.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next().mid(root.size() + 1));
    files.sort();
    return files;
}

// Gives absolute paths the form filesBelow returns. Each path must lie below root, which is cut
// off with its slash: with root /t/card, /t/card/DCIM/A.JPG becomes DCIM/A.JPG.
QStringList relative(const QStringList& paths, const QString& root)
{
    QStringList out;
    for (const QString& path : paths)
        out.append(path.mid(root.size() + 1));
    return out;
}

// Refuses to remove one file and passes everything else to the real file system.
class RefusingFileManager : public LocalFileManager {
public:
    explicit RefusingFileManager(QString refused) : m_refused(std::move(refused)) {}
    std::optional<QString> removeItem(const QString& path, const Removal& expected) override
    {
        // Compared as plain text, so the refused path must be spelled as the delete run spells it;
        // the tests take it from a scanned item. The text returned here comes back as the reason
        // in deleteFailures.
        if (path == m_refused)
            return QStringLiteral("Operation not permitted");
        return LocalFileManager::removeItem(path, expected);
    }

    const QString& refused() const { return m_refused; }

private:
    QString m_refused;
};

// A sample card, a sessions folder and a settings file, all temporary, and states built on them.
class AppStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        // A temporary folder can sit behind a symbolic link. With the link resolved here, paths
        // built from root match resolved ones as text.
        root = QFileInfo(temp.path()).canonicalFilePath();
        cardRoot = root + "/card";
        QString error;
        ASSERT_TRUE(SampleCard::write(cardRoot, SampleCardOptions{12, 0.05, 7}, &error)) << error.toStdString();
        card = CardInfo{cardRoot, "0000-TEST", "CARD"};
    }

    // Can be called again within a test: the new state works on the same card, sessions folder and
    // settings file. The default leaves the file manager in the environment empty; a test that
    // needs a removal to fail passes its own.
    std::unique_ptr<AppState> makeState(std::shared_ptr<FileManager> files = {})
    {
        AppState::Environment environment;
        environment.fileManager = std::move(files);
        environment.sessionDirectory = root + "/sessions";
        environment.preferences = std::make_shared<Preferences>(root + "/Kestrel.conf");
        environment.videoOutput = VideoPlayer::Output::Headless;
        environment.volumeWatcher = volumes.factory();
        auto state = std::make_unique<AppState>(std::move(environment));
        volumes.set({card});
        state->start();
        return state;
    }

    // Selects the card and waits for its scan to land in culling.
    void startCull(AppState& state)
    {
        // Selected by hand, so the test need not wait for the volume watcher to report the card.
        state.selectCard(card);
        state.startCulling();
        EXPECT_EQ(state.phase(), AppPhase::scanning());
        // A fatal failure in here returns only from this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(waitUntil([&] { return state.phase() == AppPhase::culling(); })) << state.phase().description().toStdString();
        ASSERT_NE(state.session(), nullptr);
    }

    // Toggles, so on a shot already rejected this would take the rejection back. The decision and
    // the cursor move are reported separately, since both were made on the session without the
    // state.
    void rejectCurrentAndAdvance(AppState& state)
    {
        state.session()->toggleRejectCurrent();
        state.sessionChanged();
        state.session()->advance();
        state.cursorMoved();
    }

    // Opens a store on the same folder only to ask for the path. The result is used unchecked, so
    // the sessions folder must be usable when this is called.
    QString sessionFile() const { return SessionStore::create(root + "/sessions")->fileURL(card.volumeUUID); }

    QTemporaryDir temp;
    QString root;
    QString cardRoot;
    CardInfo card;
    FedVolumes volumes;
};

TEST_F(AppStateTest, WholeCullDeletesExactlyTheRejectedShots)
{
    auto state = makeState();
    std::vector<AppPhase> phases;
    QObject::connect(state.get(), &AppState::phaseChanged, [&] { phases.push_back(state->phase()); });
    ASSERT_NO_FATAL_FAILURE(startCull(*state));
    const QStringList before = filesBelow(cardRoot);

    // Reject three in a row, undo the third, then rescue the first in review: the second stays.
    for (int i = 0; i < 3; ++i)
        rejectCurrentAndAdvance(*state);
    EXPECT_EQ(state->session()->rejectedCount(), 3);
    // Shots 0, 1 and 2 are rejected and the cursor is at 3. Undo takes back the last decision and
    // returns to its shot, which leaves two rejects and index 2.
    state->undoDecision();
    EXPECT_EQ(state->session()->rejectedCount(), 2);
    EXPECT_EQ(state->session()->currentIndex(), 2);
    // A copy, because it is still needed for its files after the delete run, when the session is
    // gone.
    const MediaItem second = state->session()->items()[1];

    state->finishCulling();
    EXPECT_EQ(state->phase(), AppPhase::review());
    state->setReviewSelection(0);
    // The selection stays at 0 after the rescue, but the list has shrunk, so it now points at the
    // second shot.
    state->rescueSelectedReject();
    ASSERT_EQ(state->session()->rejectedCount(), 1);
    EXPECT_EQ(state->session()->rejectedItems()[0].id(), second.id());
    EXPECT_EQ(state->reviewSelection(), 0);

    // Progress and the deleted total count files, while kept counts shots. A rejected shot of two
    // files gives a total of 2 and one shot fewer kept.
    const qint64 total = second.fileURLs().size();
    const qint64 kept = qint64(state->session()->items().size()) - 1;
    phases.clear();
    state->deleteRejects();
    ASSERT_TRUE(waitUntil([&] { return state->phase().is(AppPhase::Case::summary); }));

    std::vector<AppPhase> expected;
    // One step is announced before the first removal and one after each file: for two files 0 of
    // 2, 1 of 2, 2 of 2, then the summary. The list was cleared before the run, so a repeated or
    // skipped step fails the comparison.
    for (qint64 done = 0; done <= total; ++done)
        expected.push_back(AppPhase::deleting(done, total));
    expected.push_back(AppPhase::summary(total, 0, kept));
    EXPECT_EQ(phases, expected);

    // Comparing the whole listing, not just the deleted names, also catches a file removed or
    // added by mistake.
    QStringList remaining = before;
    for (const QString& gone : relative(second.fileURLs(), cardRoot))
        remaining.removeOne(gone);
    EXPECT_EQ(filesBelow(cardRoot), remaining);

    state->summaryDone();
    EXPECT_EQ(state->phase(), AppPhase::cardReady(false));
    EXPECT_EQ(state->session(), nullptr);
    // Flushed first, so a save still pending would have written its file by the time its absence
    // is checked.
    state->sessionSaver().flush();
    EXPECT_FALSE(QFile::exists(sessionFile()));
}

TEST_F(AppStateTest, RefusedRemovalKeepsTheShotRejectedForNextTime)
{
    // Reject the first two shots; the refused file belongs to the second.
    std::shared_ptr<RefusingFileManager> files;
    std::unique_ptr<AppState> state;
    {
        // The files of a shot are known only after a scan, so a first state finds the path to
        // refuse. It is gone before the state under test is built.
        auto probe = makeState();
        ASSERT_NO_FATAL_FAILURE(startCull(*probe));
        const QString refused = probe->session()->items()[1].fileURLs().constLast();
        files = std::make_shared<RefusingFileManager>(refused);
    }
    state = makeState(files);
    ASSERT_NO_FATAL_FAILURE(startCull(*state));
    rejectCurrentAndAdvance(*state);
    rejectCurrentAndAdvance(*state);
    const QString keptId = state->session()->items()[1].id();
    state->finishCulling();
    state->deleteRejects();
    ASSERT_TRUE(waitUntil([&] { return state->phase().is(AppPhase::Case::summary); }));
    // One refused file is one failure, even though the first shot went through completely.
    EXPECT_EQ(state->phase().failed(), 1);
    EXPECT_EQ(state->deleteFailures(),
              (QList<DeleteResult::Failure>{{files->refused(), QStringLiteral("Operation not permitted")}}));

    state->sessionSaver().flush();
    const auto snapshot = state->sessionStore()->load(card.volumeUUID);
    ASSERT_TRUE(snapshot.has_value());
    // The first shot is deleted and drops out of the saved cull; the second stays rejected because
    // one of its files is still there. The index starts over at 0.
    EXPECT_EQ(snapshot->rejectedIDs, QSet<QString>{keptId});
    EXPECT_EQ(snapshot->currentIndex, 0);

    state->summaryDone();
    // True means there is a cull to resume, here the shot whose file was refused.
    EXPECT_EQ(state->phase(), AppPhase::cardReady(true));
}

TEST_F(AppStateTest, ASavedCullResumesInANewState)
{
    QSet<QString> rejected;
    {
        auto state = makeState();
        ASSERT_NO_FATAL_FAILURE(startCull(*state));
        // Rejects shot 0, skips shot 1 and rejects shot 2, which leaves the cursor at 3. The gap
        // makes sure the restored rejects are the right shots and not just the right number.
        rejectCurrentAndAdvance(*state);
        state->session()->advance();
        rejectCurrentAndAdvance(*state);
        rejected = state->session()->rejectedIDs();
        EXPECT_EQ(state->session()->currentIndex(), 3);
        // Going away right after a change still writes it.
    }
    // The first state ended without a flush, so a resumable card here means that its pending save
    // was written on the way out.
    auto resumed = makeState();
    resumed->selectCard(card);
    EXPECT_EQ(resumed->phase(), AppPhase::cardReady(true));
    ASSERT_NO_FATAL_FAILURE(startCull(*resumed));
    EXPECT_EQ(resumed->session()->rejectedIDs(), rejected);
    EXPECT_EQ(resumed->session()->currentIndex(), 3);
}

TEST_F(AppStateTest, SnapshotIdsThatNoLongerExistAreDropped)
{
    auto store = SessionStore::create(root + "/sessions");
    ASSERT_TRUE(store.has_value());
    QString known;
    {
        // This state only supplies the id of a real shot. It ends before the snapshot below is
        // saved, so nothing it writes can replace that snapshot.
        auto state = makeState();
        ASSERT_NO_FATAL_FAILURE(startCull(*state));
        known = state->session()->items()[2].id();
    }
    // save returns an error when it fails, so no value means the snapshot was written. It mixes
    // one id from the card with one that is not there.
    ASSERT_FALSE(store->save(SessionSnapshot(card.volumeUUID, "0", {known, "999_CAM/GONE"}, 1,
                                             QDateTime::currentDateTimeUtc()))
                     .has_value());
    auto state = makeState();
    ASSERT_NO_FATAL_FAILURE(startCull(*state));
    EXPECT_EQ(state->session()->rejectedIDs(), QSet<QString>{known});
    // Dropping an unknown id leaves the saved position alone.
    EXPECT_EQ(state->session()->currentIndex(), 1);
}

TEST_F(AppStateTest, BurstOfChangesWritesOnceWithTheLastState)
{
    auto state = makeState();
    ASSERT_NO_FATAL_FAILURE(startCull(*state));
    // Runs without a wait between changes, so all fifty fall into one debounce period. With 12
    // shots the last jump would go to 49 % 12 = 1, and that index must be the one on disk.
    for (int i = 0; i < 50; ++i) {
        state->session()->jump(i % state->session()->items().size());
        state->sessionChanged();
    }
    const qint64 last = state->session()->currentIndex();
    // Still zero: a change only schedules a write and does not perform it during the call.
    EXPECT_EQ(state->sessionSaver().completedWrites(), 0);
    ASSERT_TRUE(waitUntil([&] { return state->sessionSaver().completedWrites() > 0; }));
    // Give a second write every chance to appear.
    waitUntil([] { return false; }, 2 * SessionSaver::debounceMilliseconds);
    EXPECT_EQ(state->sessionSaver().completedWrites(), 1);
    EXPECT_EQ(state->sessionStore()->load(card.volumeUUID)->currentIndex, last);
}

TEST_F(AppStateTest, PendingSaveCompletesAfterTheCardIsDropped)
{
    auto state = makeState();
    ASSERT_NO_FATAL_FAILURE(startCull(*state));
    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    // Taken now, because the session is dropped before the save lands. The pending save must
    // therefore carry its own copy of the rejects and of the card's id.
    const QSet<QString> rejected = state->session()->rejectedIDs();

    // As when the card's volume goes away.
    AppStateTestAccess::setCard(*state, std::nullopt);
    AppStateTestAccess::setSession(*state, nullptr);
    state->sessionChanged(); // only the counter moves now
    ASSERT_TRUE(waitUntil([&] { return state->sessionSaver().completedWrites() == 1; }));
    EXPECT_EQ(state->sessionStore()->load(card.volumeUUID)->rejectedIDs, rejected);
}

TEST_F(AppStateTest, SaveWaitingAtDeleteTimeNeverBringsTheFileBack)
{
    auto state = makeState();
    ASSERT_NO_FATAL_FAILURE(startCull(*state));
    rejectCurrentAndAdvance(*state);
    state->finishCulling(); // schedules a save of the pre-delete cull
    state->deleteRejects();
    ASSERT_TRUE(waitUntil([&] { return state->phase().is(AppPhase::Case::summary); }));
    // Waits past the debounce period and then flushes, so a late save has had both ways to run
    // before the file's absence is checked.
    waitUntil([] { return false; }, 2 * SessionSaver::debounceMilliseconds);
    state->sessionSaver().flush();
    EXPECT_FALSE(QFile::exists(sessionFile()));
}

// The user's pace: a deliberate pause between two key presses, not a wait for a result.
void pauseFor(int milliseconds)
{
    // The condition never holds, so waitUntil runs for its full time.
    waitUntil([] { return false; }, milliseconds);
}

// Rejects five shots 150 ms apart, leaves with Escape and comes back with Return 50 ms later: every
// step lands inside the saver's 300 ms, so the file on disk is older than the cull left behind.
// Alone, and on a card whose file holds what a delete run left rejected (shot 10) at index 0.
TEST_F(AppStateTest, QuickResumeKeepsTheLatestCull)
{
    for (const bool afterDelete : {false, true}) {
        SCOPED_TRACE(afterDelete ? "after a delete run" : "fresh card");
        // Both rounds use the same card id, so the file of the first round would otherwise be
        // resumed in the second.
        QFile::remove(sessionFile());
        std::shared_ptr<RefusingFileManager> files;
        if (afterDelete) {
            // As in the refused removal test, a first state finds the file to refuse, here the
            // last one of shot 10.
            auto probe = makeState();
            ASSERT_NO_FATAL_FAILURE(startCull(*probe));
            files = std::make_shared<RefusingFileManager>(probe->session()->items()[10].fileURLs().constLast());
        }
        auto state = makeState(files);
        ASSERT_NO_FATAL_FAILURE(startCull(*state));
        QSet<QString> expected;
        if (afterDelete) {
            state->session()->jump(10);
            state->session()->toggleRejectCurrent();
            expected.insert(state->session()->items()[10].id());
            state->navigateToReview();
            state->deleteRejects();
            ASSERT_TRUE(waitUntil([&] { return state->phase().is(AppPhase::Case::summary); }));
            ASSERT_EQ(state->phase().failed(), 1);
            state->summaryDone();
            state->startCulling();
            ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
            ASSERT_EQ(state->session()->rejectedIDs(), expected);
            // This is the older cull on disk that the quick resume must not fall back to: shot 10
            // rejected, cursor at 0.
            ASSERT_EQ(state->session()->currentIndex(), 0);
        }

        for (int i = 0; i < 5; ++i) {
            // Noted before the call below, which moves the cursor on to the next shot.
            expected.insert(state->session()->currentItem()->id());
            rejectCurrentAndAdvance(*state);
            pauseFor(150);
        }
        ASSERT_EQ(state->session()->currentIndex(), 5);
        state->returnToCardScreen();
        // The last change is then 150 + 50 = 200 ms old, still short of the 300 ms after which it
        // is saved. The resume must use the cull just left and not the file.
        pauseFor(50);
        state->startCulling();
        ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
        EXPECT_EQ(state->session()->rejectedIDs(), expected);
        EXPECT_EQ(state->session()->currentIndex(), 5);

        // Counted before the move, so the wait below ends on a write that followed it. The file
        // must then hold the resumed rejects and index 6, one past the 5 restored.
        const int written = state->sessionSaver().completedWrites();
        state->session()->advance();
        state->cursorMoved();
        ASSERT_TRUE(waitUntil([&] { return state->sessionSaver().completedWrites() > written; }));
        const auto onDisk = state->sessionStore()->load(card.volumeUUID);
        ASSERT_TRUE(onDisk.has_value());
        EXPECT_EQ(onDisk->rejectedIDs, expected);
        EXPECT_EQ(onDisk->currentIndex, 6);
    }
}

// Tab away and back before the save of the cull just left has landed: the card is still resumable.
TEST_F(AppStateTest, CardLeftAMomentAgoIsResumable)
{
    auto state = makeState();
    ASSERT_NO_FATAL_FAILURE(startCull(*state));
    rejectCurrentAndAdvance(*state);
    state->returnToCardScreen();
    // Selecting the other card is enough to leave this one; it is never scanned, so its folder
    // need not exist.
    state->selectCard(CardInfo{root + "/other", "0000-OTHER", "OTHER"});
    EXPECT_EQ(state->phase(), AppPhase::cardReady(false));
    state->selectCard(card);
    EXPECT_EQ(state->phase(), AppPhase::cardReady(true));
}

// A saved cull too large to judge at once is read off the interface thread: the card is offered
// afresh until the file turns out to hold a cull, and the cull then resumes from it.
TEST_F(AppStateTest, LargeSavedCullIsReadOffTheInterfaceThread)
{
    QSet<QString> ids;
    // Ids are padded to five digits, from IMG_00000 to IMG_19999. Each is 18 characters long, so
    // the ids alone come to 360,000 characters.
    for (int i = 0; ids.size() < 20000; ++i)
        ids.insert(QStringLiteral("999_GONE/IMG_%1").arg(i, 5, 10, QLatin1Char('0')));
    auto store = SessionStore::create(root + "/sessions");
    ASSERT_FALSE(store->save(SessionSnapshot(card.volumeUUID, "0", ids, 4, QDateTime::currentDateTimeUtc())));
    // Checks the premise: a file at or below this size could be judged at once, and the test would
    // no longer cover the background read.
    ASSERT_GT(*store->fileBytes(card.volumeUUID), AppState::quickLoadBytes);

    auto state = makeState();
    state->selectCard(card);
    // The first answer comes before the file has been read; it turns to true once the read finds a
    // cull.
    EXPECT_EQ(state->phase(), AppPhase::cardReady(false));
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::cardReady(true); }));
    EXPECT_TRUE(state->savedCullProblem().isEmpty());
    ASSERT_NO_FATAL_FAILURE(startCull(*state));
    EXPECT_EQ(state->session()->currentIndex(), 4);
}

// A file larger than any card's cull is refused unread and the card screen says so; the cull starts
// afresh, and its first save replaces the file.
TEST_F(AppStateTest, SavedCullBeyondWhatACardHoldsIsRefused)
{
    // The state's start prunes culls it cannot use in the background, a file of this size among them:
    // the file arrives once that is done, or the prune could take it before the card is selected.
    auto state = makeState();
    QThreadPool::globalInstance()->waitForDone();
    const QString file = sessionFile();
    {
        QFile huge(file);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // One byte past the limit, the smallest size that is too large.
        ASSERT_TRUE(huge.resize(SessionStore::maxFileBytes + 1)); // sparse: no disk is used
    }
    state->selectCard(card);
    EXPECT_EQ(state->phase(), AppPhase::cardReady(false));
    EXPECT_TRUE(state->savedCullProblem().contains("bytes, more than")) << state->savedCullProblem().toStdString();
    ASSERT_NO_FATAL_FAILURE(startCull(*state));
    // An empty cull at index 0 shows that nothing was taken from the refused file.
    EXPECT_TRUE(state->session()->rejectedIDs().isEmpty());
    EXPECT_EQ(state->session()->currentIndex(), 0);

    rejectCurrentAndAdvance(*state);
    // Puts the new cull on disk at once. Selecting the card again then judges that file, and the
    // earlier problem is cleared.
    state->sessionSaver().flush();
    state->selectCard(card);
    EXPECT_EQ(state->phase(), AppPhase::cardReady(true));
    EXPECT_TRUE(state->savedCullProblem().isEmpty());
}

// A save that cannot reach the disk is announced with its reason and leaves what was there; the
// error clears once a save goes through again.
TEST_F(AppStateTest, FailedSaveIsAnnouncedUntilASaveSucceeds)
{
    // A way to make saving fail and the way to undo it. Both get the sessions folder and the
    // card's file in it, and use the one they need.
    struct Case {
        const char* name;
        std::function<void(const QString& sessions, const QString& file)> spoil;
        std::function<void(const QString& sessions, const QString& file)> mend;
    };
    const std::vector<Case> cases{
        {"folder in the file's place", [](const QString&, const QString& file) { QDir().mkpath(file); },
         [](const QString&, const QString& file) { QDir(file).removeRecursively(); }},
        {"file in the sessions folder's place",
         [](const QString& sessions, const QString&) {
             QDir(sessions).removeRecursively();
             QFile placeholder(sessions);
             placeholder.open(QIODevice::WriteOnly);
         },
         [](const QString& sessions, const QString&) {
             QFile::remove(sessions);
             QDir().mkpath(sessions);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = makeState();
        ASSERT_NO_FATAL_FAILURE(startCull(*state));
        EXPECT_TRUE(state->saveError().isEmpty());
        QSignalSpy failed(state.get(), &AppState::saveFailed);
        QSignalSpy changed(state.get(), &AppState::saveErrorChanged);
        // Both paths are worked out before anything is spoiled, because sessionFile needs a usable
        // sessions folder.
        const QString sessions = root + "/sessions", file = sessionFile();
        c.spoil(sessions, file);

        rejectCurrentAndAdvance(*state);
        ASSERT_TRUE(waitUntil([&] { return failed.count() > 0; }));
        EXPECT_FALSE(state->saveError().isEmpty());
        EXPECT_EQ(failed.first().first().toString(), state->saveError());
        // Counts changes of the error text, not failed saves: one when it appears and, further
        // down, a second when it clears.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_FALSE(state->sessionStore()->load(card.volumeUUID).has_value());

        c.mend(sessions, file);
        // Mending alone does not save anything; it takes another change to start the save that
        // clears the error.
        rejectCurrentAndAdvance(*state);
        ASSERT_TRUE(waitUntil([&] { return state->saveError().isEmpty(); })) << state->saveError().toStdString();
        EXPECT_EQ(changed.count(), 2);
        ASSERT_TRUE(state->sessionStore()->load(card.volumeUUID).has_value());
        EXPECT_EQ(state->sessionStore()->load(card.volumeUUID)->rejectedIDs, state->session()->rejectedIDs());
        // The next case uses the same path, so the cull of this one is removed first.
        QFile::remove(file);
    }
}

// Without a folder for saved culls nothing can be saved, and the state says why from the start.
TEST_F(AppStateTest, NoFolderForSavedCullsIsASaveError)
{
    // A plain file where the folder belongs blocks its creation whatever rights the test runs
    // with, which a read-only parent folder would not do for root.
    QFile placeholder(root + "/sessions");
    ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly));
    auto state = makeState();
    EXPECT_FALSE(state->sessionStore().has_value());
    EXPECT_TRUE(state->saveError().contains(root + "/sessions")) << state->saveError().toStdString();
}

TEST_F(AppStateTest, PlayVideoStartsAPlayerOnlyForClips)
{
    auto state = makeState();
    ASSERT_NO_FATAL_FAILURE(startCull(*state));
    const auto& items = state->session()->items();
    // What makes a shot a clip here is its video file, so a shot without one stands for the
    // stills.
    const auto clip = std::find_if(items.begin(), items.end(), [](const MediaItem& i) { return i.videoURL(); });
    const auto still = std::find_if(items.begin(), items.end(), [](const MediaItem& i) { return !i.videoURL(); });
    ASSERT_NE(clip, items.end());
    state->playVideo(*still);
    EXPECT_EQ(state->videoPlayer(), nullptr);
    state->playVideo(*clip);
    ASSERT_NE(state->videoPlayer(), nullptr);
    // A player that exists may still be idle; a rate above zero shows that the clip is really
    // running.
    EXPECT_TRUE(waitUntil([&] { return state->videoPlayer()->rate() > 0; }));
    // Moving to another shot ends playback and lets go of the player.
    state->cursorMoved();
    EXPECT_EQ(state->videoPlayer(), nullptr);
}

// The phase machine for the operations that need no card detection, as (start, operation, result).
TEST(AppStatePhases, TransitionTable)
{
    testApplication();
    QTemporaryDir temp;
    // What the state holds before the operation. A session is set only together with a card.
    enum Setup { noCard, cardOnly, cardAndSession };
    struct Row {
        const char* name;
        AppPhase from;
        Setup setup;
        std::function<void(AppState&)> operation;
        AppPhase to;
    };
    const auto startCulling = [](AppState& s) { s.startCulling(); };
    const auto finishCulling = [](AppState& s) { s.finishCulling(); };
    const auto returnToCard = [](AppState& s) { s.returnToCardScreen(); };
    const auto toCard = [](AppState& s) { s.navigateToCard(); };
    const auto toCull = [](AppState& s) { s.navigateToCull(); };
    const auto toReview = [](AppState& s) { s.navigateToReview(); };
    const auto deleteRejects = [](AppState& s) { s.deleteRejects(); };
    const auto progress = [](AppState& s) { s.deleteProgressed(2, 5); };
    const auto done = [](AppState& s) { s.summaryDone(); };
    const std::vector<Row> rows{
        {"start needs cardReady", AppPhase::culling(), cardAndSession, startCulling, AppPhase::culling()},
        {"start needs a card", AppPhase::cardReady(true), noCard, startCulling, AppPhase::cardReady(true)},
        {"start scans", AppPhase::cardReady(false), cardOnly, startCulling, AppPhase::scanning()},
        {"finish from anywhere", AppPhase::noMedia(), noCard, finishCulling, AppPhase::review()},
        {"back to card screen without a card", AppPhase::waitingForCard(), noCard, returnToCard,
         AppPhase::cardReady(true)},
        {"back to card screen refused while deleting", AppPhase::deleting(1, 4), cardAndSession, returnToCard,
         AppPhase::deleting(1, 4)},
        {"card step refused while deleting", AppPhase::deleting(1, 4), cardAndSession, toCard,
         AppPhase::deleting(1, 4)},
        {"card step without a card", AppPhase::review(), noCard, toCard, AppPhase::waitingForCard()},
        {"card step with card, no session", AppPhase::noMedia(), cardOnly, toCard, AppPhase::cardReady(false)},
        {"card step with a session", AppPhase::review(), cardAndSession, toCard, AppPhase::cardReady(true)},
        {"cull step needs a session", AppPhase::cardReady(false), cardOnly, toCull, AppPhase::cardReady(false)},
        {"cull step refused while deleting", AppPhase::deleting(0, 2), cardAndSession, toCull,
         AppPhase::deleting(0, 2)},
        {"cull step", AppPhase::review(), cardAndSession, toCull, AppPhase::culling()},
        {"review step needs a session", AppPhase::cardReady(false), cardOnly, toReview, AppPhase::cardReady(false)},
        {"review step", AppPhase::culling(), cardAndSession, toReview, AppPhase::review()},
        {"delete needs a card", AppPhase::review(), noCard, deleteRejects, AppPhase::review()},
        {"progress sets deleting from anywhere", AppPhase::waitingForCard(), noCard, progress,
         AppPhase::deleting(2, 5)},
        {"done with failures", AppPhase::summary(3, 2, 7), cardAndSession, done, AppPhase::cardReady(true)},
        {"done without failures", AppPhase::summary(3, 0, 7), cardAndSession, done, AppPhase::cardReady(false)},
        {"done only from the summary", AppPhase::review(), cardAndSession, done, AppPhase::review()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a state of its own, never started, so no phase or session carries over
        // from the row before and no volume can change the phase.
        AppState::Environment environment;
        environment.sessionDirectory = temp.path() + "/sessions";
        environment.preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
        AppState state(environment);
        if (row.setup != noCard)
            AppStateTestAccess::setCard(state, CardInfo{temp.path() + "/nothing-here", "UUID", "CARD"});
        if (row.setup == cardAndSession) {
            // One made-up shot is enough, as these rows need only a session to exist. Its file is
            // never there.
            std::vector<MediaItem> items{MediaItem("D/A", MediaKind::photo, std::nullopt, "/x/D/A.JPG", std::nullopt)};
            AppStateTestAccess::setSession(state, std::make_unique<CullSession>(std::move(items), QSet<QString>{}, 0));
        }
        // Set after the card and the session, so the operation starts from exactly this phase
        // whatever setting those did.
        AppStateTestAccess::setPhase(state, row.from);
        row.operation(state);
        EXPECT_EQ(state.phase(), row.to);
        // Leaving the summary ends the cull, with failures or without, so the session must be gone
        // in both cases.
        if (row.to.is(AppPhase::Case::cardReady) && row.from.is(AppPhase::Case::summary)) {
            EXPECT_EQ(state.session(), nullptr);
        }
    }
}

TEST(AppStateFields, EqualWritesAnnounceNothing)
{
    testApplication();
    QTemporaryDir temp;
    AppState::Environment environment;
    environment.sessionDirectory = temp.path();
    environment.preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
    AppState state(environment);
    QSignalSpy phase(&state, &AppState::phaseChanged);
    QSignalSpy card(&state, &AppState::cardChanged);
    QSignalSpy pan(&state, &AppState::zoomPanChanged);

    // The state begins in this phase, so setting it again is silent. Of the three progress calls
    // the second repeats the first, which leaves two announcements.
    AppStateTestAccess::setPhase(state, AppPhase::waitingForCard());
    state.deleteProgressed(1, 2);
    state.deleteProgressed(1, 2);
    state.deleteProgressed(2, 2);
    EXPECT_EQ(phase.count(), 2);

    const CardInfo info{"/media/CARD", "U", "CARD"};
    state.selectCard(info);
    // A separate copy with equal fields, so the comparison has to go by value.
    state.selectCard(CardInfo(info));
    EXPECT_EQ(card.count(), 1);

    // The pan starts at zero, so this write changes nothing.
    state.setZoomPan(QSizeF(0, 0));
    EXPECT_EQ(pan.count(), 0);
    // The values inside a phase take part in the comparison. Were they ignored, a phase that
    // differs only in its numbers would never be announced.
    EXPECT_NE(AppPhase::cardReady(true), AppPhase::cardReady(false));
    EXPECT_NE(AppPhase::summary(1, 0, 2), AppPhase::summary(1, 0, 3));
}

TEST(AppStateStart, RegistersAutoAdvanceAndPrunesOldCulls)
{
    testApplication();
    QTemporaryDir temp;
    auto store = SessionStore::create(temp.path() + "/sessions");
    ASSERT_TRUE(store.has_value());
    // Both culls are saved before the state exists, because start is what prunes. Ages of 31 days
    // and 1 day fall on either side of the limit.
    store->save(SessionSnapshot("OLD", "0", {}, 0, QDateTime::currentDateTimeUtc().addDays(-31)));
    store->save(SessionSnapshot("NEW", "0", {}, 0, QDateTime::currentDateTimeUtc().addDays(-1)));

    AppState::Environment environment;
    environment.sessionDirectory = temp.path() + "/sessions";
    environment.preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
    AppState state(environment);
    state.start();
    EXPECT_TRUE(state.preferences().boolValue(AppState::autoAdvanceOnRejectKey));
    // The default is registered, not written: the key reads as true while the settings file holds
    // no value for it.
    EXPECT_FALSE(state.preferences().isStored(AppState::autoAdvanceOnRejectKey));
    // Any other reader of the preferences, such as a settings dialog, sees the same default.
    EXPECT_TRUE(Preferences(temp.path() + "/Other.conf").boolValue(AppState::autoAdvanceOnRejectKey));
    EXPECT_FALSE(store->load("OLD").has_value());
    EXPECT_TRUE(store->load("NEW").has_value());
}

}

// An entry the walk leaves out is never shown; the log is the one place that tells of it.
TEST_F(AppStateTest, ScanLogsNamesThatAreNotUtf8)
{
    // The byte 0xFF never occurs in valid UTF-8. The path is put together as bytes and opened with
    // fopen, since going through QString would not keep that byte.
    const QByteArray badPath = QFile::encodeName(cardRoot) + "/DCIM/IMG_\xff.JPG";
    FILE* file = std::fopen(badPath.constData(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);

    // Static, because the handler must be a plain function pointer and so its lambda cannot
    // capture. Cleared next, as a static outlives a single run of the test.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg)
            warnings << text;
    });
    auto state = makeState();
    // Not wrapped in ASSERT_NO_FATAL_FAILURE, so even after a failed scan the test goes on to
    // restore the message handler and remove the file.
    startCull(*state);
    qInstallMessageHandler(previous);
    // Removed by the same bytes it was created with, as a cleanup that works with QString names
    // could miss it.
    std::remove(badPath.constData());
    // Exactly one warning may match, so the skipped name is neither passed over in silence nor
    // reported twice.
    EXPECT_EQ(warnings.filter("1 files and folders on " + cardRoot + " skipped: their names are not valid UTF-8").size(), 1)
        << warnings.join('\n').toStdString();
}
