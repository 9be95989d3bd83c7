/*
 * Drives the review screen over a real app state and a sample card, from the last look at the
 * rejects to the start of the delete. A test picks rejects, opens the review, waits until the byte
 * count is in, and then sends keys to the state or events straight to the confirmation dialog,
 * since the state's key map is idle while the dialog is up. Counting and decoding finish in their
 * own time, so results are awaited with waitUntil and not read at once. DecodeGate holds back the
 * decoding of one file where a test needs pictures to arrive in a certain order.
 */
#include "screens/review/ReviewScreen.h"

#include "AppPhasePrinter.h"
#include "QtPrinters.h"
#include "ScreenFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "delete/DeleteEngine.h"
#include "screens/review/ByteCountText.h"
#include "screens/review/DeleteConfirmation.h"
#include "screens/review/EnlargedReject.h"
#include "screens/review/ReviewGrid.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

using Key = KeyEvent::Key;

// Kestrel's own decoder, except that decoding one file waits until the test lets it go.
class DecodeGate {
public:
    // Replaces only the decode function and keeps the defaults for the rest. The lambda holds a
    // pointer to this gate, so the gate must live as long as anything that may still decode.
    DecodeFunctions functions()
    {
        DecodeFunctions codecs;
        codecs.decode = [this](const QString& url, std::optional<int> maxPixel) {
            {
                // The lock covers only the wait, not the decoding. Other files can be decoded
                // meanwhile, and open and close do not have to wait for a long decode.
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return url != m_gated || m_open; });
            }
            return ImageDecoder::decode(url, maxPixel);
        };
        return codecs;
    }
    // Holds one file at a time, and only decodes that reach the wait after this call; one that is
    // already past it runs on.
    void close(const QString& url)
    {
        std::lock_guard lock(m_mutex);
        m_gated = url;
        m_open = false;
    }
    // Wakes every waiter, since the same file may be waiting in more than one decode, for example
    // at different sizes.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QString m_gated;
    // Open from the start, so tests that never close the gate decode as usual.
    bool m_open = true;
};

class ReviewScreenTest : public ::testing::Test, public ScreenFixture {
public:
    ReviewScreenTest()
        : ScreenFixture(12)
    {
    }

    // Some tests call TearDown and SetUp again for each of their rows, so the two must work as a
    // pair in the middle of a test too.
    void SetUp() override
    {
        widgetTestApplication();
        state = makeState(gate.functions());
        ASSERT_TRUE(cull(*state));
        screen = std::make_unique<ReviewScreen>(*state);
        screen->resize(1000, 700);
        screen->show();
    }

    void TearDown() override
    {
        // The gate opens first, because a decode left waiting there would never return while the
        // state is being taken down. The screen then goes before the state it refers to.
        gate.open();
        screen.reset();
        state.reset();
    }

    // The shot whose display file has this name.
    MediaItem shot(const QString& filename) const
    {
        for (const MediaItem& item : state->session()->items()) {
            if (item.filename() == filename)
                return item;
        }
        // An unknown name is recorded as a failure, and the first shot is returned so that the
        // function still has a value to give. This needs a session with at least one shot.
        ADD_FAILURE() << "no shot " << filename.toStdString();
        return state->session()->items().front();
    }

    void reject(const std::vector<QString>& filenames)
    {
        // This toggles, so a name given twice would end up not rejected.
        for (const QString& name : filenames)
            state->session()->toggleReject(shot(name).id());
        // The toggles went straight to the session, so the state is told once, after the last of
        // them.
        state->sessionChanged();
    }

    // Opens the review as the cull's Return does, and lets that Return go up.
    void review()
    {
        state->finishCulling();
        returnUp();
    }

