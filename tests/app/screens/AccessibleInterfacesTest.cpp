// What assistive technology is told of the widgets that paint themselves, read through
// QAccessible as a screen reader reads it.
#include "screens/AccessibleInterfaces.h"

#include "AppPhasePrinter.h"
#include "QtPrinters.h"
#include "ScreenFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "screens/ProcessNav.h"
#include "screens/RootView.h"
#include "screens/common/ExifBar.h"
#include "screens/cull/CullScreen.h"
#include "screens/cull/FilmstripView.h"
#include "screens/cull/FittedImageView.h"
#include "screens/cull/RejectedBadge.h"
#include "screens/delete/DeleteProgressView.h"
#include "screens/common/Spinner.h"
#include "screens/common/SymbolView.h"
#include "screens/common/ZoomView.h"
#include "screens/compare/ComparePane.h"
#include "screens/common/ZoomView.h"
#include "screens/review/EnlargedReject.h"
#include "screens/review/ReviewGrid.h"

#include <QAccessible>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// GoogleTest takes ownership of the environment, so the pointer is never deleted here. The call
// runs during static initialisation, which registers it before the tests start.
const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

// A findChild that found nothing passes through as null, so the caller's ASSERT_NE reports it
// instead of the query being made on no object. Qt keeps the returned interface in its own cache,
// so callers must not delete it.
QAccessibleInterface* accessible(QObject* object)
{
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

// Starts each test with an exposed window in the culling phase, on the first shot. Tests drive the
// state by key events or direct calls and then read the interfaces again, so what they check is
// the live state and not a copy taken when the interface was fetched.
class AccessibleInterfacesTest : public ::testing::Test, public ScreenFixture {
public:
    void SetUp() override
    {
        // Comes before the first widget is built, as Qt allows no QWidget without a QApplication.
        widgetTestApplication();
        state = makeState();
        root = std::make_unique<RootView>(*state);
        root->resize(1200, 800);
        root->show();
        // Visibility and screen rectangles are read later, so the window has to be really up. A
        // failed assertion in SetUp also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        ASSERT_TRUE(cull(*state));
    }

    void TearDown() override
    {
        // The view was built on a reference to the state, so it has to go first.
        root.reset();
        state.reset();
    }

    // The result of findChild is dereferenced unchecked, so this may be called only while the root
    // has a CullScreen among its descendants.
    CullScreen& cullScreen() { return *root->findChild<CullScreen*>(); }
    // The index counts from 0 while the spoken place counts from 1: filename(0) belongs to "shot 1
    // of N".
    QString filename(qint64 index) const { return state->session()->items()[size_t(index)].filename(); }
    qint64 shots() const { return qint64(state->session()->items().size()); }

    // Rejects the current shot and moves on, as X does.
    void reject() { ASSERT_TRUE(state->handleKeyDown(KeyEvent::typed("x"))); }

    // The names of the children, and which are selected.
    static QStringList childNames(QAccessibleInterface* list)
    {
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i)
            names.append(list->child(i)->text(QAccessible::Name));
        return names;
    }
    // Indexes come out in ascending order and every child is asked, so comparing with a list such
    // as {0} also proves that no other child is selected.
    static QList<int> selectedChildren(QAccessibleInterface* list)
    {
        QList<int> selected;
        for (int i = 0; i < list->childCount(); ++i) {
            if (list->child(i)->state().selected)
                selected.append(i);
        }
        return selected;
    }

    // Declared before the root, so that it outlives the view even when members are destroyed
    // implicitly.
    std::unique_ptr<AppState> state;
    std::unique_ptr<RootView> root;
};

TEST_F(AccessibleInterfacesTest, TheShownShotIsNamedWithItsPlaceAndVerdict)
{
    QAccessibleInterface* picture = accessible(cullScreen().picture());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    const QString total = QString::number(shots());
    EXPECT_EQ(picture->text(QAccessible::Name), filename(0) + ", shot 1 of " + total);

    // The interface fetched above is kept across both moves. Rejecting goes from shot 1 to shot 2,
    // whose name has no verdict yet; going left returns to shot 1, which now ends in ", rejected".
    reject();
    EXPECT_EQ(picture->text(QAccessible::Name), filename(1) + ", shot 2 of " + total);
    ASSERT_TRUE(state->handleKeyDown(KeyEvent::of(KeyEvent::Key::left)));
    EXPECT_EQ(picture->text(QAccessible::Name), filename(0) + ", shot 1 of " + total + ", rejected");
}

