// The background scorer: which shots it scores, when it gives way to the shown shot's decode, and
// when a burst's sharpest shot is known.
#include "state/SharpnessScorer.h"

#include "HeldCodecs.h"
#include "HeldMeasure.h"
#include "SampleCard.h"
#include "TempCard.h"
#include "TestApplication.h"
#include "decode/DecodePipeline.h"
#include "session/CullSession.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

// IMG_0..6 taken 0, 0.4, 10, 20, 20.5, 21.2 and 40 s into the morning: two bursts, (0, 1) and (3, 4, 5).
std::vector<MediaItem> shots(const QString& file)
{
    const QDateTime start(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    std::vector<MediaItem> items;
    int i = 0;
    for (const double seconds : {0.0, 0.4, 10.0, 20.0, 20.5, 21.2, 40.0}) {
        // Without a file each shot gets a path that need not exist, since the held measure goes by
        // the file name alone. With one, all the shots share it. The path uses i before the next
        // line advances it, so id and file name carry the same number.
        const QString path = file.isEmpty() ? QStringLiteral("/nowhere/IMG_%1.JPG").arg(i) : file;
        items.emplace_back(QStringLiteral("IMG_%1").arg(i++), MediaKind::photo, std::nullopt, path, std::nullopt,
                           start.addMSecs(qint64(seconds * 1000)));
    }
    return items;
}

class SharpnessScorerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        testApplication();
        // Gives IMG_0 to IMG_6 the scores 10, 11, 12, 10, 15, 12 and 10. IMG_1 therefore wins the
        // first burst and IMG_4 the second, with IMG_5 next in line at 12.
        for (int i = 0; i < 7; ++i)
            measure->give(QStringLiteral("IMG_%1.JPG").arg(i), 10.0 + (i == 4 ? 5 : i % 3));
    }
    // Runs after the locals of the test body are gone, which is too late for a scorer there that
    // waits on a held measure; the guard from releasedAtEnd covers that case.
    void TearDown() override { measure->releaseAll(); }

    // The scorer waits for its measure when it goes: declared after it, this releases the measure first.
    auto releasedAtEnd()
    {
        return qScopeGuard([held = measure] { held->releaseAll(); });
    }

    SharpnessScorer::Measure measureFunction()
    {
        // The function shares ownership of the measure, so it stays valid for as long as the
        // scorer keeps the function.
        return [held = measure](const MediaItem& item) { return (*held)(item); };
    }

    std::shared_ptr<HeldMeasure> measure = std::make_shared<HeldMeasure>();
};

TEST_F(SharpnessScorerTest, ScoresTheCurrentBurstAndTheNextOneOnly)
{
    SharpnessScorer scorer(measureFunction());
    const auto releaseFirst = releasedAtEnd();
    // Starts on IMG_1, inside the first burst, so that the shot before the current one has to be
    // scored too.
    CullSession session(shots({}), {}, 1);
    // Must watch before follow is called, or early signals would be missed and the count would not
    // reach five.
    QSignalSpy known(&scorer, &SharpnessScorer::scoreKnown);
    scorer.follow(session);
    // Two shots of the first burst and three of the second; the single shots IMG_2 and IMG_6
    // belong to none.
    ASSERT_TRUE(waitUntil([&] { return known.count() == 5; }));
    for (const char* id : {"IMG_0", "IMG_1", "IMG_3", "IMG_4", "IMG_5"})
        EXPECT_TRUE(scorer.score(id)) << id;
    for (const char* id : {"IMG_2", "IMG_6"})
        EXPECT_FALSE(scorer.score(id)) << id;
    EXPECT_EQ(scorer.sharpestOf(session.bursts()[0]), "IMG_1");
    EXPECT_EQ(scorer.sharpestOf(session.bursts()[1]), "IMG_4");
    EXPECT_EQ(measure->calls(), 5);

    // Known scores are kept: going back measures nothing again.
    session.jump(0);
    scorer.follow(session);
    EXPECT_FALSE(scorer.measuring());
}

