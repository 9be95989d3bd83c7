// The window on a screen with fewer points than it would like: a 1920 × 1080 display at a scale
// factor of 2 has 960 × 540 of them.
#include "shell/MainWindow.h"

#include "ScreenFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "XvfbDisplay.h"
#include "screens/ProcessNav.h"
#include "screens/RootView.h"
#include "screens/review/ReviewScreen.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Shows the window on a virtual X display at a scale factor of 2 and checks that its frame, the
// least size of its screens, and the review's Delete button and steps fit in the available area.
// Display and scale factor are set once for the suite, before the application is made. If the
// display does not start, the reason is kept in a static and SetUp skips the test.
class MainWindowScreenTest : public ::testing::Test, public ScreenFixture {
protected:
    static void SetUpTestSuite()
    {
        // Read once, when the application connects to the display.
        qputenv("QT_SCALE_FACTOR", "2");
        s_display = new XvfbDisplay;
        // The server has to run before widgetTestApplication(), since Qt picks its display when
        // the application is constructed. On failure the application is not requested at all.
        if (!s_display->start(QSize(1920, 1080))) {
            s_problem = "no X server: " + s_display->problem().toStdString();
            return;
        }
        widgetTestApplication();
    }
    static void TearDownTestSuite()
    {
        delete s_display;
        s_display = nullptr;
    }

    void SetUp() override
    {
        if (!s_problem.empty())
            GTEST_SKIP() << s_problem;
    }

    // For failure messages: a rectangle of 960 by 540 at the origin reads "960×540 at 0,0".
    static std::string text(const QRect& r)
    {
        return std::to_string(r.width()) + "×" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
            std::to_string(r.y());
    }
    // Where a widget lies on the screen.
    static QRect onScreen(const QWidget& widget) { return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()); }

    // Static, because SetUpTestSuite() runs before a fixture object exists.
    static inline XvfbDisplay* s_display = nullptr;
    static inline std::string s_problem;
};

TEST_F(MainWindowScreenTest, TheWindowAndItsControlsFitOnTheScreen)
{
    auto state = makeState();
    MainWindow window(*state, "1.2.3");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect room = window.screen()->availableGeometry();
    // Proves that the scale factor took effect: 1920 / 2 = 960. At a factor of 1 the room would be
    // twice as wide and the checks below would say little.
    ASSERT_EQ(window.screen()->devicePixelRatio(), 2.0);
    ASSERT_LE(room.width(), 960);

    EXPECT_TRUE(room.contains(window.frameGeometry())) << text(room) << " " << text(window.frameGeometry());
    EXPECT_LE(window.minimumSize().width(), room.width());
    EXPECT_LE(window.minimumSize().height(), room.height());
    // Shrunk as far as it goes, it still fits, and so does the least every screen needs.
    window.resize(window.minimumSize());
    EXPECT_TRUE(room.contains(window.frameGeometry())) << text(room) << " " << text(window.frameGeometry());
    const QSize inside = window.rootView()->size();
    for (QWidget* screen : window.rootView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(screen->metaObject()->className());
        // The larger value counts in each direction: a hint of 400 × 300 with a set minimum of 500
        // × 200 needs 500 × 300.
        const QSize least = screen->minimumSizeHint().expandedTo(screen->minimumSize());
        EXPECT_LE(least.width(), inside.width());
        EXPECT_LE(least.height(), inside.height());
    }

    // The review's Delete button and the steps are on the screen, inside the window.
    ASSERT_TRUE(cull(*state));
    // One rejected shot gives the review something to delete. The session is changed directly, so
    // sessionChanged() tells the state before culling ends.
    state->session()->toggleRejectCurrent();
    state->sessionChanged();
    state->finishCulling();
    QPushButton* deleteButton = nullptr;
    for (QPushButton* button : window.rootView()->findChild<ReviewScreen*>()->findChildren<QPushButton*>()) {
        // Buttons in a separate window, such as a dialog owned by the review, are passed over, and
        // the label may go on after "Delete".
        if (button->window() == &window && button->text().startsWith("Delete"))
            deleteButton = button;
    }
    ASSERT_NE(deleteButton, nullptr);
    ASSERT_TRUE(waitUntil([&] { return deleteButton->isVisible() && deleteButton->isEnabled(); }))
        << deleteButton->text().toStdString() << (deleteButton->isVisible() ? " shown" : " hidden");
    // The central widget leaves out the menu bar and the frame, so this is a tighter bound than
    // the window itself.
    const QRect windowArea = onScreen(*window.centralWidget());
    EXPECT_TRUE(room.contains(onScreen(*deleteButton))) << text(onScreen(*deleteButton));
    EXPECT_TRUE(windowArea.contains(onScreen(*deleteButton))) << text(onScreen(*deleteButton));
    EXPECT_TRUE(room.contains(onScreen(*window.rootView()->processNav())));
}

}
