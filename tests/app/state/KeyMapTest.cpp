// The key map, headless: every phase × key of the map, each edge case, through AppState::handleKeyDown.
#include "state/AppState.h"
#include "AppStateTestAccess.h"
#include "FedVolumes.h"
#include "cards/FolderChooser.h"
#include "QtPrinters.h"
#include "SampleCard.h"
#include "TestApplication.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Key = KeyEvent::Key;
using Case = AppPhase::Case;

// Counts the times access is asked for; the user always cancels.
class CountingChooser : public FolderChooser {
public:
    // The count lives outside the chooser, because the chooser itself disappears into the AppState
    // and a test could not ask it afterwards.
    explicit CountingChooser(int& count) : m_count(count) {}
    std::optional<QString> chooseFolder(const QString&, const QString&, const QString&) override
    {
        ++m_count;
        return std::nullopt;
    }

private:
    int& m_count;
};

// Notes where each question starts and answers with the given folder.
class AnsweringChooser : public FolderChooser {
public:
    // The list of questions belongs to the test and is filled through a reference; the answer is
    // the chooser's own, and an empty one stands for a cancel.
    AnsweringChooser(QStringList& asked, std::optional<QString> answer) : m_asked(asked), m_answer(std::move(answer)) {}
    std::optional<QString> chooseFolder(const QString& startDirectory, const QString&, const QString&) override
    {
        m_asked.append(startDirectory);
        return m_answer;
    }

private:
    QStringList& m_asked;
    std::optional<QString> m_answer;
};

inline void PrintTo(const AppPhase& phase, std::ostream* os) { *os << phase.description().toStdString(); }

// One sample card for the suite; every case gets a fresh state, settings and sessions folder.
class KeyMapTest : public ::testing::Test {
public:
    // Writing the card is done once, since the tests only read it: rejects and ratings go to the
    // session folder that SetUp makes anew.
    static void SetUpTestSuite()
    {
        testApplication();
        cardDir = new QTemporaryDir;
        QString error;
        // Symbolic links in the temporary path are resolved here and in plainFolder() alike, so
        // the two folders are named in the same way.
        const QString root = QFileInfo(cardDir->path()).canonicalFilePath() + "/CARD";
        // The tests lean on what this card holds: at least twelve items, which the Review rows
        // reject, and among the items at least one photo and one clip.
        ASSERT_TRUE(SampleCard::write(root, SampleCardOptions{16, 0.05, 7}, &error)) << error.toStdString();
        card = new CardInfo{root, "KEYMAP", "CARD"};
        // Left empty on purpose: with no DCIM in it, the folder leads to the noMedia phase.
        QDir(cardDir->path()).mkdir("PLAIN");
    }
    static void TearDownTestSuite()
    {
        // The suite owns both through plain static pointers; deleting the QTemporaryDir also
        // removes the card from the disk.
        delete card;
        delete cardDir;
    }

    // Also called by table rows: each row starts from nothing.
    void SetUp() override
    {
        // The old state has to go first: it may still write its save while it is destroyed, and
        // replacing the temporary folder below deletes the place it writes to.
        state.reset();
        temp = std::make_unique<QTemporaryDir>();
        AppState::Environment environment;
        // Saved culls and preferences both live in the fresh folder, so a reject or a changed
        // setting from one row cannot show up in the next.
        environment.sessionDirectory = temp->path() + "/sessions";
        environment.preferences = std::make_shared<Preferences>(temp->path() + "/Kestrel.conf");
        environment.videoOutput = VideoPlayer::Output::Headless;
        // Hands out a reference to the fixture's counter. SetUp does not set it back to zero, so a
        // test that looks at it row by row has to do so itself.
        environment.folderChooser = std::make_shared<CountingChooser>(prompts);
        environment.volumeWatcher = volumes.factory();
        state = std::make_unique<AppState>(std::move(environment));
        state->start();
    }

    // A folder without DCIM, next to the card.
    static CardInfo plainFolder()
    {
        const QString path = QFileInfo(cardDir->path()).canonicalFilePath() + "/PLAIN";
        return CardInfo{path, path, "PLAIN"};
    }

    // Takes the usual way into a cull, offering the card and waiting for the scan to end, then
    // places the cursor. A failed assertion returns only from this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void cullAt(qint64 index)
    {
        state->offerFolderCard(*card);
        state->startCulling();
        ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
        // The jump changes the session alone; cursorMoved() is what tells the state about it. The
        // two belong together wherever a test moves the cursor by hand.
        state->session()->jump(index);
        state->cursorMoved();
        ASSERT_EQ(state->session()->currentIndex(), index);
    }

    // The size is made signed before the subtraction, so an empty session gives -1 and not a huge
    // unsigned number; ten items give 9.
    qint64 lastIndex() const { return qint64(state->session()->items().size()) - 1; }

