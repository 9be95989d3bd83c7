/*
 * Drives a real AppState through volumes that come and go, the choice between them, access grants,
 * saved culls and a delete run cut short. Cards are folders under one temporary root, and a fed
 * watcher supplies the list of mounted ones. A test sets that list, builds a state, and after a
 * change calls mount, which also runs the queued work so the state has seen the new list before
 * anything is checked. Sessions and preferences live under the same root, so a second state in one
 * test finds what the first one stored.
 */
#include "state/AppState.h"
#include "CardPrinters.h"
#include "AppStateTestAccess.h"
#include "FedVolumes.h"
#include "QtPrinters.h"
#include "SampleCard.h"
#include "TestApplication.h"
#include "UnlistableFileManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

inline void PrintTo(const AppPhase& phase, std::ostream* os) { *os << phase.description().toStdString(); }

class AnsweringChooser : public FolderChooser {
public:
    std::optional<QString> answer;
    QString startDirectory;
    int asked = 0;
    std::optional<QString> chooseFolder(const QString& start, const QString&, const QString&) override
    {
        ++asked;
        startDirectory = start;
        return answer;
    }
};

// Lets the first removal through and holds the second until released, so that a test can take
// the card away in the middle of a delete run.
class GatedFileManager : public UnlistableFileManager {
public:
    // Runs on the delete run's thread while the test polls isHolding from its own. Only a count of
    // exactly two blocks, so the third and later removals pass straight through.
    std::optional<QString> removeItem(const QString& path, const Removal& expected) override
    {
        std::unique_lock lock(m_mutex);
        if (++m_removals == 2) {
            m_held = true;
            m_changed.notify_all();
            // The wait gives up the mutex, without which isHolding and release could never get in.
            // The predicate also covers spurious wake-ups and a release that came first.
            m_changed.wait(lock, [&] { return m_released; });
        }
        lock.unlock();
        return UnlistableFileManager::removeItem(path, expected);
    }
    bool isHolding()
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_removals = 0;
    bool m_held = false;
    bool m_released = false;
};

// Mount points under a temporary folder: camera cards (sample cards with DCIM) and plain disks.
class AppStateCardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        root = QFileInfo(temp.path()).canonicalFilePath();
    }

    // The UUID follows from the name, so camera("A") has the UUID "UUID-A" and its stored session
    // and grant are found again under it. A failed write is only an EXPECT, since a fatal
    // assertion needs a function that returns void.
    CardInfo camera(const QString& name, int shots = 4)
    {
        const QString path = root + "/media/" + name;
        QString error;
        EXPECT_TRUE(SampleCard::write(path, SampleCardOptions{shots, 0.02, 3}, &error)) << error.toStdString();
        return CardInfo{path, "UUID-" + name, name};
    }
    CardInfo plainDisk(const QString& name)
    {
        const QString path = root + "/media/" + name;
        QDir().mkpath(path + "/Documents");
        return CardInfo{path, "UUID-" + name, name};
    }

    // The volumes must be set before the call, as the settle at the end delivers the first list
    // and the returned state has already picked its card. A file manager passed in replaces the
    // fixture's own, so later refusals through files reach the same object.
    std::unique_ptr<AppState> makeState(std::shared_ptr<UnlistableFileManager> useFiles = {})
    {
        if (useFiles)
            files = useFiles;
        AppState::Environment environment;
        environment.fileManager = files;
        environment.sessionDirectory = root + "/sessions";
        environment.preferences = std::make_shared<Preferences>(root + "/Kestrel.conf");
        environment.videoOutput = VideoPlayer::Output::Headless;
        environment.volumeWatcher = volumes.factory();
        environment.folderChooser = chooser;
        auto state = std::make_unique<AppState>(std::move(environment));
        state->start();
        settle();
        return state;
    }

    // Mounts exactly these volumes and lets the state hear of it.
    void mount(const QList<CardInfo>& cards)
    {
        volumes.set(cards);
        settle();
    }
    // Runs the interface thread's queued work (the watcher's lists arrive as tasks of their own).
    static void settle() { waitUntil([] { return false; }, 20); }

    // Rejects the shot under the cursor and steps on, once per shot. The session is changed
    // directly, so the state is told after each change with sessionChanged and cursorMoved.
    // Callers wrap this in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT in here only leaves
    // the helper and not the test.
    void cullAndReject(AppState& state, int shots)
    {
        state.startCulling();
        ASSERT_TRUE(waitUntil([&] { return state.phase() == AppPhase::culling(); })) << state.phase().description().toStdString();
        for (int i = 0; i < shots; ++i) {
            state.session()->toggleRejectCurrent();
            state.sessionChanged();
            state.session()->advance();
            state.cursorMoved();
        }
    }

    QTemporaryDir temp;
    QString root;
    FedVolumes volumes;
    std::shared_ptr<UnlistableFileManager> files = std::make_shared<UnlistableFileManager>();
    std::shared_ptr<AnsweringChooser> chooser = std::make_shared<AnsweringChooser>();
};

