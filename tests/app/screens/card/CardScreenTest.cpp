/*
 * Checks what the card screen says and offers in each situation, and what its controls do to the
 * application state. The fixture puts a CardScreen on a fresh state; tests change the state by
 * offering folders, mounting volumes or forcing a phase, then read the visible texts and button
 * titles back. Button clicks and picker choices go the other way and are judged by the phase and
 * card they lead to. The table tests call SetUp again for each row, so that a row does not inherit
 * the cards of the one before.
 */
#include "screens/card/CardScreen.h"

#include "AppPhasePrinter.h"
#include "AppStateTestAccess.h"
#include "PermissionsHold.h"
#include "QtPrinters.h"
#include "ScreenFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "screens/RootView.h"
#include "screens/common/SymbolView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

// These texts are compared whole with what the screen shows, so a change of wording or punctuation
// there has to be made here too.
const QString waitingHint = "Kestrel is waiting for a volume with a DCIM folder.";
const QString noteText = "Kestrel reads RAW, JPEG, HEIF, TIFF, and common video from any camera's DCIM folder.";
const QString tabHint = "⇥ Tab to switch card";
const QString lockedLine = "This card is locked. You can cull it, but Kestrel cannot delete from it until you unlock it.";

class CardScreenTest : public ::testing::Test, public ScreenFixture {
public:
    void SetUp() override
    {
        widgetTestApplication();
        state = makeState();
        screen = std::make_unique<CardScreen>(*state);
        screen->resize(1000, 700);
        screen->show();
    }