    // Rejects the first n shots and opens the review.
    void reviewFirst(qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i) {
            const MediaItem& item = state->session()->items()[size_t(i)];
            // A shot that is already rejected is left alone, as toggling it would take the reject
            // back.
            if (!state->session()->isRejected(item))
                state->session()->toggleReject(item.id());
        }
        review();
    }

    // The delete button is enabled only when the count is in and there is something to delete, so
    // this runs into its timeout when nothing is rejected.
    bool counted() { return waitUntil([&] { return screen->deleteButton()->isEnabled(); }); }

    // A missing file counts as zero bytes, which the test that removes a file relies on.
    static qint64 bytesOnDisk(const QStringList& paths)
    {
        qint64 sum = 0;
        for (const QString& path : paths)
            sum += QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
        return sum;
    }

    // Returns whether the state took the key, which tells a key that was ignored from one that was
    // acted on.
    bool key(Key k) { return state->handleKeyDown(KeyEvent::of(k)); }
    void returnUp() { state->handleKeyUp(KeyEvent::of(Key::returnKey)); }
    bool letter(const char* c) { return state->handleKeyDown(KeyEvent::typed(QString::fromLatin1(c))); }

    // Goes to the dialog directly and past the state's key map. sendEvent returns after the event
    // has been handled, so a test can check the outcome on the next line.
    void pressInDialog(int qtKey, bool autoRepeat)
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, qtKey == Qt::Key_Return ? "\r" : "", autoRepeat);
        QApplication::sendEvent(screen->confirmation(), &press);
    }

    // A Return as the X server delivers it, with its key code and time.
    void returnInDialog(QEvent::Type type, quint64 time, bool autoRepeat)
    {
        QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, 36, 0xff0d, 0, "\r", autoRepeat);
        event.setTimestamp(time);
        QApplication::sendEvent(screen->confirmation(), &event);
    }

    // A tap that begins before the dialog opens: the dialog sees only its release.
    void releaseInDialog()
    {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(screen->confirmation(), &release);
    }

    // The ids come in the order of the rejects, so comparing two lists also shows a change of
    // order.
    QStringList rejectIds() const
    {
        QStringList ids;
        for (const MediaItem& item : state->session()->rejectedItems())
            ids.append(item.id());
        return ids;
    }

    DecodeGate gate; // outlives the state whose pipeline calls it
    std::unique_ptr<AppState> state;
    std::unique_ptr<ReviewScreen> screen;
};

TEST_F(ReviewScreenTest, NoRejectsSaysSoAndCannotDelete)
{
    review();
    // Waits for the text and not for counted(), because the button stays disabled here even after
    // the count is in.
    ASSERT_TRUE(waitUntil([&] { return screen->deleteButton()->text() == "Delete 0 items — 0 files, Zero KB"; }));
    EXPECT_EQ(visibleTexts(*screen), (QStringList{"Rejects — last look", "Nothing rejected. Esc to keep culling.",
                                                  "Esc back · Space enlarge · X rescue · ⏎ delete",
                                                  "Delete 0 items — 0 files, Zero KB"}));
    EXPECT_FALSE(screen->deleteButton()->isEnabled());
    // Return is not taken, and no dialog comes up.
    EXPECT_FALSE(key(Key::returnKey));
    EXPECT_FALSE(screen->confirmation()->isVisible());
}

TEST_F(ReviewScreenTest, OneRawJpegRejectCountsBothFilesAndTheirBytes)
{
    const MediaItem pair = shot("IMG_0003.JPG");
    // The counts below mean something only if this shot really has both a raw file and a preview.
    ASSERT_TRUE(pair.rawURL() && pair.previewURL());
    reject({"IMG_0003.JPG"});
    review();
    ASSERT_TRUE(counted());
    const QString size = ByteCountText::fileStyle(bytesOnDisk(pair.fileURLs()));
    // Items and files are counted apart: the pair is one item but two files, and the size is the
    // sum of both.
    EXPECT_EQ(screen->deleteButton()->text(), "Delete 1 items — 2 files, " + size);

    EXPECT_TRUE(key(Key::returnKey));
    ASSERT_TRUE(screen->confirmation()->isVisible());
    EXPECT_EQ(screen->confirmation()->title(), "Permanently delete 2 files from the card?");
    EXPECT_EQ(screen->confirmation()->message(),
              "1 rejected items (" + size + "). SD cards have no trash — this cannot be undone.");
    EXPECT_EQ(visibleButtons(*screen->confirmation()), (QStringList{"Cancel", "Delete 2 files"}));
    // Delete is the default button, so Return confirms and Cancel needs Escape or a click.
    EXPECT_TRUE(screen->confirmation()->deleteButton()->isDefault());
}