TEST_F(SharpnessScorerTest, TheSharpestIsKnownOnlyOnceEveryShotOfTheBurstHasItsScore)
{
    // Stops the measuring at the last shot of the second burst, so the state just before its
    // verdict can be looked at.
    measure->hold("IMG_5.JPG");
    SharpnessScorer scorer(measureFunction());
    const auto releaseFirst = releasedAtEnd();
    CullSession session(shots({}), {}, 3);
    scorer.follow(session);
    ASSERT_TRUE(waitUntil([&] { return measure->isWaiting("IMG_5.JPG"); }));
    // Relies on the shots being measured in order: once IMG_5 is being waited for, the two before
    // it are done and their scores have arrived.
    EXPECT_TRUE(scorer.score("IMG_3") && scorer.score("IMG_4"));
    // IMG_4 already leads with 15, but the missing score could still beat it, so no winner is
    // named.
    EXPECT_FALSE(scorer.sharpestOf(session.bursts()[1]));
    measure->release("IMG_5.JPG");
    ASSERT_TRUE(waitUntil([&] { return scorer.sharpestOf(session.bursts()[1]).has_value(); }));
    EXPECT_EQ(*scorer.sharpestOf(session.bursts()[1]), "IMG_4");
}

// A frame that cannot be measured leaves the verdict to the others; a burst none of which can be has none.
TEST_F(SharpnessScorerTest, AnUnmeasurableFrameLeavesTheSharpestToTheOthers)
{
    measure->withhold("IMG_4.JPG");
    measure->withhold("IMG_0.JPG");
    measure->withhold("IMG_1.JPG");
    SharpnessScorer scorer(measureFunction());
    const auto releaseFirst = releasedAtEnd();
    CullSession session(shots({}), {}, 0);
    scorer.follow(session);
    ASSERT_TRUE(waitUntil([&] { return scorer.sharpestOf(session.bursts()[1]).has_value(); }));
    // With IMG_4 out, the 12 of IMG_5 beats the 10 of IMG_3.
    EXPECT_EQ(*scorer.sharpestOf(session.bursts()[1]), "IMG_5");
    EXPECT_FALSE(scorer.score("IMG_4"));
    EXPECT_FALSE(scorer.sharpestOf(session.bursts()[0]));
}

TEST_F(SharpnessScorerTest, AResetDropsTheScoresAndAScoreMeasuredBeforeIt)
{
    measure->hold("IMG_0.JPG");
    SharpnessScorer scorer(measureFunction());
    const auto releaseFirst = releasedAtEnd();
    CullSession session(shots({}), {}, 0);
    scorer.follow(session);
    ASSERT_TRUE(waitUntil([&] { return measure->isWaiting("IMG_0.JPG"); }));
    // The measure of IMG_0 is under way at this moment and ends only after the reset, so its
    // result belongs to a state that has been dropped.
    scorer.reset();
    measure->release("IMG_0.JPG");
    CullSession next(shots({}), {}, 6);
    scorer.follow(next); // no burst here or ahead
    ASSERT_TRUE(waitUntil([&] { return !scorer.measuring(); }));
    // Delivers a result that may still be queued for this thread. Without this the check below
    // could pass merely because the late score had not arrived yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(scorer.score("IMG_0"));
}

// The scorer and the decode of the shown shot, with a decode that takes as long as the test wants.
class ScorerAndScreenTest : public SharpnessScorerTest {
public:
    // Hides the base class version, so it has to call it for the application and the scores.
    void SetUp() override
    {
        SharpnessScorerTest::SetUp();
        QString error;
        ASSERT_TRUE(SampleCard::write(card.root(), SampleCardOptions{1, 0.05, 3}, &error)) << error.toStdString();
        shown = MediaItem(QStringLiteral("shown"), MediaKind::photo, std::nullopt, card.path("DCIM/100_CAM/IMG_0001.JPG"),
                          std::nullopt);
    }
    void TearDown() override
    {
        // Frees both kinds of held work, decodes here and measures in the base class.
        codecs->releaseAll();
        SharpnessScorerTest::TearDown();
    }