    // Finds the first item of the kind, or gives -1 when the card has none. Callers check for that
    // before they use the result as an index.
    qint64 indexOf(MediaKind kind) const
    {
        const auto& items = state->session()->items();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].kind() == kind)
                return qint64(i);
        }
        return -1;
    }

    // Review with the first `rejects` shots rejected and the selection at `selection`.
    void reviewWith(int rejects, qint64 selection)
    {
        // Rejecting by id instead of pressing X leaves the cursor on item 0 whatever auto-advance
        // says. The Escape row of the Review test counts on coming back to that item.
        ASSERT_NO_FATAL_FAILURE(cullAt(0));
        for (int i = 0; i < rejects; ++i)
            state->session()->toggleReject(state->session()->items()[size_t(i)].id());
        // The rejects were made behind the state's back, on the session itself, so it is told
        // before the review is opened.
        state->sessionChanged();
        state->finishCulling();
        // The Return that would have finished the cull goes up.
        state->handleKeyUp(KeyEvent::of(Key::returnKey));
        // Comes after the review is entered, so that the selection asked for is the one the test
        // starts with.
        state->setReviewSelection(selection);
    }

    // Sends the key down only, with no modifier. A test that needs the release, a time or the
    // auto-repeat flag builds its own KeyEvent.
    bool press(Key key) { return state->handleKeyDown(KeyEvent::of(key)); }
    bool type(const char* characters) { return state->handleKeyDown(KeyEvent::typed(characters)); }

    static QTemporaryDir* cardDir;
    static CardInfo* card;
    std::unique_ptr<QTemporaryDir> temp;
    std::unique_ptr<AppState> state;
    int prompts = 0;
    FedVolumes volumes;
};

QTemporaryDir* KeyMapTest::cardDir = nullptr;
CardInfo* KeyMapTest::card = nullptr;