// Outside a burst the first shot is compared with the next.
TEST_F(AccessibleInterfacesTest, EachComparedShotIsNamedWithItsPlaceVerdictAndWhetherItIsActive)
{
    // Rejecting moves on to the second shot, so the left key brings the cursor back. The
    // comparison then opens with the rejected shot as the active one.
    reject();
    ASSERT_TRUE(state->handleKeyDown(KeyEvent::of(KeyEvent::Key::left)));
    ASSERT_TRUE(state->handleKeyDown(KeyEvent::typed("c")));
    QStringList names;
    for (ComparePane* pane : cullScreen().findChildren<ComparePane*>()) {
        QAccessibleInterface* spoken = accessible(pane);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->role(), QAccessible::Graphic);
        names.append(spoken->text(QAccessible::Name));
    }
    // Sorting makes the check independent of the order in which findChildren meets the panes. It
    // relies on the first shot's file name sorting before the second's.
    names.sort();
    EXPECT_EQ(names, (QStringList{filename(0) + ", 1 of 2, rejected, active", filename(1) + ", 2 of 2"}));
}

TEST_F(AccessibleInterfacesTest, TheFilmstripHasACellPerShotTheCurrentOneSelected)
{
    QAccessibleInterface* strip = accessible(cullScreen().filmstrip());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->role(), QAccessible::List);
    EXPECT_EQ(strip->text(QAccessible::Name), "Filmstrip");
    ASSERT_EQ(strip->childCount(), shots());
    EXPECT_EQ(strip->child(0)->role(), QAccessible::ListItem);
    EXPECT_EQ(selectedChildren(strip), QList<int>{0});

    // Two rejects from index 0 mark shots 0 and 1 and leave the cursor on index 2, which is
    // therefore the one selected cell and still has no verdict.
    reject();
    reject();
    EXPECT_EQ(selectedChildren(strip), QList<int>{2});
    const QStringList names = childNames(strip);
    EXPECT_EQ(names.at(0), filename(0) + ", shot 1 of " + QString::number(shots()) + ", rejected");
    EXPECT_TRUE(names.at(1).endsWith(", rejected"));
    EXPECT_FALSE(names.at(2).endsWith(", rejected"));
    // Parent and child must agree in both directions, since a screen reader walks up from a cell
    // as well as down from the list.
    EXPECT_EQ(strip->child(2)->parent(), strip);
    EXPECT_EQ(strip->indexOfChild(strip->child(2)), 2);
    // The counters under the strip.
    EXPECT_EQ(strip->text(QAccessible::Description), "3 / " + QString::number(shots()) + ", 2 rejected");
}

TEST_F(AccessibleInterfacesTest, TheReviewGridHasACellPerRejectTheSelectedOneSelected)
{
    // Marks shots 0, 1 and 2, so the grid's cells are expected in shooting order, with the place
    // counted among the rejects and not among all the shots.
    reject();
    reject();
    reject();
    state->finishCulling();
    ASSERT_EQ(state->phase(), AppPhase::review());
    auto* gridWidget = root->findChild<ReviewGrid*>();
    ASSERT_NE(gridWidget, nullptr);
    // A cell's rectangle is checked below, so the grid has to be on screen first and not merely
    // created.
    ASSERT_TRUE(waitUntil([&] { return gridWidget->isVisible(); }));
    QAccessibleInterface* grid = accessible(gridWidget);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->role(), QAccessible::List);
    ASSERT_EQ(grid->childCount(), 3);
    EXPECT_EQ(childNames(grid), (QStringList{filename(0) + ", reject 1 of 3, rejected",
                                             filename(1) + ", reject 2 of 3, rejected",
                                             filename(2) + ", reject 3 of 3, rejected"}));
    EXPECT_EQ(selectedChildren(grid), QList<int>{0});
    EXPECT_FALSE(grid->child(0)->rect().isEmpty());
    // The selection moves from cell 0 to cell 1, so the rescue that follows takes out the middle
    // reject and two of three are left.
    ASSERT_TRUE(state->handleKeyDown(KeyEvent::of(KeyEvent::Key::right)));
    EXPECT_EQ(selectedChildren(grid), QList<int>{1});

    // A rescued reject leaves the grid, and its cell with it.
    ASSERT_TRUE(state->handleKeyDown(KeyEvent::typed("u")));
    EXPECT_EQ(grid->childCount(), 2);
}

TEST_F(AccessibleInterfacesTest, TheProcessStepsAreTabsWithTheirEnabledState)
{
    QAccessibleInterface* nav = accessible(root->processNav());
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->role(), QAccessible::PageTabList);
    ASSERT_EQ(nav->childCount(), ProcessNav::stepCount);
    EXPECT_EQ(childNames(nav), (QStringList{"Card", "Cull", "Review", "Delete"}));
    EXPECT_EQ(nav->child(1)->role(), QAccessible::PageTab);
    EXPECT_EQ(selectedChildren(nav), QList<int>{1});
    QList<bool> disabled;
    for (int i = 0; i < nav->childCount(); ++i)
        disabled.append(nav->child(i)->state().disabled);
    // Cull is the current step here. It is not told as disabled, although
    // ProcessNav::isStepEnabled is false for the current step; being selected is what sets it
    // apart. Delete alone is disabled.
    EXPECT_EQ(disabled, (QList<bool>{false, false, false, true}));
    // Both childAt and rect work in screen coordinates, so the centre of a step's rectangle can be
    // handed straight back and must find that same step. A point outside the steps gives null.
    EXPECT_EQ(nav->childAt(0, 0), nullptr);
    const QRect review = nav->child(2)->rect();
    EXPECT_EQ(nav->childAt(review.center().x(), review.center().y()), nav->child(2));
}

