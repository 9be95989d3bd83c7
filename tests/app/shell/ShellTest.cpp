/*
 * Drives a real main window with synthetic keys, menu commands and window closes, and checks the
 * application state that results. Before each test the fixture opens a window on a new state; the
 * helpers then send keys to whichever window holds the keyboard, or look up a menu command by its
 * title. Scans and deletes finish later, so the tests wait for a phase before they check counts.
 * Two tests run the application's event loop to see when it quits, and the last one starts the
 * built program as a separate process to check its output and exit status.
 */
#include "shell/MainWindow.h"

#include "AppPhasePrinter.h"
#include "HeldRemovals.h"
#include "QtPrinters.h"
#include "ScreenFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "delete/DeleteEngine.h"
#include "screens/RootView.h"
#include "screens/review/DeleteConfirmation.h"
#include "shell/KeyMonitor.h"
#include "shell/SettingsDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A desktop screen, with room for the window at the size it opens at.
class DesktopScreen : public WidgetTestEnvironment {
public:
    void SetUp() override
    {
        // The size is set before the base class sets up the rest. A screen of 1920 by 1080 has
        // room for the 1280 by 800 window the first test expects.
        setOffscreenScreenSize(QSize(1920, 1080));
        WidgetTestEnvironment::SetUp();
    }
};

// The initializer runs before main, which registers the environment in time for the test run.
// GoogleTest owns the object and deletes it, so nothing here may.
const auto* environment = testing::AddGlobalTestEnvironment(new DesktopScreen);

class ShellTest : public ::testing::Test, public ScreenFixture {
public:
    void SetUp() override
    {
        // Qt needs the application object before the first widget is made, and open() makes one.
        widgetTestApplication();
        open();
    }