    QAbstractButton* button(const QString& title) const
    {
        // Titles are matched among the buttons visible within the screen, so a hidden one with the
        // same title is passed over. Null means that the action is not on offer, and callers check
        // for it before clicking.
        for (QAbstractButton* b : screen->findChildren<QAbstractButton*>()) {
            if (b->isVisibleTo(screen.get()) && b->text() == title)
                return b;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the screen goes before the state it was built on.
    std::unique_ptr<AppState> state;
    std::unique_ptr<CardScreen> screen;
};

// What each phase shows, top to bottom, with the card named "EOS_DIGITAL" and the picker's cards.
TEST_F(CardScreenTest, TextsAndButtonsOfEveryPhase)
{
    struct Row {
        const char* name;
        std::function<void(CardScreenTest&)> setup;
        QStringList texts;
        QStringList buttons;
    };
    const auto oneCard = [](CardScreenTest& t) { t.state->offerFolderCard(t.card()); };
    const auto twoCards = [](CardScreenTest& t) {
        t.state->offerFolderCard(t.card());
        t.state->offerFolderCard(t.plainFolder());
    };
    // Builds a setup that writes the cards, the current card and the phase straight into the
    // state, for moments that are hard to hold still, such as scanning. The cards argument takes
    // that many from the front of the list: 2 gives the sample card and the plain folder, 3 adds
    // THIRD, which is a bare description here.
    const auto inPhase = [](AppPhase phase, bool withCard, int cards) {
        // Captures by value, because the setup runs long after inPhase has returned and its
        // parameters are gone.
        return [=](CardScreenTest& t) {
            QList<CardInfo> list{t.card(), t.plainFolder(), CardInfo{"/media/x/THIRD", "3", "THIRD"}};
            AppStateTestAccess::setAvailableCards(*t.state, list.mid(0, cards));
            AppStateTestAccess::setCard(*t.state, withCard ? std::optional(t.card()) : std::nullopt);
            AppStateTestAccess::setPhase(*t.state, phase);
        };
    };
    const std::vector<Row> rows{
        {"no card, waiting", [](CardScreenTest&) {}, {"Insert an SD card", waitingHint}, {}},
        {"waiting with two cards listed", inPhase(AppPhase::waitingForCard(), false, 2),
         {"Insert an SD card", waitingHint, "Card", tabHint}, {}},
        {"ready to start", oneCard, {"EOS_DIGITAL", "Press ⏎ to start culling", "Start"}, {"Start"}},
        {"ready to resume", inPhase(AppPhase::cardReady(true), true, 1),
         {"EOS_DIGITAL", "Session found — press ⏎ to resume", "Resume"}, {"Resume"}},
        {"needs access", inPhase(AppPhase::needsAccess(), true, 1),
         {"EOS_DIGITAL", "Kestrel needs a one-time permission to read this card.", "Grant Access…"},
         {"Grant Access…"}},
        {"needs access with two cards", inPhase(AppPhase::needsAccess(), true, 2),
         {"EOS_DIGITAL", "Kestrel needs a one-time permission to read this card.", "Grant Access…", "Card", tabHint},
         {"Grant Access…"}},
        {"scanning with three cards: no picker", inPhase(AppPhase::scanning(), true, 3), {"EOS_DIGITAL", "Scanning…"},
         {}},
        {"no media", [](CardScreenTest& t) { t.state->offerFolderCard(t.plainFolder()); },
         {"PLAIN", "No photos or videos found on this card.", noteText}, {}},
        {"two cards, ready", twoCards, {"EOS_DIGITAL", "Press ⏎ to start culling", "Start", "Card", tabHint}, {"Start"}},
        {"a name is needed but there is no card", [](CardScreenTest& t) { t.state->returnToCardScreen(); },
         {"Card", "Session found — press ⏎ to resume", "Resume"}, {"Resume"}},
        {"a locked card, ready", [](CardScreenTest& t) {
             CardInfo locked = t.card();
             locked.locked = true;
             // The locked copy goes in both as a listed card and as the current one, so the two
             // agree about the lock.
             AppStateTestAccess::setAvailableCards(*t.state, {locked});
             AppStateTestAccess::setCard(*t.state, locked);
             AppStateTestAccess::setPhase(*t.state, AppPhase::cardReady(false));
         },
         {"EOS_DIGITAL", lockedLine, "Press ⏎ to start culling", "Start"}, {"Start"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The test framework has already called SetUp once; calling it again gives this row its
        // own state and screen.
        SetUp();
        row.setup(*this);
        EXPECT_EQ(visibleTexts(*screen), row.texts);
        EXPECT_EQ(visibleButtons(*screen), row.buttons);
        // The symbol has no text, so the lists above would not notice if it went missing.
        EXPECT_TRUE(screen->findChild<SymbolView*>()->isVisible());
    }
}

// A card that cannot be read says why, instead of saying it holds nothing, and offers the grant
// again where permissions stand in the way. The folders are really refused (PermissionsHold).
TEST_F(CardScreenTest, AnUnreadableCardSaysWhy)
{
    PermissionsHold permissions;
    // Where the hold cannot run here, a given reason marks the test as skipped; without one the
    // test ends quietly.
    if (!permissions.runsHere()) {
        if (!permissions.skipReason().isEmpty())
            GTEST_SKIP() << qPrintable(permissions.skipReason());
        return;
    }
    // The same folder reaches the state in two ways: as a volume from the watcher, or as a folder
    // offered by hand. The hint tells them apart, saying "card" for the first and "folder" for the
    // second.
    const auto mounted = [](CardScreenTest& t) { t.volumes().set({CardInfo{t.card().volumeURL, "3A5F-1C2B", "EOS_DIGITAL"}}); };
    const auto offered = [](CardScreenTest& t) { t.state->offerFolderCard(t.card()); };
    struct Row {
        const char* name;
        std::function<void(CardScreenTest&)> select;
        const char* refused; // below the card, "" for the card's own folder
        QString hint;
    };
    const std::vector<Row> rows{
        {"a mounted card's DCIM", mounted, "DCIM", "Kestrel cannot read this card: permission denied"},
        {"a folder card's DCIM", offered, "DCIM", "Kestrel cannot read this folder: permission denied"},
        {"a folder card itself", offered, "", "Kestrel cannot read this folder: permission denied"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        // An empty entry refuses the card's own folder; "DCIM" refuses that folder beneath it and
        // leaves the card's top level readable.
        const QString refused = QString(row.refused).isEmpty() ? card().volumeURL : card().volumeURL + "/" + row.refused;
        // Kept so that the folder can be given back its own mode once the state has met the
        // refusal.
        const QFileDevice::Permissions mode = QFile::permissions(refused);
        ASSERT_TRUE(QFile::setPermissions(refused, QFileDevice::Permissions()));
        row.select(*this);
        // A mounted volume need not be picked up at once, so the test waits for the card in both
        // cases.
        ASSERT_TRUE(waitUntil([&] { return state->card().has_value(); }));
        // A refused DCIM is found out by the scan; a refused card folder at once.
        if (state->phase().is(AppPhase::Case::cardReady)) {
            state->startCulling();
            ASSERT_TRUE(waitUntil([&] { return !state->phase().is(AppPhase::Case::scanning); }));
        }
        // The refusal has done its work by now. Restoring the mode here lets the next row start
        // from a readable card.
        QFile::setPermissions(refused, mode);
        EXPECT_EQ(state->phase(), AppPhase::needsAccess());
        EXPECT_EQ(visibleTexts(*screen), (QStringList{"EOS_DIGITAL", row.hint, "Grant Access…"}));
        EXPECT_EQ(visibleButtons(*screen), QStringList{"Grant Access…"});
        // The screen goes first, as it was built on the state. The volume list is emptied last, so
        // that the next row's state does not find this row's mounted card.
        screen.reset();
        state.reset();
        volumes().set({});
    }
}

TEST_F(CardScreenTest, StartAndResumeBothStartCulling)
{
    for (const bool resumable : {false, true}) {
        SetUp();
        state->offerFolderCard(card());
        // Going back to the card screen is what turns the offer from Start into Resume.
        if (resumable)
            state->returnToCardScreen();
        QAbstractButton* action = button(resumable ? "Resume" : "Start");
        ASSERT_NE(action, nullptr);
        action->click();
        // Checked with no wait in between: the click itself must move the phase to scanning, and
        // culling follows once the scan is done.
        EXPECT_EQ(state->phase(), AppPhase::scanning());
        ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
    }
}

TEST_F(CardScreenTest, ASavedCullIsOfferedForResumeAtTheNextStart)
{
    ASSERT_TRUE(cull(*state));
    // Rejecting a shot gives the session a decision worth resuming, and sessionChanged() tells the
    // state about it.
    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    state->returnToCardScreen();
    screen.reset();
    state.reset(); // quitting writes the waiting save

    // A second state over the same card stands for the next start of the program. Nothing in
    // memory is carried over from the first, so Resume can come only from what was saved.
    state = makeState();
    screen = std::make_unique<CardScreen>(*state);
    screen->show();
    state->offerFolderCard(card());
    EXPECT_EQ(visibleButtons(*screen), QStringList{"Resume"});
}

TEST_F(CardScreenTest, ThePickerSwitchesCards)
{
    state->offerFolderCard(card());
    state->offerFolderCard(plainFolder());
    auto* picker = screen->findChild<QComboBox*>();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(0), "EOS_DIGITAL");
    EXPECT_EQ(picker->itemText(1), "PLAIN");
    // Offering a second folder adds it to the list but leaves the first one selected.
    EXPECT_EQ(picker->currentIndex(), 0);

    // What a user's choice in the list does.
    picker->setCurrentIndex(1);
    // Qt emits activated only for a choice by the user, not for setCurrentIndex, so the test sends
    // the signal itself.
    emit picker->activated(1);
    EXPECT_EQ(state->card(), plainFolder());
    // The plain folder holds no media, so switching to it ends in noMedia and not in a ready card.
    EXPECT_EQ(state->phase(), AppPhase::noMedia());
    EXPECT_EQ(picker->currentIndex(), 1);
    EXPECT_EQ(visibleTexts(*screen).first(), "PLAIN");
}

TEST_F(CardScreenTest, TheNoteWrapsWithinItsWidthAndShowsEveryLine)
{
    state->offerFolderCard(plainFolder());
    QLabel* note = nullptr;
    for (QLabel* label : screen->findChildren<QLabel*>()) {
        if (label->text() == noteText)
            note = label;
    }
    ASSERT_NE(note, nullptr);
    EXPECT_LE(note->width(), 380);
    // A label shorter than heightForWidth would cut off its last lines. The next check asks for
    // more than one line's height, which shows that the text really wrapped.
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    EXPECT_GT(note->heightForWidth(note->width()), note->fontMetrics().height());
}

TEST_F(CardScreenTest, TheSymbolIsDrawnInTheSecondaryStyle)
{
    // As the window shows it: on the root view's black.
    RootView root(*state);
    root.resize(1000, 700);
    root.show();
    // Offered after root was built, so the symbol is the one drawn for a ready card.
    state->offerFolderCard(card());
    const QImage shot = root.grab().toImage();
    const auto* symbol = root.findChild<SymbolView*>();
    const QRect place(symbol->mapTo(&root, QPoint(0, 0)), symbol->size());
    // The outline is grey on black: some pixels of the symbol's square are lit, none is coloured.
    int lit = 0;
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            // The grabbed image can have more pixels than the widget has units, so positions are
            // scaled. With an image 2000 wide for a root 1000 wide, x = 300 is read at 300 * 2000
            // / 1000 = 600.
            const QColor pixel = shot.pixelColor(x * shot.width() / root.width(), y * shot.height() / root.height());
            if (pixel.value() > 60) {
                ++lit;
                // Grey has nearly equal channels; the 8 leaves room for rounding and smoothed
                // edges. The upper limit below keeps the outline clearly dimmer than white.
                EXPECT_LE(std::abs(pixel.red() - pixel.blue()), 8);
                EXPECT_LE(pixel.value(), 160);
            }
        }
    }
    // Without this count a symbol that was not drawn at all would pass, since the colour checks
    // run on lit pixels alone.
    EXPECT_GT(lit, 100);
}

}
