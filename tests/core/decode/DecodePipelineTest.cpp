#include "decode/DecodePipeline.h"
#include "QtPrinters.h"
#include "QtThreadSanitizerDefaults.h"
#include "TestApplication.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const testing::Environment* const coreApplication = testing::AddGlobalTestEnvironment(new TestApplicationEnvironment);

// Codecs that record every call, can fail or hold a file, and make images whose size and tags say
// which call made them.
class FakeCodecs {
public:
    struct Call {
        QString url;
        std::optional<int> maxPixel;
        bool poster = false;
        QThread* thread = nullptr;
        pid_t tid = 0;
    };

    DecodeFunctions functions()
    {
        return {[this](const QString& url, std::optional<int> maxPixel) { return run(url, maxPixel, false); },
                [this](const QString& url) { return run(url, std::nullopt, true); }};
    }

    void fail(const QString& url, bool failing = true)
    {
        std::lock_guard lock(m_mutex);
        if (failing)
            m_failing.insert(url);
        else
            m_failing.remove(url);
    }
    // Every call takes at least this long, so overlapping decodes show in maxConcurrent().
    void delay(std::chrono::milliseconds duration)
    {
        std::lock_guard lock(m_mutex);
        m_delay = duration;
    }
    // Every later call for url waits for a permit of its own.
    void hold(const QString& url)
    {
        std::lock_guard lock(m_mutex);
        m_held.insert(url);
    }
    void permit(const QString& url, int count = 1)
    {
        std::lock_guard lock(m_mutex);
        m_permits[url] += count;
        m_changed.notify_all();
    }
    // Lets every call for url, now and later, through.
    void release(const QString& url)
    {
        std::lock_guard lock(m_mutex);
        m_held.remove(url);
        m_permits[url] += 1 << 20;
        m_changed.notify_all();
    }
    // Lets every held call through, so that a failed test still ends.
    void releaseAll()
    {
        std::lock_guard lock(m_mutex);
        for (const QString& url : std::as_const(m_held))
            m_permits[url] += 1 << 20;
        m_held.clear();
        m_changed.notify_all();
    }
    // True once `count` calls for url have started.
    bool entered(const QString& url, int count = 1)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] { return callsLocked(url) >= count; });
    }

    std::vector<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    QStringList urls() const
    {
        QStringList list;
        for (const Call& call : calls())
            list.append(call.url);
        return list;
    }
    int maxConcurrent() const
    {
        std::lock_guard lock(m_mutex);
        return m_maxRunning;
    }

private:
    std::optional<QImage> run(const QString& url, std::optional<int> maxPixel, bool poster)
    {
        std::unique_lock lock(m_mutex);
        m_calls.push_back({url, maxPixel, poster, QThread::currentThread(), gettid()});
        const int sequence = static_cast<int>(m_calls.size());
        m_maxRunning = std::max(m_maxRunning, ++m_running);
        m_changed.notify_all();
        if (m_held.contains(url)) {
            m_changed.wait(lock, [&] { return m_permits.value(url) > 0; });
            --m_permits[url];
        }
        if (m_delay > 0ms) {
            lock.unlock();
            std::this_thread::sleep_for(m_delay);
            lock.lock();
        }
        --m_running;
        if (m_failing.contains(url))
            return std::nullopt;
        lock.unlock();
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(Qt::gray);
        image.setText(QStringLiteral("url"), url);
        image.setText(QStringLiteral("sequence"), QString::number(sequence));
        return image;
    }
    int callsLocked(const QString& url) const
    {
        return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& c) { return c.url == url; }));
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    QSet<QString> m_failing;
    QSet<QString> m_held;
    QHash<QString, int> m_permits;
    std::chrono::milliseconds m_delay{0};
    int m_running = 0;
    int m_maxRunning = 0;
};

