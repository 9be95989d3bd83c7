/*
 * Checks the screen a delete run ends on, the summary, and the progress screen before it. Most
 * tests hand the app state a made-up result, through finish or deleteFinished, and read the texts,
 * symbol and colour off whatever screen RootView then shows, so no real file is involved. One test
 * runs the whole path from card to summary on a mount of its own and compares the refusals shown
 * with what the file system really did. Because a new report can change the screen, tests ask root
 * for its current screen again after each one.
 */
#include "screens/delete/SummaryView.h"

#include "AppPhasePrinter.h"
#include "PrivateMountNamespace.h"
#include "QtPrinters.h"
#include "SampleCard.h"
#include "TestApplication.h"
#include "ScreenFixture.h"
#include "WidgetTestApplication.h"
#include "screens/RootView.h"
#include "screens/common/Style.h"
#include "screens/common/SymbolView.h"
#include "screens/delete/DeleteProgressView.h"
#include "delete/DeleteEngine.h"
#include "state/FolderCard.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Failure reasons travel as text, not as error numbers, so the rows build theirs from the same
// strerror text that the system gives for the error.
QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Sets the immutable flag, which even root cannot remove a file past; the system's message when
// the file system has no such flag.
std::optional<QString> makeImmutable(const QString& path)
{
    // Reading and setting inode flags needs only a descriptor, so the file is opened read-only and
    // its contents stay as they are.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemMessage(errno);
    int flags = 0;
    // The present flags are read first and the immutable bit is added to them, so that the other
    // flags survive. If the read fails, && skips the write and errno still tells why.
    const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                  && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    // Saved before close, which may overwrite errno. The value means something only when set is
    // false.
    const int error = errno;
    ::close(fd);
    return set ? std::nullopt : std::optional<QString>(systemMessage(error));
}

// Another file in the place of path: the same name, another inode.
void replace(const QString& path)
{
    // The new file is written while the old one still exists, so the two cannot share an inode
    // number. QFile::rename does not overwrite, which is why the old file is removed before the
    // rename. A failed ASSERT leaves only this helper, so the caller has to check for fatal
    // failures itself.
    QFile file(path + ".new");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("rewritten");
    file.close();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(path + ".new", path));
}

// The part after the last slash: "/card/DCIM/F0.JPG" gives "F0.JPG".
QString nameOf(const QString& path) { return path.section('/', -1); }

// The variable exists so that the registration runs during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment.
const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

class SummaryViewTest : public ::testing::Test, public ScreenFixture {
public:
    // Also called from inside a test to start over, so it must cope with members that are already
    // set: the old root goes before the state it was built on is replaced.
    void SetUp() override
    {
        widgetTestApplication();
        root.reset();
        state = makeState();
        root = std::make_unique<RootView>(*state);
        root->resize(1000, 700);
        root->show();
        // Window shortcuts fire only in the active window, and the Ctrl+C test depends on one.
        QApplication::setActiveWindow(root.get());
        state->offerFolderCard(card());
    }

    // A finished run, as the delete run reports it.
    void finish(qint64 deleted, qint64 failed, qint64 kept, const QString& reason = "Operation not permitted")
    {
        // The paths are invented. With 10 deleted and 2 failed the result lists 0.JPG to 9.JPG as
        // deleted, and F0.JPG and F1.JPG as failures that share one reason.
        QStringList files;
        for (qint64 i = 0; i < deleted; ++i)
            files.append(QString("/card/DCIM/%1.JPG").arg(i));
        QList<DeleteResult::Failure> failures;
        for (qint64 i = 0; i < failed; ++i)
            failures.append(DeleteResult::Failure{QString("/card/DCIM/F%1.JPG").arg(i), reason});
        state->deleteFinished(files, failures, kept);
    }