// Index 4 shares the top edge of index 0 and index 5 is back at the left edge, which makes five
// columns. Cells are 3:2, and five of them with the spacing and the side padding fill the width
// exactly.
TEST_F(ReviewScreenTest, SixRejectsFillTwoRowsWithTheSixthInTheFirstColumn)
{
    reviewFirst(6);
    ReviewGrid* grid = screen->grid();
    ASSERT_EQ(grid->items().size(), 6u);
    const int width = grid->viewport()->width();
    const QRectF first = ReviewGrid::cellRect(0, width), fifth = ReviewGrid::cellRect(4, width),
                 sixth = ReviewGrid::cellRect(5, width);
    EXPECT_EQ(fifth.top(), first.top());
    EXPECT_EQ(sixth.left(), first.left());
    EXPECT_EQ(sixth.top(), first.bottom() + ReviewGrid::spacing);
    EXPECT_DOUBLE_EQ(first.width() / first.height(), 1.5);
    EXPECT_DOUBLE_EQ(fifth.right() + ReviewGrid::sidePadding, width);

    // The selection's white outline is drawn around the sixth cell, not the first.
    state->setReviewSelection(5);
    const QImage shown = grid->viewport()->grab().toImage();
    // Takes the pixel just inside the middle of the cell's top edge, where the outline runs if
    // there is one.
    const auto edge = [&](const QRectF& cell) { return shown.pixelColor(int(cell.center().x()), int(cell.top()) + 1); };
    EXPECT_EQ(edge(sixth), QColor(Qt::white));
    EXPECT_NE(edge(first), QColor(Qt::white));
    // Clicking a cell selects it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, fifth.center().toPoint());
    EXPECT_EQ(state->reviewSelection(), 4);
}

TEST_F(ReviewScreenTest, OnlyTheVisibleCellsAskForThumbnailsAndASelectionScrollsToItsCell)
{
    reviewFirst(12);
    screen->resize(1000, 330); // room for two of the three rows
    ReviewGrid* grid = screen->grid();
    // Five is one full row. The events processed after the wait give surplus requests time to show
    // up before the cells are checked.
    ASSERT_TRUE(waitUntil([&] { return grid->requestedThumbnails().size() >= 5; }));
    QApplication::processEvents();
    // The range is half open: begin is on screen and end is the first cell past it.
    const auto [begin, end] = grid->visibleRange();
    for (qsizetype i = 0; i < 12; ++i) {
        const bool onScreen = i >= begin && i < end;
        EXPECT_EQ(grid->requestedThumbnails().contains(grid->items()[size_t(i)].id()), onScreen) << i;
    }
    // At least one cell must lie off screen, or the loop above would have shown nothing about
    // cells that do not ask.
    EXPECT_LT(end, 12);

    // The last cell: the grid scrolls until it shows it, and then it asks for its thumbnail.
    state->setReviewSelection(11);
    const QString last = grid->items()[11].id();
    ASSERT_TRUE(waitUntil([&] { return grid->requestedThumbnails().contains(last); }));
    // cellRect gives the place in the whole grid. Taking away the scroll bar's value turns it into
    // a place in the viewport, and the 1 allows for rounding.
    const QRectF cell = ReviewGrid::cellRect(11, grid->viewport()->width());
    ASSERT_TRUE(waitUntil([&] { return grid->verticalScrollBar()->value() == grid->verticalScrollBar()->maximum(); }));
    EXPECT_LE(cell.bottom() - grid->verticalScrollBar()->value(), grid->viewport()->height() + 1);
}