template <typename T>
bool finishes(const QFuture<T>& future, std::chrono::milliseconds within = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (int spins = 0; !future.isFinished(); ++spins) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (spins < 1000)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The result of a request that must finish; none when it did not.
std::optional<QImage> await(const QFuture<std::optional<QImage>>& future)
{
    if (!finishes(future) || future.isCanceled() || future.resultCount() == 0) {
        ADD_FAILURE() << "request did not finish";
        return std::nullopt;
    }
    return future.result();
}

template <typename T>
T snapshot(const QFuture<T>& future)
{
    EXPECT_TRUE(finishes(future));
    return future.result();
}

QString tagOf(const std::optional<QImage>& image, const char* key = "url")
{
    return image ? image->text(QString::fromLatin1(key)) : QStringLiteral("<none>");
}

MediaItem jpeg(const QString& id) { return MediaItem(id, MediaKind::photo, std::nullopt, "/card/" + id + ".JPG", std::nullopt); }
MediaItem rawOnly(const QString& id) { return MediaItem(id, MediaKind::photo, "/card/" + id + ".RAF", std::nullopt, std::nullopt); }
MediaItem rawPlusJpeg(const QString& id)
{
    return MediaItem(id, MediaKind::photo, "/card/" + id + ".RAF", "/card/" + id + ".JPG", std::nullopt);
}
MediaItem clip(const QString& id) { return MediaItem(id, MediaKind::video, std::nullopt, std::nullopt, "/card/" + id + ".MOV"); }

std::vector<MediaItem> photos(int count)
{
    std::vector<MediaItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(jpeg(QStringLiteral("IMG_%1").arg(i, 4, 10, QLatin1Char('0'))));
    return items;
}

QStringList urlsOf(const std::vector<MediaItem>& items, const QList<int>& indices)
{
    QStringList urls;
    for (const int i : indices)
        urls.append(items[static_cast<std::size_t>(i)].displayURL());
    return urls;
}

// Two round trips through the strand: a prefetch asked for before has been set going.
void settle(const DecodePipeline& pipeline)
{
    snapshot(pipeline.inFlight());
    snapshot(pipeline.inFlight());
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

class DecodePipelineTest : public testing::Test {
protected:
    FakeCodecs codecs;  // declared first: it outlives the pipeline that calls it
    // One prefetch decode at a time unless a test says otherwise, so calls come in visiting order.
    std::unique_ptr<DecodePipeline> pipeline = std::make_unique<DecodePipeline>(codecs.functions(), 1);

    void TearDown() override { codecs.releaseAll(); }
};

// More held caller requests than the pool has workers, so whatever comes after them stays queued.
class DecodePipelineBusyPoolTest : public DecodePipelineTest {
protected:
    void SetUp() override
    {
        pipeline = std::make_unique<DecodePipeline>(codecs.functions());
        for (int i = 0; i < 2 * QThread::idealThreadCount() + 4; ++i) {
            const MediaItem item = jpeg(QStringLiteral("BUSY_%1").arg(i));
            codecs.hold(item.displayURL());
            busy.push_back(item);
            busyRequests.push_back(pipeline->thumbnail(item));
        }
        ASSERT_TRUE(codecs.entered(busy.front().displayURL()));
    }
    void releaseBusy()
    {
        for (const MediaItem& item : busy)
            codecs.release(item.displayURL());
    }
    std::vector<MediaItem> busy;
    std::vector<QFuture<std::optional<QImage>>> busyRequests;
};

// --- the prefetch window --------------------------------------------------------------------------

struct WindowCase {
    int around, total, ahead, behind;
    QList<int> expected;
};

class DecodePipelineWindowTest : public testing::TestWithParam<WindowCase> {};

TEST_P(DecodePipelineWindowTest, VisitsForwardThenBackwardAtEachDistance)
{
    const WindowCase& c = GetParam();
    EXPECT_EQ(DecodePipeline::windowIndices(c.around, c.total, c.ahead, c.behind), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodePipelineWindowTest,
    testing::Values(WindowCase{0, 10, 8, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                    WindowCase{5, 20, 8, 4, {5, 6, 4, 7, 3, 8, 2, 9, 1, 10, 11, 12, 13}},
                    WindowCase{19, 20, 8, 4, {19, 18, 17, 16, 15}},
                    WindowCase{0, 0, 8, 4, {}}, WindowCase{3, -1, 8, 4, {}}, WindowCase{0, 1, 8, 4, {0}},
                    WindowCase{5, 20, 1, 3, {5, 6, 4, 3, 2}}, WindowCase{2, 10, 0, 0, {2}},
                    // An index outside the list contributes only the neighbours that fall inside it.
                    WindowCase{-1, 5, 8, 4, {0, 1, 2, 3, 4}}, WindowCase{7, 5, 8, 4, {4, 3}},
                    WindowCase{2147483647, 3, 8, 4, {}}));

struct DepthCase {
    double decodeSeconds, stepSeconds;
    int width, expected;
};

class DecodePipelineDepthTest : public testing::TestWithParam<DepthCase> {};

TEST_P(DecodePipelineDepthTest, ReachesAsFarAsTheCursorGetsWhileTheDecodesRun)
{
    const DepthCase& c = GetParam();
    EXPECT_EQ(DecodePipeline::prefetchDepth(c.decodeSeconds, c.stepSeconds, c.width), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodePipelineDepthTest,
                         testing::Values(DepthCase{0.080, 0, 4, DecodePipeline::prefetchAhead},   // resting
                                         DepthCase{0, 0.033, 4, DecodePipeline::prefetchAhead},  // nothing measured yet
                                         DepthCase{0.080, 0.250, 2, 8},   // slow steps: today's depth
                                         DepthCase{0.080, 0.033, 4, 8},   // 4 + 3
                                         DepthCase{0.080, 0.033, 8, 11},  // 8 + 3
                                         DepthCase{0.300, 0.033, 8, 18},  // 8 + 10
                                         DepthCase{1.000, 0.033, 8, DecodePipeline::prefetchMaxAhead}));

struct WidthCase {
    double decodeSeconds, stepSeconds;
    int restingWidth, maxWidth, expected;
};

class DecodePipelineMovingWidthTest : public testing::TestWithParam<WidthCase> {};

TEST_P(DecodePipelineMovingWidthTest, KeepsOneDecodeMoreGoingThanThePaceNeeds)
{
    const WidthCase& c = GetParam();
    EXPECT_EQ(DecodePipeline::movingWidth(c.decodeSeconds, c.stepSeconds, c.restingWidth, c.maxWidth), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodePipelineMovingWidthTest,
                         testing::Values(WidthCase{0.120, 0, 2, 4, 4},      // no pace yet: every worker but one
                                         WidthCase{0, 0.033, 2, 4, 4},      // nothing decoded yet
                                         WidthCase{0.125, 0.083, 2, 4, 3},  // 12 steps a second: 2 + 1
                                         WidthCase{0.100, 0.033, 2, 4, 4},  // a held key needs more than there are
                                         WidthCase{0.030, 0.033, 2, 4, 2},  // never narrower than at rest
                                         WidthCase{0.180, 0.083, 1, 2, 2},  // two cores
                                         WidthCase{0.030, 0.033, 3, 2, 2}));  // nor wider than there are workers

struct ReachableCase {
    double decodeSeconds, stepSeconds;
    int expected;
};

class DecodePipelineReachableTest : public testing::TestWithParam<ReachableCase> {};

TEST_P(DecodePipelineReachableTest, IsTheNearestShotStillOnScreenWhenADecodeLands)
{
    const ReachableCase& c = GetParam();
    EXPECT_EQ(DecodePipeline::firstReachable(c.decodeSeconds, c.stepSeconds), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodePipelineReachableTest,
                         testing::Values(ReachableCase{0.120, 0, 0},      // resting
                                         ReachableCase{0, 0.033, 0},      // nothing measured yet
                                         ReachableCase{0.080, 0.250, 0},  // a decode lands within the step
                                         ReachableCase{0.040, 0.033, 1},  // the shot itself is left first
                                         ReachableCase{0.066, 0.033, 1},  // lands as the next step comes
                                         ReachableCase{0.120, 0.033, 3},  // shots 1 and 2 are left before
                                         ReachableCase{5.000, 0.033, DecodePipeline::prefetchMaxAhead}));

struct PrefetchOrderCase {
    int around, total;
    QList<int> expected;
};

class DecodePipelinePrefetchOrderTest : public testing::TestWithParam<PrefetchOrderCase> {};

TEST_P(DecodePipelinePrefetchOrderTest, DecodesTheWindowOneItemAtATimeInVisitingOrder)
{
    FakeCodecs codecs;
    codecs.delay(2ms);
    DecodePipeline pipeline(codecs.functions(), 1);
    const std::vector<MediaItem> items = photos(GetParam().total);

    ASSERT_TRUE(finishes(pipeline.prefetch(items, GetParam().around, 1440)));

    EXPECT_EQ(codecs.urls(), urlsOf(items, GetParam().expected));
    EXPECT_LE(codecs.maxConcurrent(), 1);
    for (const FakeCodecs::Call& call : codecs.calls())
        EXPECT_EQ(call.maxPixel, 1440);
    EXPECT_EQ(snapshot(pipeline.screenOrder()).size(), GetParam().expected.size());
    EXPECT_TRUE(snapshot(pipeline.inFlight()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodePipelinePrefetchOrderTest,
                         testing::Values(PrefetchOrderCase{0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                                         PrefetchOrderCase{5, 20, {5, 6, 4, 7, 3, 8, 2, 9, 1, 10, 11, 12, 13}},
                                         PrefetchOrderCase{19, 20, {19, 18, 17, 16, 15}},
                                         PrefetchOrderCase{0, 0, {}}));

struct ThumbnailsAheadCase {
    int thumbnailsAhead;
    bool moving;
    int farthest;
};

class DecodePipelineThumbnailsAheadTest : public testing::TestWithParam<ThumbnailsAheadCase> {};

// A resting run reaches one shot beyond the thumbnails in view, up to its greatest depth, so every cell in
// view ahead has its thumbnail cut from a screen decode and asking for it decodes nothing more. A moving
// run keeps the depth its pace gives.
TEST_P(DecodePipelineThumbnailsAheadTest, ARestingRunReachesPastTheThumbnailsInView)
{
    FakeCodecs codecs;
    DecodePipeline pipeline(codecs.functions(), 2);
    const std::vector<MediaItem> items = photos(40);
    const ThumbnailsAheadCase& c = GetParam();

    ASSERT_TRUE(finishes(pipeline.prefetch(items, 0, QSize(1920, 1080), c.moving, c.thumbnailsAhead)));

    QList<int> window;
    for (int i = 0; i <= c.farthest; ++i)
        window.append(i);
    EXPECT_EQ(sorted(codecs.urls()), sorted(urlsOf(items, window)));
    const qsizetype decodes = codecs.calls().size();
    for (int i = 1; i <= std::min(c.thumbnailsAhead, c.farthest); ++i)
        ASSERT_TRUE(await(pipeline.thumbnail(items[size_t(i)]))) << i;
    EXPECT_EQ(codecs.calls().size(), decodes);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodePipelineThumbnailsAheadTest,
                         testing::Values(ThumbnailsAheadCase{0, false, DecodePipeline::prefetchAhead},
                                         ThumbnailsAheadCase{12, false, 13},
                                         ThumbnailsAheadCase{30, false, DecodePipeline::prefetchMaxAhead},
                                         ThumbnailsAheadCase{12, true, DecodePipeline::prefetchAhead}));

// A wider prefetch keeps `width` decodes going and starts each next one in visiting order as one ends.
TEST(DecodePipelinePrefetchWidthTest, StartsUpToItsWidthAtOnceInVisitingOrder)
{
    FakeCodecs codecs;
    const std::vector<MediaItem> items = photos(20);
    for (const MediaItem& item : items)
        codecs.hold(item.displayURL());
    const int width = 3;
    DecodePipeline pipeline(codecs.functions(), width);
    const QStringList visiting = urlsOf(items, {5, 6, 4, 7, 3, 8, 2, 9, 1, 10, 11, 12, 13});

    const QFuture<void> run = pipeline.prefetch(items, 5, 1440);
    for (int i = 0; i < width; ++i)
        ASSERT_TRUE(codecs.entered(visiting[i]));
    for (qsizetype done = 0; done < visiting.size(); ++done) {
        // Nothing beyond the width has started: the next item is held back until one finishes.
        EXPECT_EQ(sorted(codecs.urls()), sorted(visiting.first(std::min(done + width, visiting.size())))) << "after " << done;
        codecs.permit(visiting[done]);
        if (done + width < visiting.size()) {
            ASSERT_TRUE(codecs.entered(visiting[done + width]));
        }
    }
    ASSERT_TRUE(finishes(run));
    EXPECT_EQ(codecs.maxConcurrent(), width);
    EXPECT_EQ(snapshot(pipeline.screenOrder()).size(), visiting.size());
}

TEST_F(DecodePipelineTest, PrefetchSkipsClipsAndCachedShots)
{
    std::vector<MediaItem> items = photos(5);
    items[2] = clip(QStringLiteral("MVI_0002"));
    ASSERT_TRUE(await(pipeline->screenImage(items[1], 1440)));

    ASSERT_TRUE(finishes(pipeline->prefetch(items, 0, 1440)));

    EXPECT_EQ(codecs.urls(), urlsOf(items, {1, 0, 3, 4}));
    const QStringList decoded{items[1].id(), items[0].id(), items[3].id(), items[4].id()};
    EXPECT_EQ(snapshot(pipeline->screenOrder()), decoded);
    // Each with the thumbnail cut from it.
    EXPECT_EQ(snapshot(pipeline->thumbOrder()), decoded);
}

// A run cancelled by a newer one finishes the items it is decoding and keeps its claim until then. The
// newer run takes over what of it is still in its window: it waits for the running decode of such a shot
// rather than decoding it again, and queues the rest in its own visiting order; the shot passed is not
// its concern. The running decodes still count against the prefetch's width.
TEST_F(DecodePipelineTest, NewerRunTakesOverTheShotsOfTheCancelledOneStillAhead)
{
    pipeline = std::make_unique<DecodePipeline>(codecs.functions(), 2);
    const std::vector<MediaItem> items = photos(10);
    codecs.hold(items[0].displayURL());
    codecs.hold(items[1].displayURL());
    const QFuture<void> first = pipeline->prefetch(items, 0, 1440);
    ASSERT_TRUE(codecs.entered(items[0].displayURL()));
    ASSERT_TRUE(codecs.entered(items[1].displayURL()));

    const QFuture<void> second = pipeline->prefetch(items, 5, 1440);
    settle(*pipeline);
    EXPECT_EQ(codecs.calls().size(), 2u);
    codecs.permit(items[0].displayURL());
    ASSERT_TRUE(codecs.entered(items[9].displayURL()));
    EXPECT_EQ(codecs.urls().mid(2), urlsOf(items, {5, 6, 4, 7, 3, 8, 2, 9}));
    EXPECT_FALSE(first.isFinished());
    EXPECT_FALSE(second.isFinished());
    EXPECT_TRUE(snapshot(pipeline->inFlight()).contains(items[1].id()));

    codecs.permit(items[1].displayURL());
    ASSERT_TRUE(finishes(first));
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(codecs.urls().count(items[1].displayURL()), 1);
    EXPECT_TRUE(snapshot(pipeline->inFlight()).isEmpty());
    EXPECT_EQ(snapshot(pipeline->screenOrder()).size(), 10);
}

// A cancelled run's decodes that no worker has taken yet are dropped: never decoded, and the run
// ends and releases its claim without waiting for a worker.
TEST_F(DecodePipelineBusyPoolTest, CancelledRunDropsWhatHasNotStarted)
{
    const std::vector<MediaItem> items = photos(40);
    const QFuture<void> first = pipeline->prefetch(items, 0, 1440);
    settle(*pipeline);
    const QFuture<void> second = pipeline->prefetch(items, 30, 1440);

    EXPECT_TRUE(finishes(first));
    EXPECT_FALSE(second.isFinished());
    releaseBusy();
    ASSERT_TRUE(finishes(second));
    for (const QString& url : urlsOf(items, {0, 1, 2, 3, 4, 5, 6, 7, 8}))
        EXPECT_FALSE(codecs.urls().contains(url)) << url.toStdString();
    EXPECT_EQ(snapshot(pipeline->screenOrder()).size(), 13);
}

// Every arrow step cancels a run whose decode is held; the screen's request is answered all the same.
TEST_F(DecodePipelineTest, RequestIsNotQueuedBehindPrefetchWork)
{
    pipeline = std::make_unique<DecodePipeline>(codecs.functions());
    const int steps = 2 * QThread::idealThreadCount() + 2;
    const std::vector<MediaItem> items = photos(steps + 10);
    for (const MediaItem& item : items)
        codecs.hold(item.displayURL());
    QFuture<void> last;
    for (int i = 0; i < steps; ++i) {
        last = pipeline->prefetch(items, i, 1440);
        settle(*pipeline);
    }

    EXPECT_EQ(tagOf(await(pipeline->screenImage(jpeg("SHOWN"), 1440))), "/card/SHOWN.JPG");

    for (const MediaItem& item : items)
        codecs.release(item.displayURL());
    EXPECT_TRUE(finishes(last));
}

// A request joining a prefetch decode that is still queued makes it its own: moved up, and kept when
// the run is cancelled.
TEST_F(DecodePipelineBusyPoolTest, RequestJoiningAQueuedPrefetchDecodeKeepsIt)
{
    const std::vector<MediaItem> items = photos(40);
    pipeline->prefetch(items, 0, 1440);
    settle(*pipeline);
    const QFuture<std::optional<QImage>> shown = pipeline->screenImage(items[0], 1440);
    const QFuture<void> next = pipeline->prefetch(items, 30, 1440);

    releaseBusy();
    EXPECT_EQ(tagOf(await(shown)), items[0].displayURL());
    ASSERT_TRUE(finishes(next));
    EXPECT_EQ(codecs.urls().count(items[0].displayURL()), 1);
    EXPECT_TRUE(snapshot(pipeline->screenOrder()).contains(items[0].id()));
}

// The screen asks for the shot the prefetch is decoding: one decode answers both.
TEST_F(DecodePipelineTest, RequestJoinsTheRunningPrefetchDecodeOfItsShot)
{
    const std::vector<MediaItem> items = photos(3);
    codecs.hold(items[0].displayURL());
    const QFuture<void> run = pipeline->prefetch(items, 0, 1440);
    ASSERT_TRUE(codecs.entered(items[0].displayURL()));
    const QFuture<std::optional<QImage>> shown = pipeline->screenImage(items[0], 1440);

    codecs.permit(items[0].displayURL());
    EXPECT_EQ(tagOf(await(shown), "sequence"), "1");
    ASSERT_TRUE(finishes(run));
    EXPECT_EQ(codecs.urls(), urlsOf(items, {0, 1, 2}));
}

// --- prefetch ahead of the filmstrip ----------------------------------------------------------------

// The filmstrip asks for the thumbnails of cells far from the cursor while the prefetch decodes the shots
// ahead: a worker that ends a prefetch decode takes the next shot ahead, not a queued thumbnail.
TEST_F(DecodePipelineTest, PrefetchGoesBeforeQueuedFilmstripThumbnails)
{
    const std::vector<MediaItem> items = photos(40);
    for (const MediaItem& item : items)
        codecs.hold(item.displayURL());
    const QFuture<void> run = pipeline->prefetch(items, 0, 1440);
    ASSERT_TRUE(codecs.entered(items[0].displayURL()));
    std::vector<QFuture<std::optional<QImage>>> cells;
    for (int i = 20; i < 40; ++i)
        cells.push_back(pipeline->thumbnail(items[std::size_t(i)]));
    // The prefetch holds one worker, one is kept for the shown shot, the thumbnails have the rest.
    const std::size_t running = std::size_t(DecodePipeline::workerCount(1)) - 1;
    const auto filled = std::chrono::steady_clock::now() + 5s;
    while (codecs.calls().size() < running && std::chrono::steady_clock::now() < filled)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(codecs.calls().size(), running);

    codecs.release(items[0].displayURL());
    ASSERT_TRUE(codecs.entered(items[1].displayURL()));
    EXPECT_EQ(codecs.calls().size(), running + 1);
    EXPECT_EQ(codecs.calls().back().url, items[1].displayURL());
    codecs.releaseAll();
    ASSERT_TRUE(finishes(run));
}

// The shown shot's thumbnail is not a far cell's: it goes ahead of the prefetch.
TEST_F(DecodePipelineTest, ShownShotsThumbnailGoesBeforeThePrefetch)
{
    const std::vector<MediaItem> items = photos(40);
    for (const MediaItem& item : items)
        codecs.hold(item.displayURL());
    const MediaItem video = clip("MVI_0001");
    std::vector<MediaItem> card = items;
    card[20] = video;
    pipeline->prefetch(card, 20, 1440);
    settle(*pipeline);
    const QFuture<std::optional<QImage>> poster = pipeline->thumbnail(video);
    EXPECT_TRUE(codecs.entered(*video.videoURL()));
    EXPECT_TRUE(await(poster));
}

// Every step of a held key moves the prefetch on: it fills every worker but one, and the shown shot's
// request takes that one at once, with no running decode set aside for it.
TEST_F(DecodePipelineTest, MovingPrefetchLeavesAWorkerForTheShownShot)
{
    pipeline = std::make_unique<DecodePipeline>(codecs.functions());
    const std::vector<MediaItem> items = photos(60);
    for (const MediaItem& item : items)
        codecs.hold(item.displayURL());
    QFuture<void> last;
    for (int i = 0; i <= 20; ++i) {
        last = pipeline->prefetch(items, i, 1440, true);
        settle(*pipeline);
    }
    // Shots 0 to 28 are all the runs reach, on a machine with more cores than that.
    const std::size_t prefetching = std::min<std::size_t>(std::size_t(DecodePipeline::workerCount()) - 1, 29);
    const auto filled = std::chrono::steady_clock::now() + 5s;
    while (codecs.calls().size() < prefetching && std::chrono::steady_clock::now() < filled)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(codecs.calls().size(), prefetching);

    const MediaItem shown = jpeg("SHOWN");
    codecs.hold(shown.displayURL());
    const QFuture<std::optional<QImage>> request = pipeline->screenImage(shown, 1440);
    ASSERT_TRUE(codecs.entered(shown.displayURL()));
    for (const FakeCodecs::Call& call : codecs.calls())
        EXPECT_EQ(sched_getscheduler(call.tid), SCHED_OTHER) << call.url.toStdString();
    codecs.releaseAll();
    EXPECT_TRUE(await(request));
    EXPECT_TRUE(finishes(last));
}

// Decodes that are known to take a second, every shot of `items` held, the cursor resting on shot 20
// and then stepping onto 21 50 ms later (under 110 ms however slow the machine) with a held key; the
// resting run's decode released once the strand has replaced that run (on one core it holds the only
// prefetch worker, and ending it sooner would hand the worker to the run's next shot).
template <typename Size>
void stepOntoShot21AfterOneSecondDecodes(FakeCodecs& codecs, DecodePipeline& pipeline,
                                         const std::vector<MediaItem>& items, Size size, QFuture<void>& moving)
{
    const MediaItem slow = jpeg("SLOW");
    codecs.hold(slow.displayURL());
    const QFuture<std::optional<QImage>> timed = pipeline.screenImage(slow, 1440);
    ASSERT_TRUE(codecs.entered(slow.displayURL()));
    std::this_thread::sleep_for(1s);
    codecs.release(slow.displayURL());
    ASSERT_TRUE(await(timed));
    for (const MediaItem& item : items)
        codecs.hold(item.displayURL());
    // At rest, one decode at a time: the shot itself.
    pipeline.prefetch(items, 20, size);
    ASSERT_TRUE(codecs.entered(items[20].displayURL()));
    std::this_thread::sleep_for(50ms);
    moving = pipeline.prefetch(items, 21, size, true);
    pipeline.inFlight().waitForFinished();
    codecs.release(items[20].displayURL());
}

// A held key on decodes that take a second: the shots up to 9 steps ahead will have been passed before a
// decode of theirs lands, so the moving run starts further on, and none behind, nor the shot under the
// cursor.
TEST_F(DecodePipelineTest, AMovingRunStartsNoShotTheCursorPassesFirstAndNoneBehind)
{
    const std::vector<MediaItem> items = photos(60);
    QFuture<void> moving;
    ASSERT_NO_FATAL_FAILURE(stepOntoShot21AfterOneSecondDecodes(codecs, *pipeline, items, 1440, moving));
    const auto startedIn = [&](int from, int to) {
        const QStringList urls = codecs.urls();
        return std::any_of(items.begin() + from, items.begin() + to,
                           [&](const MediaItem& item) { return urls.contains(item.displayURL()); });
    };
    const auto filled = std::chrono::steady_clock::now() + 5s;
    while (!startedIn(30, 42) && std::chrono::steady_clock::now() < filled)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(startedIn(30, 42));
    EXPECT_FALSE(startedIn(0, 20));
    // Not even the shot itself: the cursor leaves it a step later.
    EXPECT_FALSE(startedIn(21, 30)) << codecs.urls().join(" ").toStdString();
    codecs.releaseAll();
    EXPECT_TRUE(finishes(moving));
}

// A racing cursor's own request for a shot waits for a decode under way, and starts none that would land
// steps after the cursor has gone.
TEST_F(DecodePipelineTest, ARacingRequestJoinsADecodeUnderWayButStartsNoneTheCursorOutruns)
{
    const std::vector<MediaItem> items = photos(60);
    const QSize screen(1920, 1080);
    QFuture<void> moving;
    ASSERT_NO_FATAL_FAILURE(stepOntoShot21AfterOneSecondDecodes(codecs, *pipeline, items, screen, moving));
    // The first shot the run starts, far ahead (how far depends on the pace the strand saw).
    std::optional<std::size_t> started;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!started && std::chrono::steady_clock::now() < deadline) {
        const QStringList urls = codecs.urls();
        for (std::size_t i = 22; i < items.size() && !started; ++i) {
            if (urls.contains(items[i].displayURL()))
                started = i;
        }
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(started);

    const QFuture<std::optional<QImage>> outrun = pipeline->racingScreenImage(items[21], screen);
    ASSERT_TRUE(finishes(outrun));
    ASSERT_EQ(outrun.resultCount(), 1);
    EXPECT_FALSE(outrun.result().has_value());
    const QFuture<std::optional<QImage>> underWay = pipeline->racingScreenImage(items[*started], screen);
    codecs.releaseAll();
    EXPECT_TRUE(await(underWay));
    EXPECT_TRUE(finishes(moving));
    EXPECT_FALSE(codecs.urls().contains(items[21].displayURL()));
    EXPECT_EQ(codecs.urls().count(items[*started].displayURL()), 1);
}

// While nothing is known of the pace, a racing request decodes as any request does.
TEST(DecodePipelineRacingTest, DecodesWhileThePaceIsUnknown)
{
    FakeCodecs codecs;
    DecodePipeline pipeline(codecs.functions(), 1);
    const MediaItem shot = photos(1).front();
    EXPECT_TRUE(await(pipeline.racingScreenImage(shot, QSize(1920, 1080))));
    EXPECT_EQ(codecs.urls(), QStringList{shot.displayURL()});
}

struct CoverCase {
    QSize underWay, asked;
    std::size_t decodes;
};

class DecodePipelineCoverTest : public testing::TestWithParam<CoverCase> {};

// A screen image asked for while the shot is being decoded for a screen at least as large in both
// directions waits for that decode; for any other screen it is decoded at its own bound.
TEST_P(DecodePipelineCoverTest, ADecodeForALargerScreenServesTheSmallerOne)
{
    const CoverCase& c = GetParam();
    FakeCodecs codecs;
    DecodePipeline pipeline(codecs.functions(), 1);
    const MediaItem shot = jpeg("A");
    codecs.hold(shot.displayURL());
    const QFuture<std::optional<QImage>> first = pipeline.screenImage(shot, c.underWay);
    ASSERT_TRUE(codecs.entered(shot.displayURL()));
    const QFuture<std::optional<QImage>> second = pipeline.screenImage(shot, c.asked);
    if (c.decodes > 1) {
        ASSERT_TRUE(codecs.entered(shot.displayURL(), 2));
    }
    codecs.releaseAll();
    EXPECT_TRUE(await(first));
    EXPECT_TRUE(await(second));
    EXPECT_EQ(codecs.calls().size(), c.decodes);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodePipelineCoverTest,
                         testing::Values(CoverCase{QSize(1920, 1080), QSize(1461, 974), 1},  // the whole screen, then the area
                                         CoverCase{QSize(1461, 974), QSize(1920, 1080), 2},  // smaller: decoded again
                                         CoverCase{QSize(1920, 1080), QSize(1080, 1920), 2})); // turned screen

// A run's window lies along the direction the cursor last moved in: stepping back, the shots before it.
TEST(DecodePipelineDirectionTest, WindowFollowsTheDirectionOfTravel)
{
    FakeCodecs codecs;
    DecodePipeline pipeline(codecs.functions(), 1);
    const std::vector<MediaItem> items = photos(40);
    ASSERT_TRUE(finishes(pipeline.prefetch(items, 30, 1440)));
    const std::size_t before = codecs.calls().size();
    ASSERT_TRUE(finishes(pipeline.prefetch(items, 20, 1440)));

    EXPECT_EQ(codecs.urls().mid(qsizetype(before)), urlsOf(items, {20, 19, 21, 18, 22, 17, 23, 16, 24, 15, 14, 13, 12}));
}

// --- withdrawn requests -----------------------------------------------------------------------------

// A withdrawn request finishes at once, cancelled and empty, whatever its decode is doing.
bool withdrawn(const QFuture<std::optional<QImage>>& future)
{
    return finishes(future) && future.isCanceled() && future.resultCount() == 0;
}

// Runs a prefetch to its end: it waits behind every caller request in the pool's queue, so whatever such
// request was still queued has been taken by a worker once it ends.
void drainCallerQueue(DecodePipeline& pipeline)
{
    std::vector<MediaItem> items;
    for (int i = 0; i < 3; ++i)
        items.push_back(jpeg(QStringLiteral("DRAIN_%1").arg(i)));
    ASSERT_TRUE(finishes(pipeline.prefetch(items, 0, 1440)));
}

class DecodePipelineWithdrawTest : public DecodePipelineBusyPoolTest, public testing::WithParamInterface<bool> {
protected:
    // Withdrawn before or after the strand has taken the request up.
    void withdraw(QFuture<std::optional<QImage>> future)
    {
        if (GetParam())
            settle(*pipeline);
        future.cancel();
    }
};

TEST_P(DecodePipelineWithdrawTest, QueuedRequestIsNeverDecoded)
{
    const MediaItem a = jpeg("A");
    const QFuture<std::optional<QImage>> request = pipeline->screenImage(a, 1440);
    withdraw(request);
    EXPECT_TRUE(withdrawn(request));

    releaseBusy();
    drainCallerQueue(*pipeline);
    pipeline.reset();
    EXPECT_FALSE(codecs.urls().contains(a.displayURL()));
}

TEST_P(DecodePipelineWithdrawTest, RequestJoinedByAnotherCallerStillDecodesForIt)
{
    const MediaItem a = jpeg("A");
    const QFuture<std::optional<QImage>> first = pipeline->thumbnail(a);
    const QFuture<std::optional<QImage>> second = pipeline->thumbnail(a);
    withdraw(first);
    EXPECT_TRUE(withdrawn(first));

    releaseBusy();
    EXPECT_EQ(tagOf(await(second)), a.displayURL());
    EXPECT_EQ(codecs.urls().count(a.displayURL()), 1);
    EXPECT_EQ(snapshot(pipeline->thumbOrder()).count(a.id()), 1);
}

// A prefetch run waiting on the same decode keeps it while it runs, and lets it go once cancelled.
TEST_P(DecodePipelineWithdrawTest, RequestJoinedByAPrefetchRunIsDroppedWithTheRun)
{
    const std::vector<MediaItem> items = photos(40);
    const QFuture<std::optional<QImage>> request = pipeline->screenImage(items[0], 1440);
    const QFuture<void> first = pipeline->prefetch(items, 0, 1440);
    withdraw(request);
    settle(*pipeline);
    EXPECT_TRUE(withdrawn(request));
    EXPECT_FALSE(first.isFinished());

    const QFuture<void> second = pipeline->prefetch(items, 30, 1440);
    EXPECT_TRUE(finishes(first));
    releaseBusy();
    ASSERT_TRUE(finishes(second));
    drainCallerQueue(*pipeline);
    pipeline.reset();
    EXPECT_FALSE(codecs.urls().contains(items[0].displayURL()));
}

INSTANTIATE_TEST_SUITE_P(When, DecodePipelineWithdrawTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "afterTheStrandTookItUp" : "beforeTheStrandTookItUp";
                         });

TEST_F(DecodePipelineTest, WithdrawnRequestWhoseDecodeRunsStillCachesIt)
{
    const MediaItem a = jpeg("A");
    codecs.hold(a.displayURL());
    QFuture<std::optional<QImage>> request = pipeline->screenImage(a, 1440);
    ASSERT_TRUE(codecs.entered(a.displayURL()));
    request.cancel();
    EXPECT_TRUE(withdrawn(request));

    codecs.permit(a.displayURL());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!snapshot(pipeline->screenOrder()).contains(a.id()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(tagOf(await(pipeline->screenImage(a, 1440)), "sequence"), "1");
    EXPECT_EQ(codecs.calls().size(), 1u);
}

// Every worker holds a thumbnail decode that was asked for earlier, still wanted or withdrawn since: a
// newer caller's screen image takes a worker after a moment, and what was set aside still finishes and is cached,
// and answers those who still wait for it.
class DecodePipelineMakeRoomTest : public DecodePipelineBusyPoolTest, public testing::WithParamInterface<bool> {};

TEST_P(DecodePipelineMakeRoomTest, NewestRequestTakesAWorkerFromAnOlderDecode)
{
    const bool withdrawnFirst = GetParam();
    const auto filled = std::chrono::steady_clock::now() + 5s;
    while (codecs.calls().size() < std::size_t(DecodePipeline::workerCount()) && std::chrono::steady_clock::now() < filled)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(codecs.calls().size(), std::size_t(DecodePipeline::workerCount()));
    if (withdrawnFirst) {
        for (QFuture<std::optional<QImage>>& request : busyRequests)
            request.cancel();
    }
    const MediaItem a = jpeg("A");
    const QFuture<std::optional<QImage>> shown = pipeline->screenImage(a, 1440);
    ASSERT_TRUE(codecs.entered(a.displayURL()));
    EXPECT_EQ(tagOf(await(shown)), a.displayURL());

    releaseBusy();
    if (!withdrawnFirst) {
        for (std::size_t i = 0; i < busy.size(); ++i)
            EXPECT_EQ(tagOf(await(busyRequests[i])), busy[i].displayURL());
    }
    const MediaItem& setAside = busy.front();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!snapshot(pipeline->thumbOrder()).contains(setAside.id()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(snapshot(pipeline->thumbOrder()).contains(setAside.id()));
}

INSTANTIATE_TEST_SUITE_P(When, DecodePipelineMakeRoomTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "olderRequestsWithdrawn" : "olderRequestsStillWaiting";
                         });

// --- caches -----------------------------------------------------------------------------------------

enum class Size { screen, thumbnail, full };

struct SizeCase {
    Size size;
    int cap;
    std::optional<int> maxPixel;
};

class DecodePipelineSizeTest : public DecodePipelineTest, public testing::WithParamInterface<SizeCase> {
protected:
    QFuture<std::optional<QImage>> request(const MediaItem& item)
    {
        switch (GetParam().size) {
        case Size::screen:
            return pipeline->screenImage(item, 1440);
        case Size::thumbnail:
            return pipeline->thumbnail(item);
        case Size::full:
            return pipeline->fullImage(item);
        }
        return {};
    }
    QStringList order()
    {
        switch (GetParam().size) {
        case Size::screen:
            return snapshot(pipeline->screenOrder());
        case Size::thumbnail:
            return snapshot(pipeline->thumbOrder());
        case Size::full:
            return snapshot(pipeline->fullOrder());
        }
        return {};
    }
    // What the other caches hold; a screen decode leaves the thumbnail cut from it, as a thumbnail.
    QStringList otherOrders()
    {
        QStringList all = snapshot(pipeline->screenOrder()) + snapshot(pipeline->fullOrder());
        if (GetParam().size != Size::screen)
            all += snapshot(pipeline->thumbOrder());
        for (const QString& id : order())
            all.removeOne(id);
        return all;
    }
};

TEST_P(DecodePipelineSizeTest, EvictsInOrderOfFirstInsertionWhateverWasRead)
{
    const int cap = GetParam().cap;
    const std::vector<MediaItem> items = photos(cap + 1);
    for (int i = 0; i < cap; ++i)
        ASSERT_TRUE(await(request(items[static_cast<std::size_t>(i)])));
    // Reading the oldest again does not save it.
    EXPECT_TRUE(await(request(items[0])));
    EXPECT_EQ(static_cast<int>(codecs.calls().size()), cap);

    ASSERT_TRUE(await(request(items.back())));

    const QStringList keys = order();
    ASSERT_EQ(keys.size(), cap);
    EXPECT_EQ(keys.front(), items[1].id());
    EXPECT_EQ(keys.back(), items.back().id());
    EXPECT_TRUE(otherOrders().isEmpty());
    ASSERT_TRUE(await(request(items[0])));
    EXPECT_EQ(static_cast<int>(codecs.calls().size()), cap + 2);
}

TEST_P(DecodePipelineSizeTest, DecodesTheDisplayFileAtTheSizesBound)
{
    struct Shot {
        MediaItem item;
        QString decoded;
    };
    const Shot shots[] = {{jpeg("A"), "/card/A.JPG"}, {rawOnly("B"), "/card/B.RAF"}, {rawPlusJpeg("C"), "/card/C.JPG"}};
    for (const Shot& shot : shots) {
        const std::optional<QImage> image = await(request(shot.item));
        EXPECT_EQ(tagOf(image), shot.decoded);
        EXPECT_EQ(codecs.calls().back().url, shot.decoded);
        EXPECT_EQ(codecs.calls().back().maxPixel, GetParam().maxPixel);
        EXPECT_FALSE(codecs.calls().back().poster);
    }
    EXPECT_EQ(order(), (QStringList{"A", "B", "C"}));
}

TEST_P(DecodePipelineSizeTest, FailureIsNotCachedAndIsTriedAgain)
{
    const MediaItem item = jpeg("A");
    codecs.fail(item.displayURL());
    EXPECT_FALSE(await(request(item)));
    EXPECT_FALSE(await(request(item)));
    EXPECT_EQ(codecs.calls().size(), 2u);
    EXPECT_TRUE(order().isEmpty());

    codecs.fail(item.displayURL(), false);
    EXPECT_TRUE(await(request(item)));
    EXPECT_EQ(order(), QStringList{"A"});
}

// Two requests for one shot at one size share one decode.
TEST_P(DecodePipelineSizeTest, ConcurrentRequestsForOneShotShareOneDecode)
{
    const MediaItem a = jpeg("A");
    codecs.hold(a.displayURL());
    const QFuture<std::optional<QImage>> firstRequest = request(a);
    const QFuture<std::optional<QImage>> secondRequest = request(a);
    ASSERT_TRUE(codecs.entered(a.displayURL()));

    codecs.permit(a.displayURL());
    EXPECT_EQ(tagOf(await(firstRequest), "sequence"), "1");
    const std::optional<QImage> second = finishes(secondRequest, 1s) ? secondRequest.result() : std::nullopt;
    codecs.release(a.displayURL());
    EXPECT_EQ(tagOf(second, "sequence"), "1");
    EXPECT_EQ(codecs.calls().size(), 1u);
    EXPECT_EQ(order(), QStringList{"A"});
}

INSTANTIATE_TEST_SUITE_P(Sizes, DecodePipelineSizeTest,
                         testing::Values(SizeCase{Size::screen, DecodePipeline::screenCap, 1440},
                                         SizeCase{Size::thumbnail, DecodePipeline::thumbCap, 256},
                                         SizeCase{Size::full, DecodePipeline::fullCap, std::nullopt}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             switch (info.param.size) {
                             case Size::screen:
                                 return "screen";
                             case Size::thumbnail:
                                 return "thumbnail";
                             case Size::full:
                                 return "full";
                             }
                             return "";
                         });

// Screen images of one shot at two bounds are two decodes; the later insertion replaces the image and
// keeps the shot's place in the order.
TEST_F(DecodePipelineTest, ScreenDecodesAtTwoBoundsReplaceInPlace)
{
    const MediaItem a = jpeg("A");
    const MediaItem b = jpeg("B");
    codecs.hold(a.displayURL());
    const QFuture<std::optional<QImage>> smaller = pipeline->screenImage(a, 1440);
    const QFuture<std::optional<QImage>> larger = pipeline->screenImage(a, 2160);
    ASSERT_TRUE(codecs.entered(a.displayURL(), 2));

    codecs.permit(a.displayURL());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!smaller.isFinished() && !larger.isFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    const bool smallerFirst = smaller.isFinished();
    const QString earlier = tagOf((smallerFirst ? smaller : larger).result(), "sequence");
    ASSERT_TRUE(await(pipeline->screenImage(b, 1440)));
    EXPECT_EQ(snapshot(pipeline->screenOrder()), (QStringList{"A", "B"}));

    codecs.permit(a.displayURL());
    const QString later = tagOf(await(smallerFirst ? larger : smaller), "sequence");
    EXPECT_NE(later, earlier);
    EXPECT_EQ(tagOf(await(pipeline->screenImage(a, 1440)), "sequence"), later);
    EXPECT_EQ(snapshot(pipeline->screenOrder()), (QStringList{"A", "B"}));
}

TEST_F(DecodePipelineTest, CachedScreenImageNeverDecodes)
{
    const MediaItem a = jpeg("A");
    EXPECT_FALSE(await(pipeline->cachedScreenImage(a)));
    ASSERT_TRUE(await(pipeline->thumbnail(a)));
    EXPECT_FALSE(await(pipeline->cachedScreenImage(a)));
    ASSERT_TRUE(await(pipeline->screenImage(a, 2160)));
    EXPECT_EQ(tagOf(await(pipeline->cachedScreenImage(a)), "sequence"), "2");
    EXPECT_EQ(codecs.calls().size(), 2u);
}

// --- one decode per shot -----------------------------------------------------------------------------

// However a shot comes to be wanted at both sizes, it is decoded once, at the screen bound, and the
// thumbnail is what that decode brought back.
enum class BothSizes { thumbnailWhileScreenRuns, thumbnailAfterScreen, prefetchedThenShown };

class DecodePipelineOneDecodeTest : public DecodePipelineTest, public testing::WithParamInterface<BothSizes> {};

TEST_P(DecodePipelineOneDecodeTest, ShotWantedAtBothSizesIsDecodedOnceAtTheScreenBound)
{
    const std::vector<MediaItem> items = photos(3);
    const MediaItem& shot = items[0];
    QFuture<std::optional<QImage>> screen;
    QFuture<std::optional<QImage>> thumbnail;
    switch (GetParam()) {
    case BothSizes::thumbnailWhileScreenRuns:
        codecs.hold(shot.displayURL());
        screen = pipeline->screenImage(shot, 1440);
        ASSERT_TRUE(codecs.entered(shot.displayURL()));
        thumbnail = pipeline->thumbnail(shot);
        settle(*pipeline);
        codecs.release(shot.displayURL());
        break;
    case BothSizes::thumbnailAfterScreen:
        screen = pipeline->screenImage(shot, 1440);
        ASSERT_TRUE(await(screen));
        thumbnail = pipeline->thumbnail(shot);
        break;
    case BothSizes::prefetchedThenShown:
        ASSERT_TRUE(finishes(pipeline->prefetch(items, 0, 1440)));
        screen = pipeline->screenImage(shot, 1440);
        thumbnail = pipeline->thumbnail(shot);
        break;
    }

    EXPECT_EQ(tagOf(await(screen), "sequence"), "1");
    EXPECT_EQ(tagOf(await(thumbnail), "sequence"), "1");
    EXPECT_EQ(codecs.urls().count(shot.displayURL()), 1);
    for (const FakeCodecs::Call& call : codecs.calls())
        EXPECT_EQ(call.maxPixel, 1440) << call.url.toStdString();
    EXPECT_TRUE(snapshot(pipeline->thumbOrder()).contains(shot.id()));
}

INSTANTIATE_TEST_SUITE_P(When, DecodePipelineOneDecodeTest,
                         testing::Values(BothSizes::thumbnailWhileScreenRuns, BothSizes::thumbnailAfterScreen,
                                         BothSizes::prefetchedThenShown),
                         [](const testing::TestParamInfo<BothSizes>& info) {
                             switch (info.param) {
                             case BothSizes::thumbnailWhileScreenRuns:
                                 return "thumbnailWhileScreenRuns";
                             case BothSizes::thumbnailAfterScreen:
                                 return "thumbnailAfterScreen";
                             case BothSizes::prefetchedThenShown:
                                 return "prefetchedThenShown";
                             }
                             return "";
                         });

// A filmstrip cell far from the cursor wants the thumbnail alone: decoded at the thumbnail's bound, and
// no screen image is made of it.
TEST_F(DecodePipelineTest, ThumbnailAloneIsDecodedAtItsOwnBound)
{
    const MediaItem shot = jpeg("A");
    ASSERT_TRUE(await(pipeline->thumbnail(shot)));
    ASSERT_EQ(codecs.calls().size(), 1u);
    EXPECT_EQ(codecs.calls()[0].maxPixel, DecodePipeline::thumbnailMaxPixel);
    EXPECT_TRUE(snapshot(pipeline->screenOrder()).isEmpty());
}

// A screen decode that fails leaves the thumbnail request that waited for it to a decode of its own,
// which may still succeed (a RAW file's preview when its sensor data cannot be developed).
TEST_F(DecodePipelineTest, FailedScreenDecodeLeavesTheWaitingThumbnailToADecodeOfItsOwn)
{
    const std::vector<MediaItem> shots{jpeg("A"), jpeg("B")};
    for (const MediaItem& shot : shots) {
        codecs.fail(shot.displayURL());
        codecs.hold(shot.displayURL());
    }
    std::vector<QFuture<std::optional<QImage>>> screens;
    std::vector<QFuture<std::optional<QImage>>> thumbnails;
    for (const MediaItem& shot : shots) {
        screens.push_back(pipeline->screenImage(shot, 1440));
        ASSERT_TRUE(codecs.entered(shot.displayURL()));
        thumbnails.push_back(pipeline->thumbnail(shot));
    }
    settle(*pipeline);
    codecs.release(shots[0].displayURL());
    EXPECT_FALSE(await(screens[0]));
    EXPECT_FALSE(await(thumbnails[0]));
    // B's thumbnail decode succeeds where its screen decode failed.
    codecs.permit(shots[1].displayURL());
    ASSERT_TRUE(codecs.entered(shots[1].displayURL(), 2));
    codecs.fail(shots[1].displayURL(), false);
    codecs.release(shots[1].displayURL());
    EXPECT_FALSE(await(screens[1]));
    EXPECT_EQ(tagOf(await(thumbnails[1])), shots[1].displayURL());

    ASSERT_EQ(codecs.calls().size(), 4u);
    for (const std::size_t i : {2u, 3u})
        EXPECT_EQ(codecs.calls()[i].maxPixel, DecodePipeline::thumbnailMaxPixel);
    EXPECT_EQ(snapshot(pipeline->thumbOrder()), QStringList{"B"});
}

// --- clips --------------------------------------------------------------------------------------------

TEST_F(DecodePipelineTest, ClipPosterFrameLivesInTheThumbnailCacheOnly)
{
    const MediaItem video = clip("MVI_0001");

    const std::optional<QImage> screen = await(pipeline->screenImage(video, 2160));
    EXPECT_EQ(tagOf(screen), "/card/MVI_0001.MOV");
    EXPECT_EQ(tagOf(await(pipeline->thumbnail(video)), "sequence"), tagOf(screen, "sequence"));
    EXPECT_FALSE(await(pipeline->fullImage(video)));
    EXPECT_FALSE(await(pipeline->cachedScreenImage(video)));

    ASSERT_EQ(codecs.calls().size(), 1u);
    EXPECT_TRUE(codecs.calls()[0].poster);
    EXPECT_EQ(snapshot(pipeline->thumbOrder()), QStringList{"MVI_0001"});
    EXPECT_TRUE(snapshot(pipeline->screenOrder()).isEmpty());
    EXPECT_TRUE(snapshot(pipeline->fullOrder()).isEmpty());
}

TEST_F(DecodePipelineTest, FailedPosterFrameIsTriedAgain)
{
    const MediaItem video = clip("MVI_0001");
    codecs.fail(*video.videoURL());
    EXPECT_FALSE(await(pipeline->thumbnail(video)));
    EXPECT_FALSE(await(pipeline->screenImage(video, 2160)));
    EXPECT_EQ(codecs.calls().size(), 2u);
    EXPECT_TRUE(snapshot(pipeline->thumbOrder()).isEmpty());
}

// --- threads ------------------------------------------------------------------------------------------

TEST_F(DecodePipelineTest, DecodesRunOnThePoolNeverOnTheStrandOrTheCaller)
{
    ASSERT_TRUE(await(pipeline->screenImage(jpeg("A"), 2160)));
    ASSERT_TRUE(await(pipeline->thumbnail(jpeg("B"))));
    ASSERT_TRUE(await(pipeline->fullImage(jpeg("C"))));
    ASSERT_TRUE(await(pipeline->thumbnail(clip("MVI_0001"))));
    ASSERT_TRUE(finishes(pipeline->prefetch(photos(3), 0, 2160)));

    ASSERT_EQ(codecs.calls().size(), 7u);
    for (const FakeCodecs::Call& call : codecs.calls()) {
        EXPECT_NE(call.thread, QThread::currentThread()) << call.url.toStdString();
        EXPECT_NE(call.thread, pipeline->strandThread()) << call.url.toStdString();
        EXPECT_NE(call.thread, QCoreApplication::instance()->thread()) << call.url.toStdString();
    }
}

TEST_F(DecodePipelineTest, StrandAnswersWhileADecodeIsHeld)
{
    const MediaItem held = jpeg("A");
    const MediaItem cached = jpeg("B");
    ASSERT_TRUE(await(pipeline->screenImage(cached, 2160)));
    codecs.hold(held.displayURL());
    const QFuture<std::optional<QImage>> waiting = pipeline->screenImage(held, 2160);
    ASSERT_TRUE(codecs.entered(held.displayURL()));

    EXPECT_EQ(tagOf(await(pipeline->cachedScreenImage(cached))), cached.displayURL());
    EXPECT_EQ(tagOf(await(pipeline->screenImage(cached, 2160))), cached.displayURL());
    EXPECT_EQ(tagOf(await(pipeline->thumbnail(jpeg("D")))), "/card/D.JPG");
    EXPECT_FALSE(waiting.isFinished());

    codecs.permit(held.displayURL());
    EXPECT_EQ(tagOf(await(waiting)), held.displayURL());
}

// The pipeline waits for the decodes it has started and starts no new one while it goes away.
TEST_F(DecodePipelineTest, DestroyedWhileDecodingFinishesCleanly)
{
    const std::vector<MediaItem> items = photos(6);
    for (const MediaItem& item : items)
        codecs.hold(item.displayURL());
    const QFuture<std::optional<QImage>> request = pipeline->screenImage(items[0], 2160);
    const QFuture<void> prefetching = pipeline->prefetch(items, 0, 2160);
    ASSERT_TRUE(codecs.entered(items[0].displayURL()));
    ASSERT_TRUE(codecs.entered(items[1].displayURL()));

    std::thread releaser([this, &items] {
        std::this_thread::sleep_for(50ms);
        for (const MediaItem& item : items)
            codecs.release(item.displayURL());
    });
    pipeline.reset();
    releaser.join();

    EXPECT_TRUE(request.isFinished());
    EXPECT_TRUE(prefetching.isFinished());
    EXPECT_EQ(sorted(codecs.urls()), urlsOf(items, {0, 1}));
}

// Going away drops every decode no worker has taken (those requests answer none at once) and waits
// only for the running ones.
TEST_F(DecodePipelineBusyPoolTest, DestroyedDropsQueuedDecodesAndWaitsOnlyForRunningOnes)
{
    std::atomic<bool> destroyed = false;
    std::thread destroyer([&] {
        pipeline.reset();
        destroyed = true;
    });
    const auto anyAnswered = [&] {
        return std::any_of(busyRequests.begin(), busyRequests.end(), [](const auto& f) { return f.isFinished(); });
    };
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!anyAnswered() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(anyAnswered());
    EXPECT_FALSE(destroyed);

    releaseBusy();
    destroyer.join();
    EXPECT_LT(codecs.calls().size(), busy.size());
    for (const auto& request : busyRequests)
        EXPECT_TRUE(request.isFinished());
}

}