TEST_F(AccessibleInterfacesTest, TheBadgeAndTheExposureBarSayWhatTheyShow)
{
    // The badge speaks for the current shot, so the test steps back onto the one it has just
    // rejected.
    reject();
    ASSERT_TRUE(state->handleKeyDown(KeyEvent::of(KeyEvent::Key::left)));
    QAccessibleInterface* badge = accessible(cullScreen().badge());
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->role(), QAccessible::StaticText);
    EXPECT_EQ(badge->text(QAccessible::Name), "Rejected");

    ExifBar* barWidget = cullScreen().exifBar();
    ASSERT_NE(barWidget, nullptr);
    // The exposure data is not there at once, so the entries are read only after it has arrived.
    ASSERT_TRUE(waitUntil([&] { return barWidget->meta().has_value(); }));
    QAccessibleInterface* bar = accessible(barWidget);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::StaticText);
    QStringList shown;
    for (const ExifBar::Entry& entry : barWidget->entries())
        shown.append(entry.text);
    // Without this, an empty bar with an empty value would pass the comparison below.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(bar->text(QAccessible::Value), shown.join(", "));
}

TEST_F(AccessibleInterfacesTest, TheDeleteProgressGivesItsValue)
{
    reject();
    state->finishCulling();
    // Progress is reported by hand, which moves the state to the deleting phase without deleting a
    // file. The two numbers come back as the current value 2 and the maximum 5.
    state->deleteProgressed(2, 5);
    auto* view = root->findChild<DeleteProgressView*>();
    ASSERT_NE(view, nullptr);
    QAccessibleInterface* bar = accessible(view->findChild<QProgressBar*>());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Name), "Deleting files");
    EXPECT_EQ(bar->text(QAccessible::Description), "2 of 5 files");
    ASSERT_NE(bar->valueInterface(), nullptr);
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 2);
    EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 5);
}

// Every widget on screen that paints itself is named, on each screen a photographer passes through.
TEST_F(AccessibleInterfacesTest, EveryPaintedWidgetOnScreenHasAName)
{
    // Lists the class names of visible painted widgets that have no interface or an empty name. A
    // widget class that paints itself has to be added to this chain of casts, or its missing name
    // goes unnoticed.
    const auto unnamedOnScreen = [this] {
        QStringList unnamed;
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            const bool painted = qobject_cast<SymbolView*>(widget) || qobject_cast<Spinner*>(widget)
                              || qobject_cast<ZoomView*>(widget) || qobject_cast<EnlargedReject*>(widget)
                              || qobject_cast<FittedImageView*>(widget) || qobject_cast<FilmstripView*>(widget)
                              || qobject_cast<ReviewGrid*>(widget) || qobject_cast<ProcessNav*>(widget)
                              || qobject_cast<ExifBar*>(widget) || qobject_cast<RejectedBadge*>(widget)
                              || qobject_cast<ComparePane*>(widget);
            QAccessibleInterface* spoken = accessible(widget);
            if (painted && widget->isVisible() && (!spoken || spoken->text(QAccessible::Name).isEmpty()))
                unnamed.append(QString::fromLatin1(widget->metaObject()->className()));
        }
        return unnamed;
    };
    // The entries run in order on one window with no reset between them, so each one's keys act on
    // the screen the entry before left behind. Reordering or removing one changes what the later
    // ones reach.
    const std::pair<const char*, std::function<void()>> screens[] = {
        {"cull", [] {}},
        {"zoom", [this] { ASSERT_TRUE(state->handleKeyDown(KeyEvent::typed("z"))); }},
        {"compare", [this] { ASSERT_TRUE(state->handleKeyDown(KeyEvent::typed("c"))); }},
        {"compare, zoomed", [this] { ASSERT_TRUE(state->handleKeyDown(KeyEvent::typed("z"))); }},
        {"review, enlarged",
         [this] {
             ASSERT_TRUE(state->handleKeyDown(KeyEvent::typed("z")));
             // Gives the review a reject to enlarge.
             reject();
             state->finishCulling();
             state->setReviewEnlarged(true);
         }},
        {"summary", [this] { state->deleteFinished({}, {}, 8); }},
        {"card screen", [this] { state->returnToCardScreen(); }},
    };
    for (const auto& [name, reach] : screens) {
        SCOPED_TRACE(name);
        // An assertion that fails inside the lambda returns from the lambda only. The loop goes
        // on, and the trace tells which screen was not reached.
        reach();
        // Lets pending events run, so that widgets shown or hidden by the step have settled before
        // they are searched.
        QTest::qWait(0);
        EXPECT_EQ(unnamedOnScreen(), QStringList());
    }
}

}