TEST_F(AppStateCardsTest, WatcherListsArriveAfterStartReturns)
{
    const CardInfo a = camera("A");
    volumes.set({a});
    // Built by hand, since makeState settles before it returns and would hide the moment between
    // start and the first list.
    AppState::Environment environment;
    environment.fileManager = files;
    environment.sessionDirectory = root + "/sessions";
    environment.preferences = std::make_shared<Preferences>(root + "/Kestrel.conf");
    environment.volumeWatcher = volumes.factory();
    environment.folderChooser = chooser;
    AppState state(environment);
    state.start();
    EXPECT_NE(state.volumeWatcher(), nullptr);
    // A is already among the volumes, yet the state still has no card: the list comes through the
    // event queue, which waitUntil below runs.
    EXPECT_EQ(state.phase(), AppPhase::waitingForCard());
    ASSERT_TRUE(waitUntil([&] { return state.card() == a; }));
    EXPECT_EQ(state.phase(), AppPhase::cardReady(false));
}

// Each row mounts a set of volumes before launch and checks which one is selected. The order of
// preference is a readable camera card, then the first volume that cannot be listed, then nothing;
// a readable disk without DCIM is not picked.
TEST_F(AppStateCardsTest, PicksTheFirstUsableCard)
{
    enum Kind { cameraCard, plain, unlistableCamera, unlistablePlain, grantedCamera };
    struct Row {
        const char* name;
        std::vector<Kind> volumes;
        int selected; // index into the volumes, -1 for none
        AppPhase phase;
    };
    const std::vector<Row> rows{
        {"nothing mounted", {}, -1, AppPhase::waitingForCard()},
        {"a USB disk without DCIM is listed, never selected", {plain, plain}, -1, AppPhase::waitingForCard()},
        {"two cameras: the first", {cameraCard, cameraCard}, 0, AppPhase::cardReady(false)},
        {"a camera after a plain disk", {plain, cameraCard}, 1, AppPhase::cardReady(false)},
        {"an unlistable volume next to a plain disk", {plain, unlistablePlain}, 1, AppPhase::needsAccess()},
        {"a readable camera goes before an unlistable one", {unlistableCamera, cameraCard}, 1,
         AppPhase::cardReady(false)},
        {"the first unlistable one asks", {unlistablePlain, unlistableCamera}, 0, AppPhase::needsAccess()},
        {"a stored grant opens the card", {unlistableCamera, grantedCamera}, 1, AppPhase::cardReady(false)},
    };
    // Counts on across the rows, so names and UUIDs do not repeat: the second row mounts V1 and
    // V2, the last V13 and V14. The rows share one preferences file, and a reused UUID could meet
    // a grant stored by another row.
    int serial = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        files = std::make_shared<UnlistableFileManager>();
        QList<CardInfo> cards;
        for (const Kind kind : row.volumes) {
            const QString name = QString("V%1").arg(++serial);
            CardInfo card = kind == plain || kind == unlistablePlain ? plainDisk(name) : camera(name, 1);
            if (kind == unlistableCamera || kind == unlistablePlain || kind == grantedCamera)
                files->refuse(card.volumeURL);
            if (kind == grantedCamera) {
                // The grant is the path of a folder below the refused volume. The folder has to
                // exist, since a grant whose folder is gone is forgotten at launch.
                QDir().mkpath(card.volumeURL + "/DCIM/granted");
                Preferences(root + "/Kestrel.conf").setValue("cardBookmark." + card.volumeUUID, card.volumeURL + "/DCIM/granted");
            }
            cards.append(card);
        }
        volumes.set(cards);
        auto state = makeState();
        EXPECT_EQ(state->availableCards(), cards);
        EXPECT_EQ(state->phase(), row.phase);
        if (row.selected < 0)
            EXPECT_EQ(state->card(), std::nullopt);
        else
            EXPECT_EQ(state->card(), cards[row.selected]);
        const bool granted = row.selected >= 0 && row.volumes[size_t(row.selected)] == grantedCamera;
        EXPECT_EQ(state->scopedCardURL().has_value(), granted);
    }
}