TEST_F(ReviewScreenTest, ASelectionOutsideTheRejectsShowsNoEnlargement)
{
    reviewFirst(6);
    state->setReviewEnlarged(true);
    // With six rejects the valid selections are 0 to 5, so these are the first value past each
    // end.
    for (const qint64 selection : {qint64(6), qint64(-1)}) {
        state->setReviewSelection(selection);
        EXPECT_FALSE(screen->enlargedReject()->isVisible()) << selection;
        EXPECT_FALSE(screen->enlargedReject()->item()) << selection;
    }
    // The enlarged flag was never cleared, so a valid selection alone must bring the enlargement
    // back.
    state->setReviewSelection(2);
    EXPECT_TRUE(screen->enlargedReject()->isVisible());
    EXPECT_EQ(screen->enlargedReject()->item()->id(), state->session()->rejectedItems()[2].id());
}

TEST_F(ReviewScreenTest, CancellingChangesNothing)
{
    const std::vector<std::pair<const char*, std::function<void(ReviewScreenTest&)>>> ways{
        {"Escape", [](ReviewScreenTest& t) { t.pressInDialog(Qt::Key_Escape, false); }},
        {"Cancel button", [](ReviewScreenTest& t) { t.screen->confirmation()->cancelButton()->click(); }},
    };
    for (const auto& [name, cancel] : ways) {
        SCOPED_TRACE(name);
        // Each way of cancelling starts from a state and a screen of its own, so nothing the first
        // one did can hide a fault in the second.
        TearDown();
        SetUp();
        reviewFirst(3);
        ASSERT_TRUE(counted());
        const QStringList rejects = rejectIds();
        // Noted before cancelling, so the test can show afterwards that each file is still there.
        const QStringList files = DeleteEngine::killList(state->session()->rejectedItems());
        EXPECT_TRUE(key(Key::returnKey));
        ASSERT_TRUE(screen->confirmation()->isVisible());
        cancel(*this);
        EXPECT_FALSE(screen->confirmation()->isVisible());
        EXPECT_FALSE(state->confirmingDelete());
        EXPECT_EQ(state->phase(), AppPhase::review());
        EXPECT_EQ(rejectIds(), rejects);
        for (const QString& file : files)
            EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    }
}

TEST_F(ReviewScreenTest, ReturnConfirmsAndTheDeleteRuns)
{
    reviewFirst(3);
    ASSERT_TRUE(counted());
    const QStringList files = DeleteEngine::killList(state->session()->rejectedItems());
    // Kept counts shots and not files, unlike the number deleted, which is the length of the kill
    // list.
    const qint64 kept = qint64(state->session()->items().size()) - 3;
    EXPECT_TRUE(key(Key::returnKey));
    // The dialog takes a Return only after it has seen the key released, so that the Return that
    // opened it cannot also confirm.
    releaseInDialog();
    pressInDialog(Qt::Key_Return, false);
    EXPECT_FALSE(screen->confirmation()->isVisible());
    EXPECT_FALSE(state->confirmingDelete());
    // The phase changes within the key press itself, with nothing removed yet; the removals follow
    // and are awaited below.
    EXPECT_EQ(state->phase(), AppPhase::deleting(0, files.size()));
    ASSERT_TRUE(waitUntil([&] { return state->phase().is(AppPhase::Case::summary); }));
    EXPECT_EQ(state->phase(), AppPhase::summary(files.size(), 0, kept));
    for (const QString& file : files)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
}