    TempCard card;
    std::shared_ptr<HeldCodecs> codecs = HeldCodecs::create();
    // Empty until SetUp has written the card, as it needs the path of a file there.
    std::optional<MediaItem> shown;
};

TEST_F(ScorerAndScreenTest, NoScoreStartsWhileTheShownShotsScreenDecodeWaits)
{
    DecodePipeline pipeline(codecs->functions());
    // Declared after the pipeline, so it lets go of held decodes before the pipeline is destroyed,
    // also when an assertion leaves the test early.
    const auto releaseCodecs = qScopeGuard([held = codecs] { held->releaseAll(); });
    SharpnessScorer scorer(measureFunction());
    const auto releaseFirst = releasedAtEnd();
    codecs->hold("IMG_0001.JPG screen");
    const QFuture<std::optional<QImage>> screen = pipeline.screenImage(*shown, 800);
    ASSERT_TRUE(waitUntil([&] { return codecs->isWaiting("IMG_0001.JPG screen"); }));
    // Has to come before follow, which would otherwise find nothing to give way to and could start
    // measuring at once.
    scorer.yieldTo(screen);
    CullSession session(shots({}), {}, 0);
    scorer.follow(session);
    EXPECT_FALSE(scorer.measuring());
    EXPECT_EQ(measure->calls(), 0);

    codecs->release("IMG_0001.JPG screen");
    // No second call to follow is made: the end of the decode alone has to set the scorer going on
    // the burst it was given.
    ASSERT_TRUE(waitUntil([&] { return scorer.sharpestOf(session.bursts()[0]).has_value(); }));
}

TEST_F(ScorerAndScreenTest, AScoreBeingMeasuredDoesNotHoldTheScreenDecodeBack)
{
    DecodePipeline pipeline(codecs->functions());
    const auto releaseCodecs = qScopeGuard([held = codecs] { held->releaseAll(); });
    SharpnessScorer scorer(measureFunction());
    const auto releaseFirst = releasedAtEnd();
    measure->hold("IMG_0.JPG");
    CullSession session(shots({}), {}, 0);
    scorer.follow(session);
    // Makes sure the measure is really running before the decode is asked for; otherwise the
    // scorer might simply give way and the test would show nothing.
    ASSERT_TRUE(waitUntil([&] { return measure->isWaiting("IMG_0.JPG"); }));
    const QFuture<std::optional<QImage>> screen = pipeline.screenImage(*shown, 800);
    scorer.yieldTo(screen);
    ASSERT_TRUE(waitUntil([&] { return screen.isFinished(); }));
    EXPECT_TRUE(screen.result().has_value());
    // The measure is still held although the image is finished, so the decode did not have to wait
    // for it.
    EXPECT_TRUE(measure->isWaiting("IMG_0.JPG"));
}

// The application's own measure on real files: the sample card's burst, its second frame sharp.
TEST(SharpnessScorerFiles, FindsTheSharpFrameOfTheSampleBurst)
{
    testApplication();
    TempCard card;
    QString error;
    SampleCardOptions options{1, 0.3, 3};
    options.burst = 4;
    QList<SampleFile> files;
    ASSERT_TRUE(SampleCard::write(card.root(), options, &error, &files)) << error.toStdString();
    std::vector<MediaItem> items;
    // Keeps the frames numbered above 1, which must be exactly the four of the burst. Each takes
    // its capture date from the EXIF data written for it, since shots are grouped into bursts by
    // time.
    for (const SampleFile& file : files)
        if (file.shot > 1)
            items.emplace_back(file.path, MediaKind::photo, std::nullopt, card.path(file.path), std::nullopt,
                               file.exif->captureDate);
    ASSERT_EQ(items.size(), 4u);
    CullSession session(items, {}, 0);
    ASSERT_EQ(session.bursts().size(), 1u);
    SharpnessScorer scorer;
    scorer.follow(session);
    ASSERT_TRUE(waitUntil([&] { return scorer.sharpestOf(session.bursts()[0]).has_value(); }));
    EXPECT_EQ(*scorer.sharpestOf(session.bursts()[0]), items[1].id());
}

}