// Each row starts a state on its volumes, puts it in a situation with prepare, makes one switch
// with act and checks the card and phase. On the card screen the switch goes through; in the other
// phases both stay as they were.
TEST_F(AppStateCardsTest, TabAndThePickerSwitchOnlyOnTheCardScreen)
{
    const CardInfo a = camera("A", 1), b = camera("B", 1), disk = plainDisk("DISK"), locked = plainDisk("LOCKED");
    files->refuse(locked.volumeURL);
    struct Row {
        const char* name;
        QList<CardInfo> volumes;
        std::function<void(AppState&)> prepare;
        std::function<void(AppState&)> act;
        std::optional<CardInfo> card;
        AppPhase phase;
    };
    const auto tab = [](AppState& s) { s.cycleCard(); };
    const auto none = [](AppState&) {};
    // Sets the phase alone, with no scan, session or delete run behind it, which is enough to see
    // that Tab is ignored there. The phase is captured by value, as the returned function outlives
    // the parameter.
    const auto inPhase = [](AppPhase p) { return [p](AppState& s) { AppStateTestAccess::setPhase(s, p); }; };
    // In the needsAccess row the state picks A by itself, the readable camera, although LOCKED is
    // first in the list. The prepare step therefore goes to LOCKED, and Tab from index 0 leads to
    // A. With no card selected Tab starts at the front of the list, even if that is a disk without
    // media.
    const std::vector<Row> rows{
        {"Tab moves on", {a, b}, none, tab, b, AppPhase::cardReady(false)},
        {"Tab wraps", {a, b}, [&](AppState& s) { s.switchCard(b); }, tab, a, AppPhase::cardReady(false)},
        {"Tab with no card selected takes the first", {disk, locked}, [](AppState& s) { AppStateTestAccess::setCard(s, std::nullopt); },
         tab, disk, AppPhase::noMedia()},
        {"one card: Tab does nothing", {a}, none, tab, a, AppPhase::cardReady(false)},
        {"the picker to the same card does nothing", {a, b}, none, [&](AppState& s) { s.switchCard(a); }, a,
         AppPhase::cardReady(false)},
        {"the picker to a disk without DCIM", {a, disk}, none, [&](AppState& s) { s.switchCard(disk); }, disk,
         AppPhase::noMedia()},
        {"the picker to an unlistable volume", {a, locked}, none, [&](AppState& s) { s.switchCard(locked); },
         locked, AppPhase::needsAccess()},
        {"from needsAccess", {locked, a}, [&](AppState& s) { s.switchCard(locked); }, tab, a,
         AppPhase::cardReady(false)},
        {"not while culling", {a, b}, inPhase(AppPhase::culling()), tab, a, AppPhase::culling()},
        {"not in review", {a, b}, inPhase(AppPhase::review()), tab, a, AppPhase::review()},
        {"not while scanning", {a, b}, inPhase(AppPhase::scanning()), tab, a, AppPhase::scanning()},
        {"not while deleting", {a, b}, inPhase(AppPhase::deleting(1, 3)), tab, a, AppPhase::deleting(1, 3)},
        {"not in the summary", {a, b}, inPhase(AppPhase::summary(1, 0, 2)), tab, a, AppPhase::summary(1, 0, 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        volumes.set(row.volumes);
        auto state = makeState();
        row.prepare(*state);
        row.act(*state);
        EXPECT_EQ(state->card(), row.card);
        EXPECT_EQ(state->phase(), row.phase);
    }
}

TEST_F(AppStateCardsTest, SwitchingSavesTheOutgoingCull)
{
    const CardInfo a = camera("A"), b = camera("B");
    volumes.set({a, b});
    auto state = makeState();
    ASSERT_NO_FATAL_FAILURE(cullAndReject(*state, 1));
    const QSet<QString> rejected = state->session()->rejectedIDs();
    state->returnToCardScreen();
    state->cycleCard();
    EXPECT_EQ(state->card(), b);
    EXPECT_EQ(state->session(), nullptr);
    // Finishes the pending write, so the store below is read only after the outgoing cull is on
    // disk.
    state->sessionSaver().flush();
    EXPECT_EQ(state->sessionStore()->load(a.volumeUUID)->rejectedIDs, rejected);
    state->cycleCard();
    EXPECT_EQ(state->phase(), AppPhase::cardReady(true));
}

TEST_F(AppStateCardsTest, ACardThatGoesAwayComesBackResumable)
{
    const CardInfo a = camera("A"), b = camera("B");
    for (const AppPhase away : {AppPhase::culling(), AppPhase::review()}) {
        SCOPED_TRACE(away.description().toStdString());
        // Both passes use card A and one session folder. Without the removal the second pass would
        // resume the first one's cull rather than start afresh.
        QFile::remove(SessionStore::create(root + "/sessions")->fileURL(a.volumeUUID));
        volumes.set({a});
        auto state = makeState();
        ASSERT_NO_FATAL_FAILURE(cullAndReject(*state, 2));
        const QSet<QString> rejected = state->session()->rejectedIDs();
        const qint64 index = state->session()->currentIndex();
        if (away == AppPhase::review())
            state->finishCulling();
        mount({});
        EXPECT_EQ(state->phase(), AppPhase::waitingForCard());
        EXPECT_EQ(state->card(), std::nullopt);
        EXPECT_EQ(state->session(), nullptr);
        EXPECT_TRUE(state->availableCards().isEmpty());

        // Polls the store instead of flushing, so the cull must reach the disk without the test's
        // help. B is mounted only after that.
        ASSERT_TRUE(waitUntil([&] { return state->sessionStore()->load(a.volumeUUID).has_value(); }));
        mount({b, a});
        // B is first and a camera card: it is picked; A comes back resumable when chosen.
        EXPECT_EQ(state->card(), b);
        state->switchCard(a);
        EXPECT_EQ(state->phase(), AppPhase::cardReady(true));
        state->startCulling();
        ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
        EXPECT_EQ(state->session()->rejectedIDs(), rejected);
        EXPECT_EQ(state->session()->currentIndex(), index);
    }
}

// The new volume has the old UUID but another path and name, so it compares as a different card
// and ends the cull. The stored session is found by UUID.
TEST_F(AppStateCardsTest, RenamedCardCountsAsNewAndResumes)
{
    CardInfo card = camera("EOS_DIGITAL");
    volumes.set({card});
    auto state = makeState();
    ASSERT_NO_FATAL_FAILURE(cullAndReject(*state, 1));
    const QSet<QString> rejected = state->session()->rejectedIDs();

    const QString renamed = root + "/media/HOLIDAY";
    ASSERT_TRUE(QDir().rename(card.volumeURL, renamed));
    const CardInfo after{renamed, card.volumeUUID, "HOLIDAY"};
    // The snapshot must be on disk before the new volume is seen, since that is when the card is
    // judged resumable.
    state->sessionSaver().flush();
    mount({after});
    EXPECT_EQ(state->card(), after);
    EXPECT_EQ(state->session(), nullptr);
    EXPECT_EQ(state->phase(), AppPhase::cardReady(true));
    state->startCulling();
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
    // The same IDs after every path has changed: a shot's ID does not depend on where its card is
    // mounted.
    EXPECT_EQ(state->session()->rejectedIDs(), rejected);
}

TEST_F(AppStateCardsTest, UnmountingOtherCardsOnlyShortensTheList)
{
    const CardInfo a = camera("A"), b = camera("B"), disk = plainDisk("DISK");
    volumes.set({a, disk, b});
    auto state = makeState();
    ASSERT_NO_FATAL_FAILURE(cullAndReject(*state, 1));
    mount({a, b});
    EXPECT_EQ(state->availableCards(), (QList<CardInfo>{a, b}));
    EXPECT_EQ(state->phase(), AppPhase::culling());
    EXPECT_NE(state->session(), nullptr);

    // Ejecting the selected card with another camera card mounted picks that one in the same step.
    mount({b});
    EXPECT_EQ(state->card(), b);
    EXPECT_EQ(state->phase(), AppPhase::cardReady(false));
}

TEST_F(AppStateCardsTest, ACardComingBackDoesNotInterruptAScan)
{
    // The thirty shots on B give the scan more to do, so that A's return is likelier to fall
    // inside it. The checks hold either way, as a finished scan also leaves B selected.
    const CardInfo a = camera("A"), b = camera("B", 30);
    volumes.set({a, b});
    auto state = makeState();
    ASSERT_EQ(state->card(), a);
    mount({b});
    ASSERT_EQ(state->card(), b);
    state->startCulling();
    ASSERT_EQ(state->phase(), AppPhase::scanning());
    mount({a, b});
    EXPECT_EQ(state->card(), b);
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); })) << state->phase().description().toStdString();
    EXPECT_EQ(state->card(), b);
    EXPECT_TRUE(state->session()->items()[0].fileURLs()[0].startsWith(b.volumeURL));
}