    // A new window on a new state, whose scans and deletes go through files when given.
    void open(std::shared_ptr<FileManager> files = {})
    {
        // The window holds a reference to the state, so the old window has to go before the state
        // is replaced. Assigning the new state first would destroy the one the old window still
        // uses.
        window.reset();
        state = makeState({}, std::move(files));
        window = std::make_unique<MainWindow>(*state, "1.2.3");
        window->show();
        QApplication::setActiveWindow(window.get());
        // A failed assertion here returns from open() only, not from the test that called it. A
        // test that calls open() itself wraps it in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Finds a command by menu and title, both as the user reads them: "Reject\tX" in "&Cull" is
    // found as "Cull", "Reject". The menu is needed because Undo Decision stands in both Edit and
    // Cull. Gives null when nothing matches, and the callers use the result unchecked, so a
    // renamed command crashes its test.
    QAction* action(const QString& menu, const QString& title) const
    {
        for (QAction* top : window->menuBar()->actions()) {
            if (top->text().remove('&') != menu)
                continue;
            for (QAction* item : top->menu()->actions()) {
                // The text after a tab is the key the command stands for.
                if (item->text().section('\t', 0, 0) == title)
                    return item;
            }
        }
        return nullptr;
    }

    // Sends the key to the native window rather than to a chosen widget, so it takes the route of
    // a real key press and the window decides who gets it.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }

    // Where the keyboard is: the confirmation while it is up (a window manager gives it the
    // keyboard), the main window otherwise.
    QWindow* keyboardWindow() const
    {
        // Looked up again on each call, because the confirmation comes and goes between a press
        // and its release.
        auto* confirmation = window->findChild<DeleteConfirmation*>();
        return confirmation && confirmation->isVisible() ? confirmation->windowHandle() : window->windowHandle();
    }
    // Press and release are separate so that a test can hold the key. Each picks its window
    // afresh: a press that opens the confirmation goes to the main window, and its release then
    // goes to the confirmation.
    void returnDown() { QTest::keyPress(keyboardWindow(), Qt::Key_Return); }
    void returnUp() { QTest::keyRelease(keyboardWindow(), Qt::Key_Return); }
    bool confirmationShown() const
    {
        // False both before the confirmation has been made and after it has been hidden.
        auto* confirmation = window->findChild<DeleteConfirmation*>();
        return confirmation && confirmation->isVisible();
    }

    // Declared before the window, so it is destroyed after it: the window refers to the state
    // until its own end.
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ShellTest, OneWindowNamedKestrelNoSmallerThan1000By700)
{
    EXPECT_EQ(window->windowTitle(), "Kestrel");
    // Opened where the screen has room for it.
    EXPECT_EQ(window->size(), QSize(1280, 800));
    // Asks for less than the minimum in both directions; the window has to stop at its own limits.
    window->resize(500, 400);
    EXPECT_GE(window->width(), 1000);
    EXPECT_GE(window->height(), 700);
    EXPECT_NE(qobject_cast<RootView*>(window->centralWidget()), nullptr);
    ASSERT_NE(window->keyMonitor(), nullptr);
}

TEST_F(ShellTest, MenusAndTheirShortcuts)
{
    QStringList menus;
    for (QAction* top : window->menuBar()->actions()) {
        QStringList items;
        for (QAction* item : top->menu()->actions()) {
            // The portable form spells keys the same on every platform and in every language, so
            // the expected text below stays fixed.
            const QString shortcut = item->shortcut().toString(QKeySequence::PortableText);
            // A real shortcut is added after a space, as in "Quit Ctrl+Q". A command that only
            // names its key in its text keeps the tab, as in "Reject\tX", so the list also shows
            // which commands own a shortcut and which do not.
            items.append(item->isSeparator() ? "---" : shortcut.isEmpty() ? item->text() : item->text() + " " + shortcut);
        }
        menus.append(top->text().remove('&') + ": " + items.join(" | "));
    }
    // The order of menus, commands and separators counts too. In Cull only Undo Decision has a
    // real shortcut; the other keys are just text after a tab.
    EXPECT_EQ(menus, (QStringList{
                         "File: Open Folder… Ctrl+O | Open Recent | --- | Quit Ctrl+Q",
                         "Edit: Undo Decision Ctrl+Z | Preferences… Ctrl+,",
                         "Cull: Reject\tX | Previous Shot\t← | Next Shot\t→ | Pan Up\t↑ | Pan Down\t↓ | Zoom 100%\tZ"
                         " | Toggle Info\tI | Toggle Focus Points\tF | Play or Pause\tSpace, K | Back 2 Seconds\tJ | Forward 2 Seconds\tL | ---"
                         " | Compare Burst\tC | Reject Others in Burst\tShift+X | ---"
                         " | Rate 1 Star\t1 | Rate 2 Stars\t2 | Rate 3 Stars\t3 | Rate 4 Stars\t4 | Rate 5 Stars\t5"
                         " | Clear Rating\t0 | ---"
                         " | Finish Culling → Review\t⏎ | Back to Card Screen\tEsc | --- | Write Ratings to Card | ---"
                         " | Undo Decision Ctrl+Z",
                         "Help: Keyboard Shortcuts F1 | Check for Updates… | About Kestrel",
                     }));
}

TEST_F(ShellTest, KeysDriveTheCullAndCtrlZUndoes)
{
    state->offerFolderCard(card());
    key(Qt::Key_Return);
    // The key has its effect before keyClick returns, but culling itself begins later, so the
    // phase is only known to have left the card screen here.
    EXPECT_NE(state->phase(), AppPhase::cardReady(false));
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
    key(Qt::Key_X);
    // X rejects the first shot and moves on to the second, so the index goes from 0 to 1.
    EXPECT_EQ(state->session()->rejectedCount(), 1);
    EXPECT_EQ(state->session()->currentIndex(), 1);
    // Shift+X rejects the others of a burst: outside one it does nothing, and it is no X.
    key(Qt::Key_X, Qt::ShiftModifier);
    EXPECT_EQ(state->session()->rejectedCount(), 1);
    EXPECT_EQ(state->session()->currentIndex(), 1);
    // Ctrl+X is no reject; Ctrl+Z reaches Undo Decision.
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(state->session()->rejectedCount(), 1);
    key(Qt::Key_Z, Qt::ControlModifier);
    // Undo takes back the move as well as the reject: the count returns to 0 and the index to 0.
    EXPECT_EQ(state->session()->rejectedCount(), 0);
    EXPECT_EQ(state->session()->currentIndex(), 0);
}

TEST_F(ShellTest, AKeyTheMapDoesNotTakeReachesTheFocusedWidget)
{
    // Has the focus before the cull starts, so a key the window does not take for itself ends up
    // as text in it.
    auto* field = new QLineEdit(window->rootView());
    field->show();
    field->setFocus();
    ASSERT_TRUE(cull(*state));
    key(Qt::Key_X);
    key(Qt::Key_Q);
    key(Qt::Key_Space);
    // X was taken as a reject and leaves no text, while Q and the space arrive. The space does so
    // here although the menu names Space as a key for Play or Pause.
    EXPECT_EQ(field->text(), "q ");
    EXPECT_EQ(state->session()->rejectedCount(), 1);
}

TEST_F(ShellTest, AReturnHeldOnTheCullScreenStopsAtTheReview)
{
    ASSERT_TRUE(cull(*state));
    key(Qt::Key_X);
    // The press alone finishes the cull. It is not released, so the presses that follow belong to
    // the same held key.
    returnDown();
    ASSERT_EQ(state->phase(), AppPhase::review());
    // The key's repeats, with no repeat flag and no release between them.
    for (int i = 0; i < 5; ++i)
        returnDown();
    EXPECT_FALSE(state->confirmingDelete());
    EXPECT_FALSE(confirmationShown());

    // Let go, press and hold: the confirmation opens and the repeats reach it.
    returnUp();
    returnDown();
    ASSERT_TRUE(confirmationShown());
    for (int i = 0; i < 5; ++i)
        returnDown();
    // The repeats must not confirm the delete: the phase is still review, and the one rejected
    // shot is still rejected.
    EXPECT_EQ(state->phase(), AppPhase::review());
    EXPECT_EQ(state->session()->rejectedCount(), 1);
    ASSERT_TRUE(confirmationShown());
}

TEST_F(ShellTest, ThreeTapsOfReturnGoFromTheCullToTheDelete)
{
    ASSERT_TRUE(cull(*state));
    key(Qt::Key_X);
    // The first tap ends the cull, the second opens the confirmation and the third confirms it.
    // Each has its release, which is what sets taps apart from a held key.
    returnDown();
    returnUp();
    ASSERT_EQ(state->phase(), AppPhase::review());
    returnDown();
    returnUp();
    ASSERT_TRUE(confirmationShown());
    // Escape is Cancel; the next tap opens the confirmation again.
    QTest::keyClick(keyboardWindow(), Qt::Key_Escape);
    ASSERT_FALSE(confirmationShown());
    returnDown();
    returnUp();
    ASSERT_TRUE(confirmationShown());
    // Return confirms once the files to delete have been counted.
    ASSERT_TRUE(waitUntil([&] { return window->findChild<DeleteConfirmation*>()->deleteButton()->isEnabled(); }));
    // Taken before the delete, while the session still has its rejects. It counts files, whereas
    // the last number of the summary counts shots.
    const qint64 files = DeleteEngine::killList(state->session()->rejectedItems()).size();
    returnDown();
    returnUp();
    EXPECT_FALSE(confirmationShown());
    ASSERT_TRUE(waitUntil([&] { return state->phase().is(AppPhase::Case::summary); }));
    // No file failed, and one shot was rejected, so the shots kept are all of them less one.
    EXPECT_EQ(state->phase(), AppPhase::summary(files, 0, qint64(state->session()->items().size()) - 1));
}

TEST_F(ShellTest, CullMenuCommandsActLikeTheirKeys)
{
    ASSERT_TRUE(cull(*state));
    action("Cull", "Reject")->trigger();
    EXPECT_EQ(state->session()->rejectedCount(), 1);
    action("Cull", "Toggle Info")->trigger();
    // The bar is shown at first, so one toggle hides it.
    EXPECT_FALSE(state->showExifBar());

    action("Cull", "Finish Culling → Review")->trigger();
    EXPECT_EQ(state->phase(), AppPhase::review());
    // Outside culling it does nothing.
    state->setReviewSelection(0);
    // The command stays callable in review, where a second finish must not change the phase.
    action("Cull", "Finish Culling → Review")->trigger();
    EXPECT_EQ(state->phase(), AppPhase::review());
    // In review X rescues, and so does its command.
    action("Cull", "Reject")->trigger();
    // The shot selected above is the only reject, so rescuing it brings the count from 1 to 0.
    EXPECT_EQ(state->session()->rejectedCount(), 0);
    // Undo covers a rescue too: the shot is rejected again and the count goes back to 1.
    action("Edit", "Undo Decision")->trigger();
    EXPECT_EQ(state->session()->rejectedCount(), 1);

    action("Cull", "Back to Card Screen")->trigger();
    // True because a cull has been left behind that can be taken up again; a card not yet culled
    // gives false.
    EXPECT_EQ(state->phase(), AppPhase::cardReady(true));
}

TEST_F(ShellTest, BackToCardScreenWaitsForARunningDelete)
{
    ASSERT_TRUE(cull(*state));
    state->finishCulling();
    // No files are being removed here. Reporting one of five as done is enough to put the state
    // into the deleting phase.
    state->deleteProgressed(1, 5);
    action("Cull", "Back to Card Screen")->trigger();
    EXPECT_EQ(state->phase(), AppPhase::deleting(1, 5));
}

// Ctrl+Q and the window's close while files are being removed: the progress stays, says that
// Kestrel will quit, and Kestrel quits once the run has ended, not before.
TEST_F(ShellTest, QuittingDuringADeleteWaitsForTheRunToEnd)
{
    struct Row {
        const char* name;
        // Takes the fixture as an argument, because the table is built before each row opens its
        // own window.
        std::function<void(ShellTest&)> quit;
    };
    const std::vector<Row> rows{
        {"Ctrl+Q", [](ShellTest& t) { t.key(Qt::Key_Q, Qt::ControlModifier); }},
        {"closing the window", [](ShellTest& t) { t.window->close(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto files = std::make_shared<HeldRemovals>();
        // Lets the removals go even when an assertion ends the test early, so none stays held. On
        // the normal path release() is called twice, once from the timer below and once from here.
        const auto releaseAnyway = qScopeGuard([files] { files->release(); });
        // A new window and state for each row, since the row before has quit and deleted its
        // files.
        ASSERT_NO_FATAL_FAILURE(open(files));
        ASSERT_TRUE(cull(*state));
        const std::vector<MediaItem> shots = state->session()->items();
        state->session()->toggleReject(shots[0].id());
        state->session()->toggleReject(shots[1].id());
        // The session was changed directly and not through a key, so the state has to be told.
        state->sessionChanged();
        // Kept from before the run, to check afterwards that exactly these files were counted and
        // are gone.
        const QStringList killList = DeleteEngine::killList(state->session()->rejectedItems());
        state->finishCulling();
        state->deleteRejects();
        // Quitting has to come while a removal is in progress; without this wait it could come
        // before the run had started.
        ASSERT_TRUE(waitUntil([&] { return files->isHolding(); }));

        row.quit(*this);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->quitWaitsForDelete());
        EXPECT_TRUE(state->phase().is(AppPhase::Case::deleting));
        const QStringList shown = visibleTexts(*window);
        EXPECT_TRUE(shown.contains("Kestrel quits when the files are deleted.")) << shown.join(" | ").toStdString();

        // The rest happens in the event loop the program runs in; a run that never ends fails.
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        deadline.start(20000);
        // Fires once the loop is running. If the run ended before exec(), the quit that follows it
        // would have no loop to end.
        QTimer::singleShot(0, window.get(), [files] { files->release(); });
        EXPECT_EQ(QApplication::exec(), 0);
        // Two shots were rejected, so two fewer than all are kept.
        EXPECT_EQ(state->phase(), AppPhase::summary(killList.size(), 0, qint64(shots.size()) - 2));
        for (const QString& file : killList)
            EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    }
}

TEST_F(ShellTest, QuittingWithNoDeleteUnderWayQuitsAtOnce)
{
    ASSERT_TRUE(cull(*state));
    state->finishCulling();
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    deadline.start(20000);
    // Pressed from inside the loop, because a quit requested before exec() has no effect.
    QTimer::singleShot(0, window.get(), [this] { key(Qt::Key_Q, Qt::ControlModifier); });
    // 0 comes from the quit itself, 1 from the deadline.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window->quitWaitsForDelete());
    EXPECT_EQ(state->phase(), AppPhase::review());
}

TEST_F(ShellTest, PreferencesAreWrittenTheMomentTheyChange)
{
    action("Edit", "Preferences…")->trigger();
    auto* dialog = window->findChild<SettingsDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width(), 360);
    QCheckBox* autoAdvance = nullptr;
    QCheckBox* updates = nullptr;
    // The boxes are told apart by the label the user reads, so a change of wording fails at the
    // null checks below.
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
        if (box->text() == "X auto-advances to the next frame")
            autoAdvance = box;
        if (box->text() == "Check for updates automatically")
            updates = box;
    }
    ASSERT_NE(autoAdvance, nullptr);
    ASSERT_NE(updates, nullptr);
    // The defaults: advancing is on, looking for updates is off. The click below therefore turns
    // advancing off.
    EXPECT_TRUE(autoAdvance->isChecked());
    EXPECT_FALSE(updates->isChecked());

    autoAdvance->click();
    // Another reader of the file sees it at once.
    Preferences reader(state->preferences().fileName());
    EXPECT_FALSE(reader.boolValue(AppState::autoAdvanceOnRejectKey));

    // And X now rejects without moving on.
    ASSERT_TRUE(cull(*state));
    // The dialog took the activation when it opened; the main window needs it back before it gets
    // the key.
    QApplication::setActiveWindow(window.get());
    key(Qt::Key_X);
    EXPECT_EQ(state->session()->rejectedCount(), 1);
    // Still on the first shot, where the default would have moved on to index 1.
    EXPECT_EQ(state->session()->currentIndex(), 0);
}

TEST_F(ShellTest, KeysTypedIntoADialogAreTheDialogs)
{
    state->offerFolderCard(card());
    action("Edit", "Preferences…")->trigger();
    auto* dialog = window->findChild<SettingsDialog*>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // On the card screen Return starts the cull, so a key that leaked through to the main window
    // would change the phase.
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(state->phase(), AppPhase::cardReady(false));
}

// The program as a user starts it, before any window.
TEST(ShellCommandLine, AnswersWithoutAWindow)
{
    struct Row {
        QStringList arguments;
        int status;
        QString out;
        QString err;
    };
    QTemporaryDir temp;
    const QString file = temp.path() + "/file.txt";
    // Creates an empty file and closes it at the end of the statement; only its existence matters.
    QFile(file).open(QIODevice::WriteOnly);
    // Bad arguments give status 2 and a message on the error stream, with nothing on standard
    // output. Both streams are compared whole, so an extra line of output fails the row.
    const std::vector<Row> rows{
        {{"--version"}, 0, "kestrel 0.1.0\n", ""},
        {{temp.path() + "/missing"}, 2, "", "kestrel: " + temp.path() + "/missing is not a folder\n"},
        {{file}, 2, "", "kestrel: " + file + " is not a folder\n"},
        {{"--no-such-option"}, 2, "", "kestrel: Unknown option 'no-such-option'.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        QProcess kestrel;
        kestrel.start(QStringLiteral(KESTREL_BINARY_DIR "/app/kestrel"), row.arguments);
        ASSERT_TRUE(kestrel.waitForFinished(20000));
        // The exit code means something only if the process ended normally and did not crash.
        EXPECT_EQ(kestrel.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kestrel.exitCode(), row.status);
        EXPECT_EQ(QString::fromUtf8(kestrel.readAllStandardOutput()), row.out);
        EXPECT_EQ(QString::fromUtf8(kestrel.readAllStandardError()), row.err);
    }
    QProcess help;
    help.start(QStringLiteral(KESTREL_BINARY_DIR "/app/kestrel"), {"--help"});
    ASSERT_TRUE(help.waitForFinished(20000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    EXPECT_EQ(text.section('\n', 0, 0), "Usage: kestrel [options] [FOLDER]") << text.toStdString();
    // The help must not mention this name.
    EXPECT_FALSE(text.contains("report-first-frame"));
}

}
