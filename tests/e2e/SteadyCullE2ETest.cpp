// The real kestrel program ended in the middle of a steady rhythm of decisions: by a signal, by a
// hard kill, by its display going away. What it had decided is read back from the disk.
#include "E2EFixture.h"

#include <csignal>

namespace {

constexpr int cullStep = 1;
// X presses 200 ms apart: quicker than the saver's quiet of 300 ms ever comes, slow enough for the
// program to keep up. The stream lasts 5 s, several times the 1 s bound.
constexpr int decisions = 25;
constexpr int decisionMilliseconds = 200;

class SteadyCullE2E : public E2EFixture {
protected:
    void SetUp() override
    {
        E2EFixture::SetUp();
        if (IsSkipped())
            return;
        card = sampleCard(QStringLiteral("card"), decisions + 4);
        shots = KestrelDesktop::shotsOf(card);
        ASSERT_GT(shots.size(), size_t(decisions));
    }

    // Launched on the card, culling from its first shot, with nothing saved yet.
    std::unique_ptr<KestrelProgram> culling()
    {
        auto kestrel = launch({card});
        if (!kestrel)
            return nullptr;
        EXPECT_TRUE(screenShows(*kestrel, QStringLiteral("card-screen"),
                                [](const Screenshot& shot) { return shot.shows(QStringLiteral("start culling")); }));
        EXPECT_TRUE(kestrel->press({QStringLiteral("Return")})) << qPrintable(kestrel->error());
        EXPECT_TRUE(screenShows(*kestrel, QStringLiteral("culling"), [](const Screenshot& shot) { return shot.litStep() == cullStep; }));
        return kestrel;
    }

    // The stream: X on each shot in turn, rejecting it and moving on.
    ::testing::AssertionResult decide(KestrelProgram& kestrel)
    {
        if (kestrel.press(QStringList(decisions, QStringLiteral("x")), decisionMilliseconds))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << qPrintable(kestrel.error());
    }

    // How many of the stream's decisions the saved cull holds: the first n shots rejected and the
    // cursor on the next. -1 without a saved cull, or with one that is not such a prefix.
    int decisionsSaved() const
    {
        const std::optional<SavedCull> saved = desktop->savedCullOfFolder(card);
        if (!saved)
            return -1;
        const qint64 n = saved->currentIndex;
        QSet<QString> prefix;
        for (qint64 i = 0; i < n && i < qint64(shots.size()); ++i)
            prefix.insert(shots.at(size_t(i)).id());
        return saved->rejectedIDs == prefix ? int(n) : -1;
    }

    QString card;
    std::vector<MediaItem> shots;
};

TEST_F(SteadyCullE2E, TerminatedRightAfterTheStreamKeepsEveryDecision)
{
    auto kestrel = culling();
    ASSERT_TRUE(kestrel && !HasFailure());
    ASSERT_TRUE(decide(*kestrel));
    kestrel->sendSignal(SIGTERM);
    ASSERT_TRUE(kestrel->waitForExit(20000)) << "SIGTERM did not end kestrel cleanly; its log: " << qPrintable(kestrel->errors());
    EXPECT_EQ(decisionsSaved(), decisions);
}

TEST_F(SteadyCullE2E, KilledRightAfterTheStreamLosesAtMostItsLastSecond)
{
    auto kestrel = culling();
    ASSERT_TRUE(kestrel && !HasFailure());
    ASSERT_TRUE(decide(*kestrel));
    kestrel->killHard();
    // A second's worth of decisions, and the one whose write was under way.
    const int mayBeLost = 1000 / decisionMilliseconds + 1;
    const int saved = decisionsSaved();
    EXPECT_GE(saved, decisions - mayBeLost) << "the saved cull holds " << saved << " of " << decisions << " decisions";
    EXPECT_LE(saved, decisions);
}

TEST_F(SteadyCullE2E, DisplayGoneRightAfterTheStreamKeepsEveryDecision)
{
    auto kestrel = culling();
    ASSERT_TRUE(kestrel && !HasFailure());
    ASSERT_TRUE(decide(*kestrel));
    desktop->stopDisplay();
    ASSERT_TRUE(kestrel->waitForEnd(20000)) << "kestrel outlived its display; its log: " << qPrintable(kestrel->errors());
    EXPECT_EQ(decisionsSaved(), decisions);
}

}
