// The real kestrel program on a sample card: whole culls driven by keys, read back from the screen
// and from the disk.
#include "E2EFixture.h"
#include "TreeSnapshot.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <memory>

namespace {

constexpr int cardStep = 0, cullStep = 1, reviewStep = 2, deleteStep = 3;

QSet<QString> idsOf(const std::vector<MediaItem>& shots, std::initializer_list<int> indexes)
{
    QSet<QString> ids;
    for (const int index : indexes)
        ids.insert(shots.at(size_t(index)).id());
    return ids;
}

// Processes that spin on every core for as long as they live, keeping the machine busy.
class BusyMachine {
public:
    BusyMachine()
    {
        for (int i = 0; i < std::max(2, QThread::idealThreadCount()); ++i) {
            auto& loop = *m_loops.emplace_back(std::make_unique<ChildProcess>());
            loop.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            loop.waitForStarted(10000);
        }
    }
    ~BusyMachine()
    {
        for (const auto& loop : m_loops)
            loop->stop();
    }

private:
    std::vector<std::unique_ptr<ChildProcess>> m_loops;
};

class CullE2E : public E2EFixture {
protected:
    void SetUp() override
    {
        E2EFixture::SetUp();
        if (IsSkipped())
            return;
        card = sampleCard(QStringLiteral("card"), 8);
        shots = KestrelDesktop::shotsOf(card);
        ASSERT_GE(shots.size(), 8u);
    }

    std::function<std::optional<SavedCull>()> savedCull()
    {
        return [this] { return desktop->savedCullOfFolder(card); };
    }

    // Launched on the card, waiting on the card screen with the given hint.
    std::unique_ptr<KestrelProgram> launchOnCard(const QString& hint)
    {
        auto kestrel = launch({card});
        if (kestrel) {
            EXPECT_TRUE(screenShows(*kestrel, QStringLiteral("card-screen"), [&](const Screenshot& shot) {
                return shot.litStep() == cardStep && shot.shows(hint);
            }));
        }
        return kestrel;
    }

    // Return on the card screen: the scan, then the cull.
    ::testing::AssertionResult startCull(KestrelProgram& kestrel)
    {
        if (!kestrel.press({QStringLiteral("Return")}))
            return ::testing::AssertionFailure() << qPrintable(kestrel.error());
        return screenShows(kestrel, QStringLiteral("culling"), [](const Screenshot& shot) { return shot.litStep() == cullStep; });
    }