TEST_F(AppStateCardsTest, GrantingAccessOpensTheCardAndIsRemembered)
{
    const CardInfo locked = camera("LOCKED", 1);
    files->refuse(locked.volumeURL);
    volumes.set({locked});
    auto state = makeState();
    ASSERT_EQ(state->phase(), AppPhase::needsAccess());

    state->grantAccess(); // cancelled
    EXPECT_EQ(chooser->asked, 1);
    EXPECT_EQ(chooser->startDirectory, locked.volumeURL);
    EXPECT_EQ(state->phase(), AppPhase::needsAccess());
    EXPECT_FALSE(state->preferences().isStored("cardBookmark." + locked.volumeUUID));

    chooser->answer = locked.volumeURL + "/DCIM";
    state->grantAccess();
    EXPECT_EQ(state->phase(), AppPhase::cardReady(false));
    // The scope is the folder the user chose, here DCIM, and not the volume root.
    EXPECT_EQ(state->scopedCardURL(), chooser->answer);
    EXPECT_EQ(state->preferences().stringValue("cardBookmark." + locked.volumeUUID), *chooser->answer);
    state.reset();

    // Next launch: the grant resolves and no one is asked.
    auto next = makeState();
    EXPECT_EQ(next->phase(), AppPhase::cardReady(false));
    EXPECT_EQ(chooser->asked, 2);

    // The granted folder is gone: the grant is forgotten and the card asks again.
    next.reset();
    ASSERT_TRUE(QDir(locked.volumeURL + "/DCIM").removeRecursively());
    auto third = makeState();
    EXPECT_EQ(third->phase(), AppPhase::needsAccess());
    EXPECT_FALSE(third->preferences().isStored("cardBookmark." + locked.volumeUUID));
}