    // Declared before root, so that at destruction root goes first and never outlives the state it
    // refers to.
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
        // The phase that pressing Done must lead to. The flag in cardReady is false after the
        // clean run and true in the rows with failures.
        AppPhase afterDone;
    };
    // The texts stand in the order visibleTexts gives them, the button's label last. Failures
    // share one label, a line for each; the row for the wrong card expects no such list although
    // three files failed.
    const std::vector<Row> rows{
        {12, 0, 80, {}, "checkmark.circle.fill", Style::green(),
         {"Deleted 12 files, kept 80 items.", "Card ready to import in darktable or digiKam.", "Done"},
         AppPhase::cardReady(false)},
        {10, 2, 80, "Operation not permitted", "exclamationmark.triangle.fill", Style::yellow(),
         {"Deleted 10 files — 2 could not be deleted.", "Re-run the cull on this card to retry the remainder.",
          "F0.JPG — permission denied\nF1.JPG — permission denied", "Done"},
         AppPhase::cardReady(true)},
        {1, 1, 1, "Operation not permitted", "exclamationmark.triangle.fill", Style::yellow(),
         {"Deleted 1 files — 1 could not be deleted.", "Re-run the cull on this card to retry the remainder.",
          "F0.JPG — permission denied", "Done"},
         AppPhase::cardReady(true)},
        // The run found another card at the mount point and touched nothing.
        {0, 3, 7, QString(DeleteResult::notTheCard), "exclamationmark.triangle.fill", Style::yellow(),
         {"This is not the card you culled. Nothing was deleted.",
          "Your rejects are kept. Insert the card you culled to delete them.", "Done"},
         AppPhase::cardReady(true)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.texts.first().toStdString());
        // Done ends the session at the close of each row, so the next row needs a new state and a
        // new cull.
        SetUp();
        ASSERT_TRUE(cull(*state));
        finish(row.deleted, row.failed, row.kept, row.reason);
        QWidget* view = root->currentScreen();
        ASSERT_NE(qobject_cast<SummaryView*>(view), nullptr);
        EXPECT_EQ(visibleTexts(*view), row.texts);
        const auto* symbol = view->findChild<SymbolView*>();
        EXPECT_EQ(symbol->symbol(), row.symbol);
        EXPECT_EQ(symbol->color(), row.color);

        // Done must drop the session whether or not files failed, besides moving on to the
        // expected phase.
        view->findChild<QAbstractButton*>()->click();
        EXPECT_EQ(state->phase(), row.afterDone);
        EXPECT_EQ(state->session(), nullptr);
    }
}

// Covers the translation from reason to wording. EACCES and EPERM share one wording, while EIO and
// ENAMETOOLONG have none of their own and must come through as the system words them.
TEST_F(SummaryViewTest, EachReasonInPlainWords)
{
    struct Row {
        QString reason;
        QString words;
    };
    const std::vector<Row> rows{
        {systemMessage(EROFS), "the card is read-only"},
        {systemMessage(EACCES), "permission denied"},
        {systemMessage(EPERM), "permission denied"},
        {QString(StoppableFileManager::stoppedReason), "the card was removed"},
        {QString(DeleteResult::fileChanged), "the file changed since the card was read"},
        {QString(DeleteResult::fileNotFound), "file not found"},
        {QString(DeleteResult::outsideCardVolume), "outside card volume"},
        {QString(DeleteResult::notARegularFile), "not a regular file"},
        {systemMessage(EIO), systemMessage(EIO)},
        {systemMessage(ENAMETOOLONG), systemMessage(ENAMETOOLONG)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason.toStdString());
        // Puts the progress screen up first, so that the summary checked below is built for this
        // row and is not the one left by the row before.
        state->deleteProgressed(0, 2);
        finish(1, 1, 1, row.reason);
        const auto* view = qobject_cast<SummaryView*>(root->currentScreen());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->failureLines(), QStringList{"F0.JPG — " + row.words});
    }
}

TEST_F(SummaryViewTest, TheFirstTenAreShownAndCtrlCCopiesAll)
{
    QList<DeleteResult::Failure> failures;
    QStringList all;
    for (int i = 0; i < 13; ++i) {
        // The reasons alternate, even numbers read-only and odd ones changed, so that a line
        // paired with the wrong reason would not match.
        const bool readOnly = i % 2 == 0;
        // The number is padded to four digits: 7 becomes IMG_0007.CR3.
        failures.append({QString("/card/DCIM/100CANON/IMG_%1.CR3").arg(i, 4, 10, QChar('0')),
                         readOnly ? systemMessage(EROFS) : QString(DeleteResult::fileChanged)});
        all.append(QString("IMG_%1.CR3 — ").arg(i, 4, 10, QChar('0'))
                   + (readOnly ? "the card is read-only" : "the file changed since the card was read"));
    }
    state->deleteFinished({"/card/DCIM/100CANON/IMG_0100.CR3"}, failures, 4);
    QWidget* view = root->currentScreen();
    ASSERT_NE(qobject_cast<SummaryView*>(view), nullptr);
    // Thirteen failures are ten lines and a remainder of 13 - 10 = 3, while the headline still
    // counts all thirteen.
    EXPECT_EQ(visibleTexts(*view),
              (QStringList{"Deleted 1 files — 13 could not be deleted.",
                           "Re-run the cull on this card to retry the remainder.", all.mid(0, 10).join('\n'),
                           "and 3 more", "Done"}));
    const auto* symbol = view->findChild<SymbolView*>();
    EXPECT_EQ(symbol->symbol(), "exclamationmark.triangle.fill");
    EXPECT_EQ(symbol->color(), Style::yellow());

    // The list can be selected with the mouse, and the shortcut copies every line, not the ten.
    const auto labels = view->findChildren<QLabel*>();
    // The list has no name to look it up by, so it is found by its first line.
    const auto list = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->text().startsWith("IMG_0000"); });
    ASSERT_NE(list, labels.end());
    EXPECT_TRUE((*list)->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Emptied first, so that text left from earlier cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    // Sent to the window and not to the view, so that it passes through Qt's shortcut handling as
    // a real key press does.
    QTest::keyClick(root->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), all.join('\n') + '\n');

    // Exactly ten need no "more".
    failures.resize(10);
    // Leaves the first summary, so that the second result is shown on a new one.
    state->deleteProgressed(1, 1);
    state->deleteFinished({}, failures, 4);
    EXPECT_EQ(visibleTexts(*root->currentScreen()),
              (QStringList{"Deleted 0 files — 10 could not be deleted.",
                           "Re-run the cull on this card to retry the remainder.", all.mid(0, 10).join('\n'),
                           "Done"}));
}

