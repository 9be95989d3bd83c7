// The keyboard overview and the Cull menu, both read from the key map's table.
#include "shell/MainWindow.h"

#include "AppPhasePrinter.h"
#include "QtPrinters.h"
#include "ScreenFixture.h"
#include "WidgetTestApplication.h"
#include "screens/KeyOverview.h"
#include "shell/KeyMonitor.h"
#include "state/KeyBinding.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Drives a MainWindow with key events, menu commands and direct state changes, then compares what
// the overview's labels and the Cull menu show with the rows of keyBindings(). The expected rows
// come from that table too, so the tests prove that the window agrees with it, not that a certain
// key is bound. SetUp gives each test its own state and an active window. Every test calls cull()
// to reach the culling phase, save the one that only reads the menu, because what the overview
// lists depends on the phase and on whether a compare is running.
const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

using Screen = KeyBinding::Screen;

class KeyOverviewTest : public ::testing::Test, public ScreenFixture {
public:
    // Qt needs an application object before the first widget, so that call stands first. The wait
    // for activation matters because the tests send key presses, and those are meant for an active
    // window.
    void SetUp() override
    {
        widgetTestApplication();
        state = makeState();
        window = std::make_unique<MainWindow>(*state, "1.2.3");
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The event goes to the window's handle, not to a chosen widget, so it takes the same path as
    // a real key press and whatever handles keys for the whole window gets its turn.
    void key(Qt::Key key) { QTest::keyClick(window->windowHandle(), key); }
    void typeQuestionMark()
    {
        // Text and modifier are given outright, so the event looks like a question mark typed on a
        // layout that needs Shift for it.
        QTest::sendKeyEvent(QTest::Click, window->windowHandle(), Qt::Key_Question, QStringLiteral("?"),
                            Qt::ShiftModifier);
    }

    bool overviewShown() const { return window->keyOverview()->isVisible(); }

    // The overview's rows: each key text with the text of the description beside it.
    QStringList overviewRows() const
    {
        QStringList rows;
        for (QLabel* keys : window->keyOverview()->findChildren<QLabel*>()) {
            // A key label names its description as its buddy. Labels without one, such as the
            // descriptions themselves, give a null cast and add no row.
            if (auto* what = qobject_cast<QLabel*>(keys->buddy()))
                rows.append(keys->text() + " | " + what->text());
        }
        return rows;
    }

    // Rows are joined in the order of the screens passed in. The tests compare whole lists, so a
    // missing, doubled or misplaced row fails as well as a wrong text.
    static QStringList tableRows(const QList<Screen>& screens)
    {
        QStringList rows;
        for (Screen screen : screens) {
            for (const KeyBinding& binding : keyBindings(screen))
                rows.append(binding.keysText() + " | " + binding.description());
        }
        return rows;
    }

    QMenu* menu(const QString& title) const
    {
        for (QAction* top : window->menuBar()->actions()) {
            // The ampersand marks the mnemonic: "&Cull" matches "Cull". text() returns a copy, so
            // the menu's own title stays as it is.
            if (top->text().remove('&') == title)
                return top->menu();
        }
        return nullptr;
    }

    std::unique_ptr<AppState> state;
    // Declared after the state and so destroyed before it: the window is built on a reference to
    // that state.
    std::unique_ptr<MainWindow> window;
};

TEST_F(KeyOverviewTest, F1ListsTheKeysOfEachScreenAndEscClosesIt)
{
    state->offerFolderCard(card());
    ASSERT_EQ(state->phase(), AppPhase::cardReady(false));
    key(Qt::Key_F1);
    ASSERT_TRUE(overviewShown());
    EXPECT_EQ(overviewRows(), tableRows({Screen::card, Screen::everywhere}));
    key(Qt::Key_Escape);
    EXPECT_FALSE(overviewShown());

    ASSERT_TRUE(cull(*state));
    key(Qt::Key_F1);
    ASSERT_TRUE(overviewShown());
    EXPECT_EQ(overviewRows(), tableRows({Screen::cull, Screen::everywhere}));
    // F1 again closes it too.
    key(Qt::Key_F1);
    EXPECT_FALSE(overviewShown());

    state->finishCulling();
    ASSERT_EQ(state->phase(), AppPhase::review());
    key(Qt::Key_F1);
    ASSERT_TRUE(overviewShown());
    // The review has two groups of keys of its own, and the enlarged view's are listed although
    // nothing is enlarged yet.
    EXPECT_EQ(overviewRows(), tableRows({Screen::review, Screen::enlarged, Screen::everywhere}));
    key(Qt::Key_Escape);
    EXPECT_FALSE(overviewShown());
    // Esc closed the overview, not the review.
    EXPECT_EQ(state->phase(), AppPhase::review());
}

TEST_F(KeyOverviewTest, TheQuestionMarkOpensAndClosesIt)
{
    ASSERT_TRUE(cull(*state));
    typeQuestionMark();
    ASSERT_TRUE(overviewShown());
    typeQuestionMark();
    EXPECT_FALSE(overviewShown());
}

TEST_F(KeyOverviewTest, KeysOverTheOverviewDoNotReachTheCull)
{
    ASSERT_TRUE(cull(*state));
    // Zoomed in first, so that a pan or a lost zoom would show if a key got past the overview.
    key(Qt::Key_Z);
    ASSERT_TRUE(state->zoomed());
    key(Qt::Key_F1);
    ASSERT_TRUE(overviewShown());
    for (Qt::Key k : {Qt::Key_X, Qt::Key_Right, Qt::Key_I, Qt::Key_Return})
        key(k);
    // The four checks watch the rejects, the pan, the info bar and the phase, each of which would
    // change if a key reached the cull.
    EXPECT_EQ(state->session()->rejectedCount(), 0);
    EXPECT_EQ(state->zoomPan(), QSizeF(0, 0));
    EXPECT_TRUE(state->showExifBar());
    EXPECT_EQ(state->phase(), AppPhase::culling());
    key(Qt::Key_Escape);
    EXPECT_FALSE(overviewShown());
    // Esc closed the overview only: the zoom stays.
    EXPECT_TRUE(state->zoomed());
    EXPECT_EQ(state->phase(), AppPhase::culling());
}

TEST_F(KeyOverviewTest, TheOverviewFollowsThePhase)
{
    ASSERT_TRUE(cull(*state));
    key(Qt::Key_F1);
    // The phase is changed on the state itself, with the overview still open, so the rows have to
    // be renewed without a second F1.
    state->finishCulling();
    ASSERT_TRUE(overviewShown());
    EXPECT_EQ(overviewRows(), tableRows({Screen::review, Screen::enlarged, Screen::everywhere}));
}

TEST_F(KeyOverviewTest, OverTheCompareViewItListsTheCompareViewsKeys)
{
    ASSERT_TRUE(cull(*state));
    key(Qt::Key_C);
    ASSERT_TRUE(state->comparing());
    key(Qt::Key_F1);
    ASSERT_TRUE(overviewShown());
    EXPECT_EQ(overviewRows(), tableRows({Screen::compare, Screen::everywhere}));
    // The compare ends under it (a filmstrip click elsewhere): it lists the cull's keys.
    state->session()->jump(5);
    // The session's cursor was moved directly, so the state is told of it here; by the next line
    // it has ended the compare.
    state->cursorMoved();
    ASSERT_FALSE(state->comparing());
    EXPECT_EQ(overviewRows(), tableRows({Screen::cull, Screen::everywhere}));
}

TEST_F(KeyOverviewTest, TheCullMenuHoldsEveryCullKeyWithItsKey)
{
    QMenu* cullMenu = menu("Cull");
    ASSERT_NE(cullMenu, nullptr);
    QStringList items;
    for (QAction* action : cullMenu->actions()) {
        if (!action->isSeparator())
            items.append(action->text());
    }
    for (const KeyBinding& binding : keyBindings(Screen::cull)) {
        // An empty title also equals QString(), so a cull binding without a name for the menu
        // fails here.
        ASSERT_NE(binding.title(), QString()) << binding.keysText().toStdString();
        // Qt shows what follows the tab in the menu's shortcut column. Only missing entries fail;
        // the menu may hold others besides.
        EXPECT_TRUE(items.contains(binding.title() + '\t' + binding.keysText())) << binding.title().toStdString();
    }
}

// Each Cull command does what its key does. The cull resumes where the previous case left it.
TEST_F(KeyOverviewTest, EachCullCommandActsLikeItsKey)
{
    // Taken before each command, because a resumed cull need not start at index 0 or without
    // rejects. The cases therefore check differences: from index 1, previous must end at 0.
    struct Before {
        qint64 index;
        qsizetype rejects;
    };
    struct Case {
        KeyBinding::Command command;
        std::function<bool(AppState&, Before)> done;
    };
    // The order matters, since each case starts where the last one left the cull: next runs before
    // previous, which needs a shot to go back to.
    const std::vector<Case> cases = {
        {KeyBinding::Command::reject, [](AppState& s, Before b) { return s.session()->rejectedCount() == b.rejects + 1; }},
        {KeyBinding::Command::next, [](AppState& s, Before b) { return s.session()->currentIndex() == b.index + 1; }},
        {KeyBinding::Command::previous, [](AppState& s, Before b) { return s.session()->currentIndex() == b.index - 1; }},
        {KeyBinding::Command::zoom, [](AppState& s, Before) { return s.zoomed(); }},
        {KeyBinding::Command::info, [](AppState& s, Before) { return !s.showExifBar(); }},
        // The first shot is in no burst: it is compared with the next.
        {KeyBinding::Command::compare, [](AppState& s, Before) { return s.comparing(); }},
        {KeyBinding::Command::focusAreas, [](AppState& s, Before) { return s.showFocusAreas(); }},
        {KeyBinding::Command::finish, [](AppState& s, Before) { return s.phase() == AppPhase::review(); }},
        {KeyBinding::Command::toCardScreen, [](AppState& s, Before) { return s.phase().is(AppPhase::Case::cardReady); }},
    };
    for (const Case& c : cases) {
        // The old window goes first; replacing the state under it would leave it with a reference
        // to a destroyed object.
        window.reset();
        state = makeState();
        window = std::make_unique<MainWindow>(*state, "1.2.3");
        // No wait for activation here: the command is triggered on its action and needs no
        // keyboard focus.
        window->show();
        ASSERT_TRUE(cull(*state));
        const Before before{state->session()->currentIndex(), state->session()->rejectedCount()};
        const KeyBinding* binding = keyBinding(Screen::cull, c.command);
        ASSERT_NE(binding, nullptr);
        QAction* command = nullptr;
        for (QAction* action : menu("Cull")->actions()) {
            // Only the part before the tab is compared, as the item's text also carries the key.
            if (action->text().section('\t', 0, 0) == binding->title())
                command = action;
        }
        ASSERT_NE(command, nullptr) << binding->title().toStdString();
        command->trigger();
        EXPECT_TRUE(c.done(*state, before)) << binding->title().toStdString();
    }
}

}