// A state given no chooser (the probe's) shows no dialog: under a core application one could not
// even be made.
TEST_F(AppStateCardsTest, WithoutAChooserGrantingAccessChoosesNoFolder)
{
    const CardInfo locked = camera("LOCKED", 1);
    files->refuse(locked.volumeURL);
    volumes.set({locked});
    chooser.reset();
    auto state = makeState();
    ASSERT_EQ(state->phase(), AppPhase::needsAccess());
    state->grantAccess();
    EXPECT_EQ(state->phase(), AppPhase::needsAccess());
    EXPECT_EQ(state->scopedCardURL(), std::nullopt);
    EXPECT_FALSE(state->preferences().isStored("cardBookmark." + locked.volumeUUID));
}

// Choosing the volume itself makes it readable but shows no DCIM, so the state moves from
// needsAccess to noMedia. The card stays selected, and with nothing to open no grant is kept.
TEST_F(AppStateCardsTest, AGrantForADiskWithoutDcimStoresNothing)
{
    const CardInfo locked = plainDisk("LOCKED");
    files->refuse(locked.volumeURL);
    volumes.set({locked});
    auto state = makeState();
    chooser->answer = locked.volumeURL;
    state->grantAccess();
    EXPECT_EQ(state->phase(), AppPhase::noMedia());
    EXPECT_EQ(state->card(), locked);
    EXPECT_EQ(state->scopedCardURL(), std::nullopt);
    EXPECT_FALSE(state->preferences().isStored("cardBookmark." + locked.volumeUUID));
}