// The Return that opened the dialog, held: what reaches the dialog, then whether it confirmed.
TEST_F(ReviewScreenTest, AHeldReturnDoesNotConfirm)
{
    using Type = QEvent::Type;
    // One key event as the dialog receives it; the time is the event's own timestamp, in
    // milliseconds.
    struct Step {
        Type type;
        quint64 time;
        bool autoRepeat;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        bool confirms;
    };
    const Type down = QEvent::KeyPress, up = QEvent::KeyRelease;
    // A held key can look like separate presses. In the third row each release has the same time
    // as the press after it, 700 and 700, then 740 and 740, so they are repeats even without the
    // flag. In the last row the release at 900 comes 300 before the press at 1200, which makes
    // that a new press, and it confirms.
    const std::vector<Row> rows{
        {"flagged repeats", {{down, 700, true}, {down, 740, true}, {down, 780, true}}, false},
        {"repeats with no flag and no release", {{down, 700, false}, {down, 740, false}, {down, 780, false}}, false},
        {"repeats whose flag came late", {{up, 700, false}, {down, 700, false}, {up, 740, false}, {down, 740, false}},
         false},
        {"flagged repeat pairs", {{up, 700, true}, {down, 700, true}, {up, 740, true}, {down, 740, true}}, false},
        {"let go, pressed again", {{down, 700, true}, {up, 900, false}, {down, 1200, false}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        reviewFirst(2);
        ASSERT_TRUE(counted());
        EXPECT_TRUE(key(Key::returnKey));
        ASSERT_TRUE(screen->confirmation()->isVisible());
        // The key map takes nothing while the dialog is up.
        EXPECT_FALSE(key(Key::escape));
        EXPECT_FALSE(letter("x"));
        for (const Step& step : row.steps)
            returnInDialog(step.type, step.time, step.autoRepeat);
        // Phase, dialog and confirming flag have to agree: either the delete has begun and the
        // dialog is gone, or nothing has changed.
        EXPECT_EQ(state->phase().is(AppPhase::Case::deleting), row.confirms);
        EXPECT_EQ(screen->confirmation()->isVisible(), !row.confirms);
        EXPECT_EQ(state->confirmingDelete(), !row.confirms);
    }
}

TEST_F(ReviewScreenTest, EveryOpeningWaitsForAReleaseOfItsOwn)
{
    reviewFirst(2);
    ASSERT_TRUE(counted());
    EXPECT_TRUE(key(Key::returnKey));
    // This release would let the next Return confirm, but Escape closes the dialog before one
    // comes.
    releaseInDialog();
    pressInDialog(Qt::Key_Escape, false);
    ASSERT_FALSE(screen->confirmation()->isVisible());
    // Opened again, by the mouse this time: the release the dialog saw before counts no more.
    screen->deleteButton()->click();
    ASSERT_TRUE(screen->confirmation()->isVisible());
    pressInDialog(Qt::Key_Return, false);
    // The Return had no release before it in this opening, so it is ignored and the dialog stays.
    // After a release of its own the same key confirms.
    EXPECT_EQ(state->phase(), AppPhase::review());
    EXPECT_TRUE(screen->confirmation()->isVisible());
    releaseInDialog();
    pressInDialog(Qt::Key_Return, false);
    EXPECT_TRUE(state->phase().is(AppPhase::Case::deleting));
}

// The rule about releasing Return first applies to the key alone: a click on each of the two
// buttons is enough.
TEST_F(ReviewScreenTest, TheMouseDeletesWithoutAnyKey)
{
    reviewFirst(2);
    ASSERT_TRUE(counted());
    QTest::mouseClick(screen->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(screen->confirmation()->isVisible());
    QTest::mouseClick(screen->confirmation()->deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->confirmation()->isVisible());
    EXPECT_TRUE(state->phase().is(AppPhase::Case::deleting));
}

TEST_F(ReviewScreenTest, RescueInTheGridAndInTheEnlargement)
{
    reviewFirst(4);
    ASSERT_TRUE(counted());
    const QStringList before = rejectIds();

    // Moves the selection from the first reject to the second. X then rescues before[1], and the
    // selection stays at index 1, which is now before[2].
    EXPECT_TRUE(key(Key::right));
    EXPECT_TRUE(letter("x"));
    EXPECT_EQ(rejectIds(), (QStringList{before[0], before[2], before[3]}));
    EXPECT_EQ(screen->grid()->items().size(), 3u);
    ASSERT_TRUE(waitUntil([&] { return screen->deleteButton()->isEnabled(); }));
    // Only the start is compared, since the files and bytes that follow depend on the card.
    EXPECT_TRUE(screen->deleteButton()->text().startsWith("Delete 3 items — "));

    // The enlargement shows the selected reject's picture; X rescues it and closes.
    EXPECT_TRUE(key(Key::space));
    EnlargedReject* enlarged = screen->enlargedReject();
    ASSERT_TRUE(enlarged->isVisible());
    // Index 1 of the three that are left. Rescuing it from the enlargement leaves before[0] and
    // before[3].
    EXPECT_EQ(enlarged->item()->id(), before[2]);
    ASSERT_TRUE(waitUntil([&] { return enlarged->image().has_value(); }));
    EXPECT_TRUE(letter("x"));
    EXPECT_FALSE(enlarged->isVisible());
    EXPECT_EQ(rejectIds(), (QStringList{before[0], before[3]}));
    ASSERT_TRUE(waitUntil([&] { return screen->deleteButton()->isEnabled(); }));
    EXPECT_TRUE(screen->deleteButton()->text().startsWith("Delete 2 items — "));
}

TEST_F(ReviewScreenTest, TheByteCountFollowsTheCardAfterAFileWentBehindKestrelsBack)
{
    const MediaItem pair = shot("IMG_0003.JPG");
    reject({"IMG_0003.JPG"});
    state->finishCulling();
    ASSERT_TRUE(counted());
    EXPECT_EQ(screen->deleteButton()->text(),
              "Delete 1 items — 2 files, " + ByteCountText::fileStyle(bytesOnDisk(pair.fileURLs())));

    // Removed straight from the disk, so neither the session nor the state learns of it. Going
    // back to culling and into the review again is what starts a new count.
    ASSERT_TRUE(QFile::remove(*pair.previewURL()));
    EXPECT_TRUE(key(Key::escape));
    EXPECT_TRUE(key(Key::returnKey)); // culling: back into the review
    returnUp();
    // Until the new count is in, neither the button nor the dialog can delete.
    EXPECT_FALSE(screen->deleteButton()->isEnabled());
    // The dialog may open while the count is still pending, but its delete button stays disabled,
    // and even a released and newly pressed Return does nothing.
    EXPECT_TRUE(key(Key::returnKey));
    EXPECT_FALSE(screen->confirmation()->deleteButton()->isEnabled());
    releaseInDialog();
    pressInDialog(Qt::Key_Return, false);
    EXPECT_EQ(state->phase(), AppPhase::review());
    ASSERT_TRUE(counted());
    // The dialog has been open all along, so it must take up the new count without being opened
    // again.
    EXPECT_TRUE(screen->confirmation()->deleteButton()->isEnabled());
    EXPECT_EQ(screen->confirmation()->deleteButton()->text(), "Delete 2 files");
    // The number of files still comes from the shot, so it stays at 2, while the bytes come from
    // the disk, where only the raw file is left.
    const qint64 left = QFileInfo(*pair.rawURL()).size();
    EXPECT_EQ(screen->deleteButton()->text(), "Delete 1 items — 2 files, " + ByteCountText::fileStyle(left));
}

TEST_F(ReviewScreenTest, ThePreviousPictureStaysAndALateOneIsDropped)
{
    reject({"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0004.JPG"});
    state->finishCulling();
    const std::vector<MediaItem> rejects = state->session()->rejectedItems();
    EnlargedReject* enlarged = screen->enlargedReject();
    EXPECT_TRUE(key(Key::space));
    ASSERT_TRUE(waitUntil([&] { return enlarged->image().has_value(); }));
    // Pictures are told apart by their cache key, which copies of one QImage share, so no pixels
    // need comparing.
    const qint64 firstPicture = enlarged->image()->cacheKey();

    // The second reject's decode for the enlargement is held back; meanwhile its smaller picture from the
    // cache is up, or the first picture stays when the cache holds none.
    gate.close(rejects[1].displayURL());
    // Asked after the gate has closed, so what comes back is the smaller picture made earlier, or
    // nothing. The next check accepts either case.
    const std::optional<QImage> secondCached = state->pipeline().cachedScreenImage(rejects[1]).result();
    state->setReviewSelection(1);
    EXPECT_EQ(enlarged->item()->id(), rejects[1].id());
    const qint64 standIn = secondCached ? secondCached->cacheKey() : firstPicture;
    EXPECT_TRUE(waitUntil([&] { return enlarged->image()->cacheKey() == standIn; }));
    // The third one arrives while the second is still decoding, decoded for the enlargement...
    state->setReviewSelection(2);
    // The larger of the two sizes in each direction: the area the enlargement's picture is
    // expected to be decoded for.
    const QSize area = state->pictureAreaPixelSize().expandedTo(enlarged->size());
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<QImage> settled = state->pipeline().cachedScreenImage(rejects[2], area).result();
        return settled && enlarged->image()->cacheKey() == settled->cacheKey();
    }));
    const qint64 thirdPicture = enlarged->image()->cacheKey();
    const QImage third = *enlarged->image();
    // ...and the second, arriving late, does not replace it.
    gate.open();
    const QString second = rejects[1].id();
    ASSERT_TRUE(waitUntil([&] {
        return state->pipeline().screenOrder().result().contains(second);
    }));
    // Runs the events still queued, so that a late picture wrongly put up would be seen by the
    // checks below.
    QApplication::processEvents();
    EXPECT_EQ(enlarged->image()->cacheKey(), thirdPicture);
    EXPECT_EQ(enlarged->image()->size(), third.size());
}