// The real file system, which makes the card read-only as the third removal begins.
class LockingFileManager : public LocalFileManager {
public:
    explicit LockingFileManager(QString point) : m_point(std::move(point)) {}
    // The count goes up on every call, but the remount is tried just once, on the third. The
    // removal itself is left to the base class, so the reason comes from the real file system.
    std::optional<QString> removeItem(const QString& path, const Removal& expected) override
    {
        // MS_REMOUNT together with MS_BIND changes the flags of this one mount point. The failure
        // is only recorded, since ASSERT cannot be used in a function that returns a value.
        if (++m_removals == 3
            && ::mount(nullptr, QFile::encodeName(m_point).constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) != 0)
            ADD_FAILURE() << "cannot remount the card read-only: " << std::strerror(errno);
        return LocalFileManager::removeItem(path, expected);
    }

private:
    QString m_point;
    int m_removals = 0;
};

// Real refusals of a card in a mount of its own: a file even root may not remove, a file replaced
// after the card was read, and the rest once the card has turned read-only.
TEST_F(SummaryViewTest, RefusalsOfARealCardSayWhy)
{
    QTemporaryDir temp;
    // Symbolic links are resolved, so that point is the path under which the system lists the
    // mount.
    const QString point = QFileInfo(temp.path()).canonicalFilePath() + "/EOS_DIGITAL";
    ASSERT_TRUE(QDir().mkpath(point));
    PrivateMountNamespace mounts;
    // Only the child carries on with the body. On the other side the test ends here, as skipped if
    // there is a reason and quietly if not.
    if (!mounts.isChild()) {
        if (!mounts.skipReason().isEmpty())
            GTEST_SKIP() << qPrintable(mounts.skipReason());
        return;
    }
    ASSERT_TRUE(mounts.mountTmpfs(point));
    QString error;
    ASSERT_TRUE(SampleCard::write(point, SampleCardOptions{6, 0.02, 5}, &error)) << error.toStdString();
    // The fixture's state was made without the locking file manager, so state and root are built
    // again, root being let go first.
    root.reset();
    state = makeState({}, std::make_shared<LockingFileManager>(point));
    root = std::make_unique<RootView>(*state);
    root->resize(1000, 700);
    root->show();
    const CardInfo tmpCard = *FolderCard::cardFor(point);
    state->offerFolderCard(tmpCard);
    state->selectCard(tmpCard);
    state->startCulling();
    // There is a session to work on only once the culling phase has been reached.
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
    for (int i = 0; i < 3; ++i) {
        state->session()->toggleRejectCurrent();
        state->session()->advance();
        state->cursorMoved();
    }
    const QStringList killList = DeleteEngine::killList(state->session()->rejectedItems());
    // One file is made immutable, one is replaced, the third meets the remount and at least a
    // fourth finds the card read-only already.
    ASSERT_GE(killList.size(), 4);
    if (const std::optional<QString> refused = makeImmutable(killList[0]))
        GTEST_SKIP() << "no immutable files on this file system: " << refused->toStdString();
    // Comes after the cull has started, so the file differs from the one the card was read with.
    ASSERT_NO_FATAL_FAILURE(replace(killList[1]));
    state->finishCulling();
    state->deleteRejects();
    ASSERT_TRUE(waitUntil([&] { return state->phase().is(AppPhase::Case::summary); }));

    // Follows the order of the kill list, which the removals must keep to for the third call to
    // fall on killList[2].
    QStringList expected{nameOf(killList[0]) + " — permission denied",
                         nameOf(killList[1]) + " — the file changed since the card was read"};
    for (const QString& file : killList.mid(2))
        expected.append(nameOf(file) + " — the card is read-only");
    const auto* view = qobject_cast<SummaryView*>(root->currentScreen());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->failureLines(), expected);
    // Index 2 is the list: the headline and the advice come before it.
    EXPECT_EQ(visibleTexts(*view)[2], expected.mid(0, 10).join('\n'));
    for (const QString& file : killList)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

TEST_F(SummaryViewTest, ReturnPressesDone)
{
    finish(3, 0, 5);
    ASSERT_NE(qobject_cast<SummaryView*>(root->currentScreen()), nullptr);
    // Qt has separate codes for the main Return key and the keypad's Enter, and both must press
    // Done.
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
    // With 0 of 0 files the maximum must be 1, because a QProgressBar whose minimum and maximum
    // are both 0 shows a busy animation in place of an empty bar.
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