    QString card;
    std::vector<MediaItem> shots;
};

TEST_F(CullE2E, QuitThenResumeBringsBackTheCursorAndTheRejects)
{
    auto kestrel = launchOnCard(QStringLiteral("start culling"));
    ASSERT_TRUE(kestrel && !HasFailure());
    ASSERT_TRUE(startCull(*kestrel));
    // Shot 2 rejected (on to 3), Right to 4, rejected (on to 5).
    ASSERT_TRUE(kestrel->press({"Right", "x", "Right", "x"})) << qPrintable(kestrel->error());
    const QSet<QString> rejects = idsOf(shots, {1, 3});
    ASSERT_TRUE(savedCullBecomes("shots 2 and 4 rejected, cursor on shot 5", savedCull(), [&](const SavedCull& cull) {
        return cull.rejectedIDs == rejects && cull.currentIndex == 4;
    }));
    const Screenshot beforeQuit = settledScreen(*kestrel, QStringLiteral("before-quit"));

    ASSERT_TRUE(kestrel->press({"ctrl+q"})) << qPrintable(kestrel->error());
    ASSERT_TRUE(kestrel->waitForExit(20000)) << "Ctrl+Q did not end kestrel cleanly; its log: " << qPrintable(kestrel->logPath()) << "\n" << qPrintable(kestrel->errors());
    kestrel.reset();

    kestrel = launchOnCard(QStringLiteral("resume"));
    ASSERT_TRUE(kestrel && !HasFailure());
    ASSERT_TRUE(kestrel->press({"Return"})) << qPrintable(kestrel->error());
    // The cull screen as it was left: the same shot, the same marks.
    EXPECT_TRUE(screenShows(*kestrel, QStringLiteral("resumed"), [&](const Screenshot& shot) {
        return shot.litStep() == cullStep && shot.differenceFrom(beforeQuit) < 0.005;
    })) << "compare with " << qPrintable(beforeQuit.path());
    // And the cursor is truly on shot 5: X rejects it, beside the two kept rejects.
    ASSERT_TRUE(kestrel->press({"x"})) << qPrintable(kestrel->error());
    const QSet<QString> more = idsOf(shots, {1, 3, 4});
    EXPECT_TRUE(savedCullBecomes("shots 2, 4 and 5 rejected, cursor on shot 6", savedCull(), [&](const SavedCull& cull) {
        return cull.rejectedIDs == more && cull.currentIndex == 5;
    }));
}

TEST_F(CullE2E, KilledMidCullResumesAtMostOneDecisionBehind)
{
    auto kestrel = launchOnCard(QStringLiteral("start culling"));
    ASSERT_TRUE(kestrel && !HasFailure());
    ASSERT_TRUE(startCull(*kestrel));
    ASSERT_TRUE(kestrel->press({"x", "x", "x"})) << qPrintable(kestrel->error());
    const QSet<QString> saved = idsOf(shots, {0, 1, 2});
    ASSERT_TRUE(savedCullBecomes("shots 1 to 3 rejected", savedCull(), [&](const SavedCull& cull) {
        return cull.rejectedIDs == saved && cull.currentIndex == 3;
    }));
    // One more decision, and the process dies before or after its save.
    ASSERT_TRUE(kestrel->press({"x"})) << qPrintable(kestrel->error());
    kestrel->killHard();
    kestrel.reset();

    const std::optional<SavedCull> left = desktop->savedCullOfFolder(card);
    ASSERT_TRUE(left) << "the session file is gone or damaged after the kill";
    const bool lastKept = left->rejectedIDs == idsOf(shots, {0, 1, 2, 3}) && left->currentIndex == 4;
    const bool lastLost = left->rejectedIDs == saved && left->currentIndex == 3;
    EXPECT_TRUE(lastKept || lastLost) << "neither the last save nor the one before: cursor " << left->currentIndex;

    kestrel = launchOnCard(QStringLiteral("resume"));
    ASSERT_TRUE(kestrel && !HasFailure());
    ASSERT_TRUE(startCull(*kestrel));
    ASSERT_TRUE(kestrel->press({"x"})) << qPrintable(kestrel->error());
    QSet<QString> resumed = left->rejectedIDs;
    resumed.insert(shots.at(size_t(left->currentIndex)).id());
    EXPECT_TRUE(savedCullBecomes("the saved rejects and the shot at the saved cursor", savedCull(), [&](const SavedCull& cull) {
        return cull.rejectedIDs == resumed && cull.currentIndex == left->currentIndex + 1;
    }));
}

TEST_F(CullE2E, AWholeCullDeletesExactlyTheRejectsLeft)
{
    // Files beside the card, which nothing may touch.
    const QString outside = desktop->home() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::copy(shots.at(1).displayURL(), outside + QStringLiteral("/copy.jpg")));
    const TreeSnapshot outsideBefore(outside);
    const TreeSnapshot cardBefore(card);

    auto kestrel = launchOnCard(QStringLiteral("start culling"));
    ASSERT_TRUE(kestrel && !HasFailure());
    ASSERT_TRUE(startCull(*kestrel));
    // Rejects 1, 3 and 4; the cursor ends on 5.
    ASSERT_TRUE(kestrel->press({"x", "Right", "x", "x"})) << qPrintable(kestrel->error());
    ASSERT_TRUE(savedCullBecomes("shots 1, 3 and 4 rejected", savedCull(), [&](const SavedCull& cull) {
        return cull.rejectedIDs == idsOf(shots, {0, 2, 3});
    }));
    ASSERT_TRUE(kestrel->press({"Return"})) << qPrintable(kestrel->error());
    ASSERT_TRUE(screenShows(*kestrel, QStringLiteral("review"), [](const Screenshot& shot) {
        return shot.litStep() == reviewStep && shot.shows(QStringLiteral("last look"));
    }));
    // The selection starts on the first reject: rescued.
    ASSERT_TRUE(kestrel->press({"x"})) << qPrintable(kestrel->error());
    const QSet<QString> left = idsOf(shots, {2, 3});
    ASSERT_TRUE(savedCullBecomes("shot 1 rescued", savedCull(), [&](const SavedCull& cull) { return cull.rejectedIDs == left; }));