TEST_F(ReviewScreenTest, TheSharedViewsPlugIntoTheEnlargement)
{
    EnlargedReject* enlarged = screen->enlargedReject();
    const auto named = [](const char* name) {
        return [name](AppState&, const MediaItem& item, QWidget* parent) -> QWidget* {
            auto* view = new QLabel(QString::fromLatin1(name) + " " + item.filename(), parent);
            view->setObjectName(name);
            return view;
        };
    };
    enlarged->setExifBar(named("bar"));
    enlarged->setZoomView(named("zoom"));
    enlarged->setVideoView(named("video"));
    reject({"IMG_0001.JPG", "IMG_0009.MP4"});
    state->finishCulling();
    const std::vector<MediaItem> rejects = state->session()->rejectedItems();
    // The order of the two rejects is not assumed: the photo is at this index and the clip at 1 -
    // photo.
    const qint64 photo = rejects[0].kind() == MediaKind::photo ? 0 : 1;

    state->setReviewSelection(photo);
    EXPECT_TRUE(key(Key::space));
    ASSERT_NE(enlarged->exifBar(), nullptr);
    // The cast holds because the factories above make nothing but labels.
    EXPECT_EQ(static_cast<QLabel*>(enlarged->exifBar())->text(), "bar IMG_0001.JPG");
    EXPECT_EQ(enlarged->contentView(), nullptr); // the picture itself
    EXPECT_TRUE(letter("z"));
    ASSERT_NE(enlarged->contentView(), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(enlarged->contentView())->text(), "zoom IMG_0001.JPG");
    // Turning the bar off must remove it from the enlargement that is already open, not only from
    // the next one.
    state->setShowExifBar(false);
    EXPECT_EQ(enlarged->exifBar(), nullptr);

    // A clip shows its video view, zoomed or not.
    EXPECT_TRUE(key(Key::space));
    state->setReviewSelection(1 - photo);
    EXPECT_TRUE(key(Key::space));
    ASSERT_NE(enlarged->contentView(), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(enlarged->contentView())->text(), "video IMG_0009.MP4");
}

}
