// File › Open Folder… and Open Recent: a card copied to disk opened from the window.
#include "shell/MainWindow.h"

#include "AppPhasePrinter.h"
#include "QtPrinters.h"
#include "SampleCard.h"
#include "ScreenFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "cards/FolderChooser.h"
#include "state/FolderCard.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Triggers Open Folder… and Open Recent in the window's menus, then checks the state's card, its
// phase and the folders offered again. The test and the window share one chooser: a test sets its
// answer, triggers the action, and the window receives that path without a dialog. Most folders
// are sample cards written to a temporary directory that lasts as long as the test. The recent
// list outlives both window and state, which one test uses to act out a restart.
const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

// Answers every question with the folder the test set, and notes that it was asked.
class AnsweringChooser : public FolderChooser {
public:
    std::optional<QString> chooseFolder(const QString&, const QString&, const QString&) override
    {
        ++asked;
        return answer;
    }

    // Empty means that the user cancelled, and it is empty until a test sets it.
    std::optional<QString> answer;
    // Tells an open through the chooser from one through a recent entry, which must not ask.
    int asked = 0;
};

class OpenFolderTest : public ::testing::Test, public ScreenFixture {
public:
    void SetUp() override
    {
        widgetTestApplication();
        ASSERT_TRUE(temp.isValid());
        state = makeState();
        window = std::make_unique<MainWindow>(*state, "1.2.3");
        window->setFolderChooser(chooser);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Searches only the File menu's direct items, not its submenus, and the title must match
    // exactly, ellipsis included. Gives null when there is none.
    QAction* fileAction(const QString& title) const
    {
        for (QAction* top : window->menuBar()->actions()) {
            if (top->text().remove('&') != "File")
                continue;
            for (QAction* item : top->menu()->actions()) {
                if (item->text() == title)
                    return item;
            }
        }
        return nullptr;
    }

    // The folders Open Recent offers as it opens.
    QStringList recentShown() const
    {
        QMenu* menu = window->recentMenu();
        // The menu is never popped up here, so its signal is raised by name to make it refresh its
        // entries as a real opening would. Reading the actions without this could give an outdated
        // list.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QStringList shown;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->text() != "Clear Menu")
                shown.append(action->text());
        }
        return shown;
    }

    // A card copied to disk: a folder holding a DCIM with shots.
    QString copiedCard(const QString& name)
    {
        const QString path = temp.filePath(name);
        QString error;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // stand in a function that returns a string.
        EXPECT_TRUE(SampleCard::write(path, SampleCardOptions{3, 0.02, 3}, &error)) << error.toStdString();
        // Resolves symbolic links in the temporary path, because the tests compare it as text with
        // the card's volumeURL and the menu entries. It comes after the write, as a path that does
        // not exist gives an empty string.
        return QFileInfo(path).canonicalFilePath();
    }

    void openFolder(const QString& path)
    {
        chooser->answer = path;
        fileAction("Open Folder…")->trigger();
    }

    // Declared first and so destroyed last: the folders stay on disk until the window and the
    // state are gone.
    QTemporaryDir temp;
    std::shared_ptr<AnsweringChooser> chooser = std::make_shared<AnsweringChooser>();
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;
};

TEST_F(OpenFolderTest, TheChosenFolderOpensAsACardAndIsOfferedAgain)
{
    ASSERT_NE(fileAction("Open Folder…"), nullptr);
    EXPECT_EQ(fileAction("Open Folder…")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(recentShown(), QStringList{});

    const QString copy = copiedCard("EOS_DIGITAL");
    openFolder(copy);
    EXPECT_EQ(chooser->asked, 1);
    ASSERT_TRUE(state->card().has_value());
    EXPECT_EQ(*state->card(), *FolderCard::cardFor(copy));
    // The card is there at once, but the phase may follow later, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::cardReady(false); }));
    EXPECT_EQ(recentShown(), QStringList{copy});
}

TEST_F(OpenFolderTest, CancellingChangesNothing)
{
    chooser->answer.reset();
    fileAction("Open Folder…")->trigger();
    EXPECT_EQ(chooser->asked, 1);
    EXPECT_FALSE(state->card().has_value());
    EXPECT_EQ(recentShown(), QStringList{});
}

TEST_F(OpenFolderTest, AnotherFolderTakesThePlaceOfTheCardBeingCulled)
{
    ASSERT_TRUE(cull(*state));
    const QString copy = copiedCard("SECOND");
    openFolder(copy);
    ASSERT_TRUE(state->card().has_value());
    EXPECT_EQ(state->card()->volumeURL, copy);
    // The recent entry opens the first one again, its cull resumable.
    openFolder(card().volumeURL);
    // True where a card never culled gives false: the cull begun at the top of the test was kept
    // while the other folder was open.
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::cardReady(true); }));
    EXPECT_EQ(state->card()->volumeURL, card().volumeURL);
}

TEST_F(OpenFolderTest, AFolderRemovedSinceIsLeftOutAndClearMenuEmptiesTheList)
{
    const QString first = copiedCard("FIRST");
    const QString second = copiedCard("SECOND");
    openFolder(first);
    openFolder(second);
    // The folder opened last comes first.
    EXPECT_EQ(recentShown(), (QStringList{second, first}));
    ASSERT_TRUE(QDir(first).removeRecursively());
    // The entry disappears when the menu is next about to show; nothing has to be opened or
    // cleared for it.
    EXPECT_EQ(recentShown(), QStringList{second});

    for (QAction* action : window->recentMenu()->actions()) {
        if (action->text() == "Clear Menu")
            action->trigger();
    }
    EXPECT_EQ(recentShown(), QStringList{});
}

TEST_F(OpenFolderTest, ARecentEntryOpensItsFolder)
{
    const QString copy = copiedCard("EOS_DIGITAL");
    openFolder(copy);
    ASSERT_TRUE(state->card().has_value());
    // Offered again on the next start of Kestrel, whose state begins with no card.
    window.reset();
    state = makeState();
    window = std::make_unique<MainWindow>(*state, "1.2.3");
    // The chooser belongs to a window, so the new one needs it again. The object is the same, and
    // its count carries on from 1.
    window->setFolderChooser(chooser);
    window->show();
    ASSERT_EQ(recentShown(), QStringList{copy});
    // The recentShown() call above filled this menu and proved that it has an entry, which
    // constFirst() requires.
    window->recentMenu()->actions().constFirst()->trigger();
    ASSERT_TRUE(state->card().has_value());
    EXPECT_EQ(state->card()->volumeURL, copy);
    // Still the one question from openFolder(): the recent entry opened its folder without asking.
    EXPECT_EQ(chooser->asked, 1);
}

}