    QStringList doomed;
    for (const int index : {2, 3})
        doomed += shots.at(size_t(index)).fileURLs();
    doomed.sort();
    ASSERT_TRUE(kestrel->press({"Return"})) << qPrintable(kestrel->error());
    ASSERT_TRUE(screenShows(*kestrel, QStringLiteral("confirmation"), [&](const Screenshot& shot) {
        return shot.shows(QStringLiteral("delete %1 files").arg(doomed.size()));
    }));
    // The Return that opened it went up in the main window, before anybody gave the dialog the
    // keyboard; the dialog confirms only once it has seen Return go up itself: the first tap arms it.
    ASSERT_TRUE(kestrel->focusTopWindow()) << qPrintable(kestrel->error());
    ASSERT_TRUE(kestrel->press({"Return", "Return"})) << qPrintable(kestrel->error());
    const QString summary = QStringLiteral("deleted %1 files, kept %2 items.").arg(doomed.size()).arg(shots.size() - 2);
    ASSERT_TRUE(screenShows(*kestrel, QStringLiteral("summary"), [&](const Screenshot& shot) {
        return shot.litStep() == deleteStep && shot.shows(summary);
    }));

    QStringList vanished = cardBefore.vanishedIn(TreeSnapshot(card));
    vanished.sort();
    EXPECT_EQ(vanished, doomed);
    EXPECT_EQ(cardBefore.changedIn(TreeSnapshot(card)), QStringList());
    const TreeSnapshot outsideAfter(outside);
    EXPECT_EQ(outsideBefore.vanishedIn(outsideAfter), QStringList());
    EXPECT_EQ(outsideBefore.changedIn(outsideAfter), QStringList());
}

TEST_F(CullE2E, ReturnHeldOnTheCullScreenOfABusyMachineDeletesNothing)
{
    const TreeSnapshot cardBefore(card);
    auto kestrel = launchOnCard(QStringLiteral("start culling"));
    ASSERT_TRUE(kestrel && !HasFailure());
    ASSERT_TRUE(startCull(*kestrel));
    ASSERT_TRUE(kestrel->press({"x", "x"})) << qPrintable(kestrel->error());
    const QSet<QString> rejects = idsOf(shots, {0, 1});
    ASSERT_TRUE(savedCullBecomes("shots 1 and 2 rejected", savedCull(), [&](const SavedCull& cull) {
        return cull.rejectedIDs == rejects;
    }));

    {
        const BusyMachine busy;
        // One press, held for 3 s while the X server repeats it. Whatever window opens meanwhile is
        // given the keyboard, as a window manager would.
        ASSERT_TRUE(kestrel->keyDown(QStringLiteral("Return"))) << qPrintable(kestrel->error());
        const QDeadlineTimer held(3000);
        while (!held.hasExpired()) {
            QThread::msleep(std::min<qint64>(held.remainingTime(), 400));
            EXPECT_TRUE(kestrel->focusTopWindow()) << qPrintable(kestrel->error());
        }
        ASSERT_TRUE(kestrel->keyUp(QStringLiteral("Return"))) << qPrintable(kestrel->error());
    }

    // The review opened and stayed, with no confirmation over it and nothing gone from the card.
    const Screenshot after = settledScreen(*kestrel, QStringLiteral("after-the-hold"));
    EXPECT_TRUE(after.litStep() == reviewStep) << qPrintable(after.path());
    EXPECT_TRUE(after.shows(QStringLiteral("last look"))) << qPrintable(after.path());
    EXPECT_FALSE(after.shows(QStringLiteral("permanently delete"))) << qPrintable(after.path());
    EXPECT_EQ(cardBefore.vanishedIn(TreeSnapshot(card)), QStringList());

    // The key went up in the review: the next tap asks.
    ASSERT_TRUE(kestrel->press({"Return"})) << qPrintable(kestrel->error());
    ASSERT_TRUE(screenShows(*kestrel, QStringLiteral("confirmation"), [](const Screenshot& shot) {
        return shot.shows(QStringLiteral("permanently delete"));
    }));
    ASSERT_TRUE(kestrel->focusTopWindow()) << qPrintable(kestrel->error());
    ASSERT_TRUE(kestrel->press({"Escape"})) << qPrintable(kestrel->error());
    EXPECT_TRUE(screenShows(*kestrel, QStringLiteral("cancelled"), [](const Screenshot& shot) {
        return shot.litStep() == reviewStep && !shot.shows(QStringLiteral("permanently delete"));
    }));
    EXPECT_EQ(cardBefore.vanishedIn(TreeSnapshot(card)), QStringList());
    EXPECT_EQ(cardBefore.changedIn(TreeSnapshot(card)), QStringList());
}

}