// The gate stops the run inside the second removal, the card is taken away, and then the run goes
// on. That removal still succeeds, because only the list of volumes changed, and the files after
// it are left alone.
TEST_F(AppStateCardsTest, CardRemovedWhileDeletingEndsTheRunWithTheRestFailed)
{
    const CardInfo a = camera("A", 6);
    auto gated = std::make_shared<GatedFileManager>();
    volumes.set({a});
    auto state = makeState(gated);
    ASSERT_NO_FATAL_FAILURE(cullAndReject(*state, 3));
    const std::vector<MediaItem> rejects = state->session()->rejectedItems();
    const qint64 kept = qint64(state->session()->items().size()) - 3;
    // Built in the order of the rejects. The checks by index below hold only if the run removes
    // files in this same order.
    QStringList killList;
    for (const MediaItem& item : rejects)
        killList += item.fileURLs();
    ASSERT_GE(killList.size(), 3);
    state->finishCulling();
    state->deleteRejects();
    ASSERT_TRUE(waitUntil([&] { return gated->isHolding(); }));

    // The card leaves while the second file is being removed; its files stay where they are here,
    // as they would on a card that has been pulled and put back.
    mount({});
    EXPECT_EQ(state->card(), std::nullopt);
    gated->release();
    ASSERT_TRUE(waitUntil([&] { return state->phase().is(AppPhase::Case::summary); })) << state->phase().description().toStdString();
    // With a kill list of five files this is two deleted and three failed. The count of kept shots
    // comes from the cull and is not touched by the failures.
    EXPECT_EQ(state->phase(), AppPhase::summary(2, killList.size() - 2, kept));
    for (qsizetype i = 0; i < killList.size(); ++i)
        EXPECT_EQ(QFile::exists(killList[i]), i >= 2) << killList[i].toStdString();

    // Every shot not wholly deleted stays rejected for the next run.
    state->sessionSaver().flush();
    const auto snapshot = state->sessionStore()->load(a.volumeUUID);
    ASSERT_TRUE(snapshot.has_value());
    QSet<QString> expected;
    // A shot counts as deleted only when all its files are. If the first reject has one file and
    // the second has two, their indexes are 0 and 1, 2: the first is gone, while the second lost
    // file 1 but keeps file 2 and so stays rejected.
    for (const MediaItem& item : rejects) {
        const QStringList itemFiles = item.fileURLs();
        if (std::any_of(itemFiles.begin(), itemFiles.end(), [&](const QString& f) { return killList.indexOf(f) >= 2; }))
            expected.insert(item.id());
    }
    EXPECT_EQ(snapshot->rejectedIDs, expected);

    state->summaryDone();
    EXPECT_EQ(state->phase(), AppPhase::waitingForCard());
    mount({a});
    EXPECT_EQ(state->phase(), AppPhase::cardReady(true));
}

// An offered folder takes the place after the mounted volumes even when it was there first, and a
// camera card mounted later does not take the selection from it.
TEST_F(AppStateCardsTest, AFolderCardStaysAfterTheVolumes)
{
    const CardInfo a = camera("A", 1), folder = camera("FOLDER", 1);
    volumes.set({});
    auto state = makeState();
    state->offerFolderCard(CardInfo{folder.volumeURL, folder.volumeURL, "FOLDER"});
    EXPECT_EQ(state->card()->volumeURL, folder.volumeURL);
    mount({a});
    EXPECT_EQ(state->availableCards().size(), 2);
    EXPECT_EQ(state->availableCards().last().volumeURL, folder.volumeURL);
    EXPECT_EQ(state->card()->volumeURL, folder.volumeURL);
}

// A folder card is listed while its folder exists: moved away, it leaves as an ejected card does,
// and it is back when the folder returns.
TEST_F(AppStateCardsTest, AFolderCardLeavesWithItsFolder)
{
    const CardInfo folder = camera("FOLDER", 1);
    volumes.set({});
    auto state = makeState();
    state->offerFolderCard(CardInfo{folder.volumeURL, folder.volumeURL, "FOLDER"});
    ASSERT_EQ(state->availableCards().size(), 1);
    const QString away = folder.volumeURL + ".moved";
    // The volume list is not touched here: the state has to notice the missing folder by itself,
    // hence the waiting in place of mount.
    ASSERT_TRUE(QDir().rename(folder.volumeURL, away));
    EXPECT_TRUE(waitUntil([&] { return state->availableCards().isEmpty(); }));
    EXPECT_EQ(state->card(), std::nullopt);
    EXPECT_EQ(state->phase(), AppPhase::waitingForCard());
    ASSERT_TRUE(QDir().rename(away, folder.volumeURL));
    EXPECT_TRUE(waitUntil([&] { return state->availableCards().size() == 1; }));
    EXPECT_EQ(state->card()->volumeURL, folder.volumeURL);
}

}