// Keys in the phases where only Return (or nothing) acts.
TEST_F(KeyMapTest, CardPhases)
{
    // The last two fields are what handleKeyDown returns and the phase once it has returned. Most
    // rows expect false and an unchanged phase.
    struct Row {
        const char* name;
        std::function<void(KeyMapTest&)> setup;
        KeyEvent key;
        bool consumed;
        AppPhase after;
    };
    const auto ready = [](KeyMapTest& t) { t.state->offerFolderCard(*card); };
    // Card and phase are forced, because the sample card can be listed and offering it would end
    // in cardReady.
    const auto access = [](KeyMapTest& t) {
        AppStateTestAccess::setCard(*t.state, *card);
        AppStateTestAccess::setPhase(*t.state, AppPhase::needsAccess());
    };
    // Nothing to do: a state that has just been started and offered no card is already waiting.
    const auto waiting = [](KeyMapTest&) {};
    const auto noMedia = [](KeyMapTest& t) { t.state->offerFolderCard(plainFolder()); };
    // There is no wait after startCulling(), so the key arrives while the phase is still scanning.
    const auto scanning = [](KeyMapTest& t) {
        t.state->offerFolderCard(*card);
        t.state->startCulling();
    };
    // Reports progress by hand, one of three, so the phase is reached without a file being
    // deleted.
    const auto deleting = [](KeyMapTest& t) { t.state->deleteProgressed(1, 3); };
    // Two empty results and a 4 are reported as a finished deletion, which gives the summary(0, 0,
    // 4) that the row expects.
    const auto summary = [](KeyMapTest& t) {
        t.state->offerFolderCard(*card);
        t.state->deleteFinished({}, {}, 4);
    };
    // Return in needsAccess is taken although the phase stays the same: the question was asked and
    // the chooser cancelled it. That is why the prompts are counted too.
    const std::vector<Row> rows{
        {"Return starts culling", ready, KeyEvent::of(Key::returnKey), true, AppPhase::scanning()},
        {"other keys wait in cardReady", ready, KeyEvent::typed("x"), false, AppPhase::cardReady(false)},
        {"Space waits in cardReady", ready, KeyEvent::of(Key::space), false, AppPhase::cardReady(false)},
        {"Ctrl+Return is a command", ready, KeyEvent::of(Key::returnKey, true), false, AppPhase::cardReady(false)},
        {"Tab with one card", ready, KeyEvent::of(Key::tab), false, AppPhase::cardReady(false)},
        {"Return grants access", access, KeyEvent::of(Key::returnKey), true, AppPhase::needsAccess()},
        {"other keys in needsAccess", access, KeyEvent::of(Key::escape), false, AppPhase::needsAccess()},
        {"Return while waiting", waiting, KeyEvent::of(Key::returnKey), false, AppPhase::waitingForCard()},
        {"Return without media", noMedia, KeyEvent::of(Key::returnKey), false, AppPhase::noMedia()},
        {"Return while scanning", scanning, KeyEvent::of(Key::returnKey), false, AppPhase::scanning()},
        {"Escape while scanning", scanning, KeyEvent::of(Key::escape), false, AppPhase::scanning()},
        {"Return while deleting", deleting, KeyEvent::of(Key::returnKey), false, AppPhase::deleting(1, 3)},
        {"X while deleting", deleting, KeyEvent::typed("x"), false, AppPhase::deleting(1, 3)},
        {"Return on the summary is the view's", summary, KeyEvent::of(Key::returnKey), false,
         AppPhase::summary(0, 0, 4)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The framework runs SetUp once per test, not per row. It is called before the row's own
        // setup because it replaces the state which that setup works on.
        SetUp();
        prompts = 0;
        row.setup(*this);
        EXPECT_EQ(state->handleKeyDown(row.key), row.consumed);
        EXPECT_EQ(state->phase(), row.after);
        // The row is recognised by its name, so renaming it means changing the text here as well.
        EXPECT_EQ(prompts, QString(row.name) == "Return grants access" ? 1 : 0);
    }
}

TEST_F(KeyMapTest, TabCyclesThroughTwoCardsAndWraps)
{
    state->offerFolderCard(*card);
    state->offerFolderCard(plainFolder());
    // Offering a second card adds it to the choice but leaves the first one selected.
    EXPECT_EQ(state->card(), *card);
    EXPECT_TRUE(press(Key::tab));
    EXPECT_EQ(state->card(), plainFolder());
    EXPECT_EQ(state->phase(), AppPhase::noMedia());
    // From the second of two cards the next step leads back to the first, and the phase follows
    // the card: noMedia for the plain folder, cardReady for the sample card.
    EXPECT_TRUE(press(Key::tab));
    EXPECT_EQ(state->card(), *card);
    EXPECT_EQ(state->phase(), AppPhase::cardReady(false));
    // Not in culling: Tab is not the map's there.
    state->startCulling();
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
    EXPECT_FALSE(press(Key::tab));
    EXPECT_EQ(state->card(), *card);
}

TEST_F(KeyMapTest, TabWithNoCardSelectedOpensTheFirstEntry)
{
    // The path does not exist, so listing it fails, and the second Tab ends in needsAccess.
    const CardInfo other{"/nonexistent/OTHER", "OTHER", "OTHER"};
    // The list is filled directly and no card is selected. Offering the folders would have
    // selected the first, and Tab would then have gone to the second.
    AppStateTestAccess::setAvailableCards(*state, {plainFolder(), other});
    EXPECT_TRUE(press(Key::tab));
    EXPECT_EQ(state->card(), plainFolder());
    EXPECT_EQ(state->phase(), AppPhase::noMedia());
    // A card that cannot be listed asks for access.
    EXPECT_TRUE(press(Key::tab));
    EXPECT_EQ(state->card(), other);
    EXPECT_EQ(state->phase(), AppPhase::needsAccess());
}

// Runs Return with a chooser that gives an answer, and checks three things: the question starts at
// the card's own folder, it is asked once, and the listing that follows decides the phase.
TEST_F(KeyMapTest, ReturnInNeedsAccessAsksForTheFolder)
{
    struct Row {
        const char* name;
        std::optional<QString> chosen;
        AppPhase after;
    };
    for (const Row& row : std::vector<Row>{{"cancelled", std::nullopt, AppPhase::needsAccess()},
                                           {"a camera card", card->volumeURL, AppPhase::cardReady(false)},
                                           {"no DCIM on the card", plainFolder().volumeURL, AppPhase::noMedia()}}) {
        SCOPED_TRACE(row.name);
        SetUp();
        // The card asked about is the one whose mount point decides, whatever folder is chosen.
        const CardInfo asked = row.chosen == plainFolder().volumeURL ? plainFolder() : *card;
        // Hides the fixture's counter of the same name: here the start folders are wanted, not
        // only their number. The chooser keeps a reference, so no question may be asked after this
        // round of the loop.
        QStringList prompts;
        AppState::Environment environment;
        environment.sessionDirectory = temp->path() + "/sessions";
        environment.preferences = std::make_shared<Preferences>(temp->path() + "/Kestrel.conf");
        // The state from SetUp has the chooser that cancels, and the chooser is fixed when a state
        // is made. So a second state is built on the same folders with this row's answer.
        environment.folderChooser = std::make_shared<AnsweringChooser>(prompts, row.chosen);
        environment.volumeWatcher = volumes.factory();
        state = std::make_unique<AppState>(std::move(environment));
        AppStateTestAccess::setCard(*state, asked);
        AppStateTestAccess::setPhase(*state, AppPhase::needsAccess());
        EXPECT_TRUE(press(Key::returnKey));
        // Comparing the whole list proves both that there was exactly one question and where it
        // started.
        EXPECT_EQ(prompts, QStringList{asked.volumeURL});
        EXPECT_EQ(state->phase(), row.after);
        EXPECT_EQ(state->card(), asked);
    }
}

// Culling, one row per key and situation: (start index, zoomed, auto-advance) → consumed, and what follows.
TEST_F(KeyMapTest, Culling)
{
    // Places are named, not numbered, because the last item and the first clip or photo are known
    // only once the card is scanned.
    enum Start { first, middle, last, video, photo };
    struct Row {
        const char* name;
        Start at;
        bool zoomed;
        bool autoAdvance;
        bool alreadyRejected;
        KeyEvent key;
        bool consumed;
        std::function<void(KeyMapTest&, qint64 start)> check;
    };
    const auto stays = [](KeyMapTest& t, qint64 start) {
        EXPECT_EQ(t.state->phase(), AppPhase::culling());
        EXPECT_EQ(t.state->session()->currentIndex(), start);
    };
    // The inner function holds the distance by value, since it runs long after this call has
    // returned. With a start of 2, moved(1) expects the cursor on 3 and moved(-1) on 1.
    const auto moved = [](qint64 by) {
        return [by](KeyMapTest& t, qint64 start) {
            EXPECT_EQ(t.state->phase(), AppPhase::culling());
            EXPECT_EQ(t.state->session()->currentIndex(), start + by);
        };
    };
    const auto inReview = [](KeyMapTest& t, qint64) { EXPECT_EQ(t.state->phase(), AppPhase::review()); };
    // One arrow press shifts the picture by 80 against the arrow: Left gives +80 across, Down
    // gives -80 in height. The cursor has to stay where it was, as a zoomed arrow must not also
    // change the shot.
    const auto panned = [](double dx, double dy) {
        return [dx, dy](KeyMapTest& t, qint64 start) {
            EXPECT_EQ(t.state->session()->currentIndex(), start);
            EXPECT_TRUE(t.state->zoomed());
            EXPECT_EQ(t.state->zoomPan(), QSizeF(dx, dy));
        };
    };
    // Looks at the item the key was pressed on, not the one under the cursor, because X may have
    // moved on by now.
    const auto rejectedHere = [](bool rejected) {
        return [rejected](KeyMapTest& t, qint64 start) {
            EXPECT_EQ(t.state->session()->isRejected(t.state->session()->items()[size_t(start)]), rejected);
        };
    };
    // Joins several checks into one, run from left to right. They are copied into the result, as
    // the temporaries they come from are gone by the time the row is run.
    const auto all = [](auto... checks) {
        return [=](KeyMapTest& t, qint64 start) { (checks(t, start), ...); };
    };
    // Situations that differ in one thing stand close together: X with auto-advance on goes from 2
    // to 3, with it off or on a shot already rejected it stays on 2. Rows that expect false also
    // check that nothing happened.
    const std::vector<Row> rows{
        {"X rejects and moves on", middle, false, true, false, KeyEvent::typed("x"), true, all(rejectedHere(true), moved(1))},
        {"Shift+X is X", middle, false, true, false, KeyEvent::typed("X"), true, all(rejectedHere(true), moved(1))},
        {"X on the last item opens review", last, false, true, false, KeyEvent::typed("x"), true,
         all(rejectedHere(true), inReview)},
        {"X on a rejected item un-rejects and stays", middle, false, true, true, KeyEvent::typed("x"), true,
         all(rejectedHere(false), stays)},
        {"X with auto-advance off stays", middle, false, false, false, KeyEvent::typed("x"), true,
         all(rejectedHere(true), stays)},
        {"Ctrl+X is never the map's", middle, false, true, false, KeyEvent::typed("x", true), false,
         all(rejectedHere(false), stays)},
        {"Ctrl+Z is never the map's", photo, false, true, false, KeyEvent::typed("z", true), false,
         [](KeyMapTest& t, qint64) { EXPECT_FALSE(t.state->zoomed()); }},
        {"Left moves back", middle, false, true, false, KeyEvent::of(Key::left), true, moved(-1)},
        {"Left on the first item stays", first, false, true, false, KeyEvent::of(Key::left), true, stays},
        {"zoomed Left pans, also on the first item", first, true, true, false, KeyEvent::of(Key::left), true, panned(80, 0)},
        {"Right moves on", middle, false, true, false, KeyEvent::of(Key::right), true, moved(1)},
        {"Right on the last item opens review", last, false, true, false, KeyEvent::of(Key::right), true, inReview},
        {"zoomed Right pans", photo, true, true, false, KeyEvent::of(Key::right), true, panned(-80, 0)},
        {"zoomed Down pans", photo, true, true, false, KeyEvent::of(Key::down), true, panned(0, -80)},
        {"zoomed Up pans", photo, true, true, false, KeyEvent::of(Key::up), true, panned(0, 80)},
        {"Down without zoom", photo, false, true, false, KeyEvent::of(Key::down), false, stays},
        {"Up without zoom", photo, false, true, false, KeyEvent::of(Key::up), false, stays},
        {"Z zooms a photo", photo, false, true, false, KeyEvent::typed("z"), true,
         [](KeyMapTest& t, qint64) { EXPECT_TRUE(t.state->zoomed()); }},
        {"Z on a video", video, false, true, false, KeyEvent::typed("z"), false,
         [](KeyMapTest& t, qint64) { EXPECT_FALSE(t.state->zoomed()); }},
        {"I on a video", video, false, true, false, KeyEvent::typed("i"), true,
         [](KeyMapTest& t, qint64) { EXPECT_FALSE(t.state->showExifBar()); }},
        {"I on a photo", photo, false, true, false, KeyEvent::typed("i"), true,
         [](KeyMapTest& t, qint64) { EXPECT_FALSE(t.state->showExifBar()); }},
        {"Space on a photo", photo, false, true, false, KeyEvent::of(Key::space), false, stays},
        {"Space on a video that is not playing", video, false, true, false, KeyEvent::of(Key::space), false, stays},
        {"Escape back to the card", middle, false, true, false, KeyEvent::of(Key::escape), true,
         [](KeyMapTest& t, qint64) { EXPECT_EQ(t.state->phase(), AppPhase::cardReady(true)); }},
        {"Return finishes", middle, false, true, false, KeyEvent::of(Key::returnKey), true, inReview},
        {"an unmapped letter", middle, false, true, false, KeyEvent::typed("q"), false, stays},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        // Written before the cull starts and into this row's own preferences file, so it holds for
        // the key below and no longer.
        state->preferences().setValue(AppState::autoAdvanceOnRejectKey, row.autoAdvance);
        ASSERT_NO_FATAL_FAILURE(cullAt(0));
        qint64 start = 0;
        // Comes after cullAt(0), since the last item and the kinds can be looked up only in a
        // loaded session.
        switch (row.at) {
        case first: start = 0; break;
        // Index 2 has neighbours on both sides, so Left and Right can both move from it.
        case middle: start = 2; break;
        case last: start = lastIndex(); break;
        case video: start = indexOf(MediaKind::video); break;
        case photo: start = indexOf(MediaKind::photo); break;
        }
        // Catches the -1 of a kind the card does not have before it is used as an index.
        ASSERT_GE(start, 0);
        state->session()->jump(start);
        state->cursorMoved();
        if (row.alreadyRejected) {
            // Toggled on the session and not by the X key, so auto-advance cannot carry the cursor
            // off the item under test.
            state->session()->toggleRejectCurrent();
            state->sessionChanged();
        }
        // The zoom is set last, just before the key, when the cursor has already reached its
        // place.
        state->setZoomed(row.zoomed);
        EXPECT_EQ(state->handleKeyDown(row.key), row.consumed);
        row.check(*this, start);
    }
}

TEST_F(KeyMapTest, LeftOnTheFirstItemStillStopsTheClip)
{
    ASSERT_NO_FATAL_FAILURE(cullAt(0));
    const qint64 clip = indexOf(MediaKind::video);
    ASSERT_GE(clip, 0);
    // The clip is played while the cursor stays on item 0. So Left has nowhere to go, and the
    // vanished player is the only thing it can change.
    state->playVideo(state->session()->items()[size_t(clip)]);
    ASSERT_NE(state->videoPlayer(), nullptr);
    EXPECT_TRUE(press(Key::left));
    EXPECT_EQ(state->videoPlayer(), nullptr);
    EXPECT_EQ(state->session()->currentIndex(), 0);
}

TEST_F(KeyMapTest, VideoKeysNeedAPlayingClip)
{
    ASSERT_NO_FATAL_FAILURE(cullAt(0));
    const qint64 clip = indexOf(MediaKind::video);
    ASSERT_GE(clip, 0);
    // The cursor has to be on the clip itself: the X at the end rejects the current item.
    state->session()->jump(clip);
    state->cursorMoved();
    state->playVideo(*state->session()->currentItem());
    ASSERT_NE(state->videoPlayer(), nullptr);
    // Playback starts some time after playVideo() returns, and Space is not taken on a video that
    // is not playing. Without the wait the next press could come too early.
    ASSERT_TRUE(waitUntil([&] { return state->videoPlayer()->rate() > 0; }));
    EXPECT_TRUE(press(Key::space));
    EXPECT_TRUE(waitUntil([&] { return state->videoPlayer()->rate() == 0; }));
    // K starts the clip that Space has just paused, so one key is seen to undo the other.
    EXPECT_TRUE(type("k"));
    EXPECT_TRUE(waitUntil([&] { return state->videoPlayer()->rate() > 0; }));
    EXPECT_TRUE(type("l"));
    EXPECT_TRUE(type("j"));
    // The clip's own keys come first, the cull's after: X still rejects it.
    EXPECT_TRUE(type("x"));
    EXPECT_EQ(state->session()->rejectedCount(), 1);
}

// Review, as (rejects, selection, enlarged) → key → consumed and what follows.
TEST_F(KeyMapTest, Review)
{
    // The selection is an index into the rejects, not into the card's items: with 12 rejects it
    // runs from 0 to 11.
    struct Row {
        const char* name;
        int rejects;
        qint64 selection;
        bool enlarged;
        KeyEvent key;
        bool consumed;
        std::function<void(KeyMapTest&)> check;
    };
    const auto selection = [](qint64 expected) {
        return [expected](KeyMapTest& t) { EXPECT_EQ(t.state->reviewSelection(), expected); };
    };
    const auto rejects = [](qsizetype expected) {
        return [expected](KeyMapTest& t) { EXPECT_EQ(t.state->session()->rejectedCount(), expected); };
    };
    // Checks the phase as well, so that an Escape which closes the enlarged picture but also
    // leaves the review would fail.
    const auto enlarged = [](bool expected) {
        return [expected](KeyMapTest& t) {
            EXPECT_EQ(t.state->reviewEnlarged(), expected);
            EXPECT_EQ(t.state->phase(), AppPhase::review());
        };
    };
    const auto all = [](auto... checks) { return [=](KeyMapTest& t) { (checks(t), ...); }; };
    // A grid row is five wide. With 12 rejects, Up from 11 gives 6, Up from 3 would give -2 and
    // stops at 0, and Down from 9 would give 14 and stops at 11. Rescuing the last of three leaves
    // two, so the selection falls from 2 to 1; rescuing the first leaves it at 0, now on the
    // reject that followed.
    const std::vector<Row> rows{
        {"Down moves a row", 12, 9, false, KeyEvent::of(Key::down), true, selection(11)},
        {"Up moves a row", 12, 11, false, KeyEvent::of(Key::up), true, selection(6)},
        {"Up stops at 0", 12, 3, false, KeyEvent::of(Key::up), true, selection(0)},
        {"Right moves one", 12, 3, false, KeyEvent::of(Key::right), true, selection(4)},
        {"Right stops at the last", 12, 11, false, KeyEvent::of(Key::right), true, selection(11)},
        {"Left stops at 0", 12, 0, false, KeyEvent::of(Key::left), true, selection(0)},
        {"Right with one reject", 1, 0, false, KeyEvent::of(Key::right), true, selection(0)},
        {"Down with no rejects", 0, 0, false, KeyEvent::of(Key::down), true, selection(0)},
        {"Right with no rejects", 0, 0, false, KeyEvent::of(Key::right), true, selection(0)},
        {"Space enlarges", 3, 1, false, KeyEvent::of(Key::space), true, enlarged(true)},
        {"Space with no rejects", 0, 0, false, KeyEvent::of(Key::space), false, enlarged(false)},
        {"X rescues", 3, 2, false, KeyEvent::typed("x"), true, all(rejects(2), selection(1))},
        {"U rescues", 3, 0, false, KeyEvent::typed("u"), true, all(rejects(2), selection(0))},
        {"Return opens the confirmation", 3, 0, false, KeyEvent::of(Key::returnKey), true,
         [](KeyMapTest& t) { EXPECT_TRUE(t.state->confirmingDelete()); }},
        {"Return with no rejects", 0, 0, false, KeyEvent::of(Key::returnKey), false,
         [](KeyMapTest& t) { EXPECT_FALSE(t.state->confirmingDelete()); }},
        {"Escape returns to culling at the same item", 3, 0, false, KeyEvent::of(Key::escape), true,
         [](KeyMapTest& t) {
             EXPECT_EQ(t.state->phase(), AppPhase::culling());
             // Still item 0, where reviewWith() left the cursor when it rejected by id.
             EXPECT_EQ(t.state->session()->currentIndex(), 0);
         }},
        {"enlarged Escape only closes", 3, 1, true, KeyEvent::of(Key::escape), true, enlarged(false)},
        {"enlarged Space closes", 3, 1, true, KeyEvent::of(Key::space), true, enlarged(false)},
        {"enlarged Z zooms", 3, 1, true, KeyEvent::typed("z"), true,
         [](KeyMapTest& t) { EXPECT_TRUE(t.state->zoomed()); }},
        {"enlarged X rescues and closes", 3, 1, true, KeyEvent::typed("x"), true, all(rejects(2), enlarged(false))},
        {"enlarged arrows are not the grid's", 3, 1, true, KeyEvent::of(Key::right), false, selection(1)},
        {"Ctrl+Z is never the map's", 3, 1, false, KeyEvent::typed("z", true), false, rejects(3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        ASSERT_NO_FATAL_FAILURE(reviewWith(row.rejects, row.selection));
        // Follows reviewWith(), because only a review that is already open has a selected picture
        // to enlarge.
        state->setReviewEnlarged(row.enlarged);
        EXPECT_EQ(state->handleKeyDown(row.key), row.consumed);
        row.check(*this);
    }
}

// A locked card is reviewed as any other, but Return, taken, asks nothing: nothing can be deleted
// from it.
TEST_F(KeyMapTest, ReturnDoesNotOfferToDeleteFromALockedCard)
{
    ASSERT_NO_FATAL_FAILURE(reviewWith(3, 0));
    // A copy, so that the lock does not stick to the card the whole suite shares.
    CardInfo locked = *state->card();
    locked.locked = true;
    // The lock is put on once the review is open with its three rejects, so it is the only
    // difference from the row in which Return does open the confirmation.
    AppStateTestAccess::setCard(*state, locked);
    EXPECT_TRUE(state->handleKeyDown(KeyEvent::of(Key::returnKey)));
    EXPECT_FALSE(state->confirmingDelete());
    EXPECT_EQ(state->phase(), AppPhase::review());
}

// Return pressed on the cull screen and what follows it, as the window system delivers it: the
// confirmation opens only on a press after Return was seen going up in the review.
TEST_F(KeyMapTest, AHeldReturnStopsAtTheReview)
{
    // One key event after the finishing press: down or up, its time and whether it carries the
    // auto-repeat flag.
    struct Step {
        bool press;
        quint64 time;
        bool autoRepeat = false;
    };
    // Hides the fixture's press() within this test; these only describe events, which the loop
    // below sends.
    const auto press = [](quint64 time, bool autoRepeat = false) { return Step{true, time, autoRepeat}; };
    const auto release = [](quint64 time, bool autoRepeat = false) { return Step{false, time, autoRepeat}; };
    struct Row {
        const char* name;
        std::vector<Step> steps; // after the press that finishes the cull
        bool confirming;
    };
    // Time tells a real release from a repeat without a flag: a release at 700 with a press at 700
    // is the key still held, while a release at 90 and a press at 400 are two taps. In the rows
    // that confirm, the opening press has to be the last step, as keys are no longer taken after
    // it.
    const std::vector<Row> rows{
        {"held, repeats with no flag and no release", {press(700), press(740), press(780)}, false},
        {"held, flagged repeats", {release(700, true), press(700, true), release(740, true), press(740, true)}, false},
        {"held, a repeat whose flag came late", {release(700), press(700), release(740), press(740)}, false},
        {"tapped, then tapped again", {release(90), press(400)}, true},
        {"held, let go, pressed again", {press(700), press(740), release(760), press(1000)}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        ASSERT_NO_FATAL_FAILURE(cullAt(0));
        // One reject is needed, because Return in a review without rejects opens nothing and the
        // rows could not be told apart.
        EXPECT_TRUE(type("x"));
        KeyEvent returnKey = KeyEvent::of(Key::returnKey);
        // Earlier than the times in the rows, so that the events keep the order of their times.
        returnKey.time = 10;
        EXPECT_TRUE(state->handleKeyDown(returnKey));
        ASSERT_EQ(state->phase(), AppPhase::review());
        for (const Step& step : row.steps) {
            returnKey.time = step.time;
            returnKey.autoRepeat = step.autoRepeat;
            // A press that opens nothing is still taken, so a held Return does not pass on to
            // something else.
            if (step.press)
                EXPECT_TRUE(state->handleKeyDown(returnKey));
            else
                state->handleKeyUp(returnKey);
        }
        EXPECT_EQ(state->confirmingDelete(), row.confirming);
        EXPECT_EQ(state->phase(), AppPhase::review());
    }
}

TEST_F(KeyMapTest, EveryEntryIntoTheReviewWaitsForReturnToGoUp)
{
    // The helper has already sent Return going up, so the first press here may open the
    // confirmation.
    ASSERT_NO_FATAL_FAILURE(reviewWith(3, 0));
    EXPECT_TRUE(press(Key::returnKey));
    EXPECT_TRUE(state->confirmingDelete());
    // Return goes up while the confirmation is up; after a Cancel the next Return opens it again.
    state->handleKeyUp(KeyEvent::of(Key::returnKey));
    // Stands for the Cancel: the confirmation goes away, the review stays, and the release sent
    // just before still counts.
    state->setConfirmingDelete(false);
    EXPECT_TRUE(press(Key::returnKey));
    EXPECT_TRUE(state->confirmingDelete());
    state->setConfirmingDelete(false);

    // Back to the cull and into the review again: the release seen before counts no more.
    state->handleKeyUp(KeyEvent::of(Key::returnKey));
    EXPECT_TRUE(press(Key::escape));
    // Enters by another call than finishCulling(), which reviewWith() used, to show that the wait
    // begins anew here too.
    state->navigateToReview();
    // Taken but without effect, since no release has been seen since the review was entered again.
    // The release that follows makes the next press count.
    EXPECT_TRUE(press(Key::returnKey));
    EXPECT_FALSE(state->confirmingDelete());
    state->handleKeyUp(KeyEvent::of(Key::returnKey));
    EXPECT_TRUE(press(Key::returnKey));
    EXPECT_TRUE(state->confirmingDelete());
}

TEST_F(KeyMapTest, NoKeyIsTakenWhileTheConfirmationIsUp)
{
    ASSERT_NO_FATAL_FAILURE(reviewWith(3, 0));
    // Opened directly, so no Return is involved and the loop starts with a state in which each of
    // these keys would otherwise act.
    state->setConfirmingDelete(true);
    for (const KeyEvent& key : {KeyEvent::of(Key::returnKey), KeyEvent::of(Key::escape), KeyEvent::of(Key::space),
                                KeyEvent::of(Key::right), KeyEvent::typed("x"), KeyEvent::typed("u")}) {
        EXPECT_FALSE(state->handleKeyDown(key));
    }
    // The three values cover what the keys could have changed: X and U the rejects, Right the
    // selection, Escape the phase.
    EXPECT_EQ(state->session()->rejectedCount(), 3);
    EXPECT_EQ(state->reviewSelection(), 0);
    EXPECT_EQ(state->phase(), AppPhase::review());
}


// ---- ratings

TEST_F(KeyMapTest, RatingKeysOnTheCullScreen)
{
    struct Row {
        const char* name;
        int ratedBefore; // stars given before the key, 0: none
        bool rejected;
        const char* key;
        bool consumed;
        // No entry and an entry of 0 are different results: a rating that was cleared stays as 0,
        // a shot that was not rated has none.
        std::optional<int> ratingAfter; // the entry in the session's ratings; none: no entry
    };
    const Row rows[] = {
        {"3 rates three stars", 0, false, "3", true, 3},
        {"1 rates one star", 0, false, "1", true, 1},
        {"5 replaces two stars", 2, false, "5", true, 5},
        {"0 clears a rating", 4, false, "0", true, 0},
        {"0 on an unrated shot leaves it unrated", 0, false, "0", true, std::nullopt},
        {"a rejected shot is rated and stays rejected", 0, true, "2", true, 2},
        {"6 is no rating", 0, false, "6", false, std::nullopt},
        {"X keeps the rating of the shot it rejects", 3, false, "x", true, 3},
        {"X rescuing keeps the rating", 3, true, "x", true, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        ASSERT_NO_FATAL_FAILURE(cullAt(2));
        const QString id = state->session()->items()[2].id();
        // The earlier stars and the reject are in place before the change count is read, so only
        // the key's own change is measured.
        if (row.ratedBefore > 0)
            state->setRating(id, row.ratedBefore);
        if (row.rejected)
            state->session()->toggleRejectCurrent();
        const bool reject = QByteArray(row.key) == "x";
        const qint64 changes = state->changeCount();
        EXPECT_EQ(type(row.key), row.consumed);
        const auto entry = state->session()->ratings().constFind(id);
        // Looks the entry up instead of using value(), which would give 0 both for a cleared
        // rating and for a missing one.
        EXPECT_EQ(entry == state->session()->ratings().cend() ? std::nullopt : std::optional<int>(*entry),
                  row.ratingAfter);
        // A rating never moves the cursor nor touches the reject.
        if (!reject) {
            EXPECT_EQ(state->session()->currentIndex(), 2);
        }
        // X flips the reject and the other keys leave it: unrejected with X gives true, rejected
        // with X gives false, rejected with 2 stays true.
        EXPECT_EQ(state->session()->isRejected(state->session()->items()[2]), row.rejected != reject);
        // A rating that changed is saved like any decision.
        const bool changed = row.ratingAfter.value_or(0) != row.ratedBefore;
        EXPECT_EQ(state->changeCount() > changes, changed || reject);
    }
}

TEST_F(KeyMapTest, RatingsAreUndoneWithTheRejectsNewestFirst)
{
    ASSERT_NO_FATAL_FAILURE(cullAt(1));
    // With auto-advance on, X would move to the next shot and the 2 would rate that one instead.
    state->preferences().setValue(AppState::autoAdvanceOnRejectKey, false);
    const QString id = state->session()->items()[1].id();
    EXPECT_TRUE(type("4"));
    EXPECT_TRUE(type("x"));
    EXPECT_TRUE(type("2"));
    // Moves away first, so that the undo can be seen to bring the cursor back from 5 to the shot
    // it changes.
    state->session()->jump(5);
    state->cursorMoved();

    state->undoDecision();
    // The decisions were 4, X, 2. The first undo takes back only the 2, so the rating returns to 4
    // and the reject stays.
    EXPECT_EQ(state->session()->ratings().value(id), 4);
    EXPECT_TRUE(state->session()->isRejected(state->session()->items()[1]));
    EXPECT_EQ(state->session()->currentIndex(), 1);
    state->undoDecision();
    EXPECT_FALSE(state->session()->isRejected(state->session()->items()[1]));
    EXPECT_EQ(state->session()->ratings().value(id), 4);
    state->undoDecision();
    // Undoing the first rating removes the entry altogether; it does not leave the 0 that the 0
    // key would.
    EXPECT_FALSE(state->session()->ratings().contains(id));
}

TEST_F(KeyMapTest, TheEnlargedRejectIsRatedTheGridIsNot)
{
    ASSERT_NO_FATAL_FAILURE(reviewWith(3, 1));
    // The selection is 1, so the second reject is the one the keys must reach. Its id is kept
    // because the rescue below takes it out of this list.
    const QString selected = state->session()->rejectedItems()[1].id();
    EXPECT_FALSE(type("3")) << "the grid takes no rating";
    EXPECT_TRUE(state->session()->ratings().isEmpty());

    state->setReviewEnlarged(true);
    EXPECT_TRUE(type("3"));
    // The whole table is compared, so a rating that landed on another shot would be noticed too.
    EXPECT_EQ(state->session()->ratings(), (QHash<QString, int>{{selected, 3}}));
    EXPECT_TRUE(state->reviewEnlarged());
    EXPECT_EQ(state->session()->rejectedCount(), 3);
    EXPECT_TRUE(type("0"));
    EXPECT_EQ(state->session()->ratings(), (QHash<QString, int>{{selected, 0}}));

    // Rescued, it keeps its rating as a keeper.
    EXPECT_TRUE(type("5"));
    EXPECT_TRUE(type("u"));
    EXPECT_EQ(state->session()->ratings().value(selected), 5);
    EXPECT_EQ(state->session()->rejectedCount(), 2);
}

TEST_F(KeyMapTest, ResumingACullKeepsItsRatings)
{
    ASSERT_NO_FATAL_FAILURE(cullAt(3));
    EXPECT_TRUE(type("4"));
    state->session()->jump(5);
    state->cursorMoved();
    // Rated and cleared again, which leaves an entry of 0; the save has to carry that one as well
    // as the 4.
    EXPECT_TRUE(type("1"));
    EXPECT_TRUE(type("0"));
    // A copy, since the session it comes from is destroyed together with the state.
    const QHash<QString, int> rated = state->session()->ratings();
    ASSERT_EQ(rated.size(), 2);

    // A new state on the same saved culls, as after a restart; the old one writes its save as it goes.
    state.reset();
    AppState::Environment environment;
    // The same folder as before is the only link between the two states. No folder chooser is
    // given, as this card needs no access.
    environment.sessionDirectory = temp->path() + "/sessions";
    environment.preferences = std::make_shared<Preferences>(temp->path() + "/Kestrel.conf");
    environment.videoOutput = VideoPlayer::Output::Headless;
    environment.volumeWatcher = volumes.factory();
    state = std::make_unique<AppState>(std::move(environment));
    state->start();
    state->offerFolderCard(*card);
    // The true marks a card with a saved cull; before a first cull the same card gives
    // cardReady(false).
    EXPECT_EQ(state->phase(), AppPhase::cardReady(true));
    state->startCulling();
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
    // Equal tables mean that the cleared 0 came back as an entry too, not only the four stars.
    EXPECT_EQ(state->session()->ratings(), rated);
    EXPECT_EQ(state->session()->rating(state->session()->items()[3]), 4);
}

}
