#include "screens/delete/SummaryView.h"

#include "AppPhasePrinter.h"
#include "QtPrinters.h"
#include "ScreenFixture.h"
#include "WidgetTestApplication.h"
#include "screens/RootView.h"
#include "screens/common/Style.h"
#include "screens/common/SymbolView.h"
#include "screens/delete/DeleteProgressView.h"

#include <QAbstractButton>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

class SummaryViewTest : public ::testing::Test, public ScreenFixture {
public:
    void SetUp() override
    {
        widgetTestApplication();
        root.reset();
        state = makeState();
        root = std::make_unique<RootView>(*state);
        root->resize(1000, 700);
        root->show();
        QApplication::setActiveWindow(root.get());
        state->offerFolderCard(card());
    }

    // A finished run, as the delete run reports it.
    void finish(qint64 deleted, qint64 failed, qint64 kept, const QString& reason = "Operation not permitted")
    {
        QStringList files;
        for (qint64 i = 0; i < deleted; ++i)
            files.append(QString("/card/DCIM/%1.JPG").arg(i));
        QList<DeleteResult::Failure> failures;
        for (qint64 i = 0; i < failed; ++i)
            failures.append(DeleteResult::Failure{QString("/card/DCIM/F%1.JPG").arg(i), reason});
        state->deleteFinished(files, failures, kept);
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<RootView> root;
};

TEST_F(SummaryViewTest, SuccessAndPartialFailure)
{
    struct Row {
        qint64 deleted, failed, kept;
        QString reason;
        QString symbol;
        QColor color;
        QStringList texts;
        AppPhase afterDone;
    };
    const std::vector<Row> rows{
        {12, 0, 80, {}, "checkmark.circle.fill", Style::green(),
         {"Deleted 12 files, kept 80 items.", "Card ready to import in darktable or digiKam.", "Done"},
         AppPhase::cardReady(false)},
        {10, 2, 80, "Operation not permitted", "exclamationmark.triangle.fill", Style::yellow(),
         {"Deleted 10 files — 2 could not be deleted.", "Re-run the cull on this card to retry the remainder.", "Done"},
         AppPhase::cardReady(true)},
        {1, 1, 1, "Operation not permitted", "exclamationmark.triangle.fill", Style::yellow(),
         {"Deleted 1 files — 1 could not be deleted.", "Re-run the cull on this card to retry the remainder.", "Done"},
         AppPhase::cardReady(true)},
        // The run found another card at the mount point and touched nothing.
        {0, 3, 7, QString(DeleteResult::notTheCard), "exclamationmark.triangle.fill", Style::yellow(),
         {"This is not the card you culled. Nothing was deleted.",
          "Your rejects are kept. Insert the card you culled to delete them.", "Done"},
         AppPhase::cardReady(true)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.texts.first().toStdString());
        SetUp();
        ASSERT_TRUE(cull(*state));
        finish(row.deleted, row.failed, row.kept, row.reason);
        QWidget* view = root->currentScreen();
        ASSERT_NE(qobject_cast<SummaryView*>(view), nullptr);
        EXPECT_EQ(visibleTexts(*view), row.texts);
        const auto* symbol = view->findChild<SymbolView*>();
        EXPECT_EQ(symbol->symbol(), row.symbol);
        EXPECT_EQ(symbol->color(), row.color);

        view->findChild<QAbstractButton*>()->click();
        EXPECT_EQ(state->phase(), row.afterDone);
        EXPECT_EQ(state->session(), nullptr);
    }
}

TEST_F(SummaryViewTest, ReturnPressesDone)
{
    finish(3, 0, 5);
    ASSERT_NE(qobject_cast<SummaryView*>(root->currentScreen()), nullptr);
    QTest::keyClick(root->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(state->phase(), AppPhase::cardReady(false));
    finish(3, 1, 5);
    QTest::keyClick(root->windowHandle(), Qt::Key_Enter);
    EXPECT_EQ(state->phase(), AppPhase::cardReady(true));
}

TEST_F(SummaryViewTest, DeleteProgressFollowsEveryReport)
{
    struct Row {
        qint64 done, total;
        int maximum;
        QString text;
    };
    for (const Row& row : std::vector<Row>{{0, 0, 1, "Deleting 0 of 0 files…"}, {0, 6, 6, "Deleting 0 of 6 files…"},
                                           {4, 6, 6, "Deleting 4 of 6 files…"}}) {
        SCOPED_TRACE(row.text.toStdString());
        state->deleteProgressed(row.done, row.total);
        QWidget* view = root->currentScreen();
        ASSERT_NE(qobject_cast<DeleteProgressView*>(view), nullptr);
        const auto* bar = view->findChild<QProgressBar*>();
        EXPECT_EQ(bar->maximum(), row.maximum);
        EXPECT_EQ(bar->value(), row.done);
        EXPECT_EQ(bar->width(), 320);
        EXPECT_EQ(visibleTexts(*view), QStringList{row.text});
    }
}

}
