#include "decode/DecodePipeline.h"

#include "decode/DecodePipelineStrand.h"
#include "threading/PriorityWorkers.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// The strand's thread: an event loop that says when it is about to run, its event dispatcher made.
class DecodePipeline::StrandThread : public QThread {
public:
    // Orders the dispatcher's creation before any post from the calling thread.
    void waitUntilRunning() { m_running.wait(false); }

private:
    void run() override
    {
        m_running = true;
        m_running.notify_all();
        exec();
    }

    std::atomic<bool> m_running = false;
};

namespace {

// glibc raises its mmap threshold to the size of every mapped block freed, up to 32 MiB, so once the
// first screen image has been evicted, pictures of every size come from the heaps of the decode
// threads, where the holes the caches leave behind are never given back: with the three caches full,
// the process held a third more than their pictures. A fixed threshold keeps each picture above it in a
// mapping of its own, returned to the system when the picture goes.
void keepPicturesInTheirOwnMappings()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
#endif
}

}

int DecodePipeline::workerCount(int prefetchWidth)
{
    return std::max({2, QThread::idealThreadCount() + 1, std::max(1, prefetchWidth) + 1});
}

int DecodePipeline::defaultPrefetchWidth()
{
    return std::max(1, QThread::idealThreadCount() / 2);
}

DecodePipeline::DecodePipeline(DecodeFunctions codecs, int prefetchWidth)
    : m_strandThread(std::make_unique<StrandThread>())
{
    keepPicturesInTheirOwnMappings();
    prefetchWidth = std::max(1, prefetchWidth);
    // As many again may finish decodes nobody waits for any more.
    const int workers = workerCount(prefetchWidth);
    m_workers = std::make_unique<PriorityWorkers>(workers, workers);
    m_strandThread->setObjectName(QStringLiteral("DecodePipeline strand"));
    m_strand = new DecodePipelineStrand(std::move(codecs), m_workers.get(), workers, prefetchWidth);
    m_strand->moveToThread(m_strandThread.get());
    m_strandThread->start();
    m_strandThread->waitUntilRunning();
}

DecodePipeline::~DecodePipeline()
{
    DecodePipelineStrand* strand = m_strand;
    // Order matters: stop new decodes and drop what is queued first, then let the running decodes land
    // on the strand (they hold a pointer to it), and only then destroy the strand on its own thread.
    runOnStrandAndWait([strand] { strand->shutDown(); });
    m_workers->waitForDone();
    // Quitting from the strand itself keeps its last wake-up on its own thread.
    runOnStrandAndWait([strand] {
        delete strand;
        QThread::currentThread()->quit();
    });
    m_strandThread->wait();
}

void DecodePipeline::runOnStrandAndWait(std::function<void()> work)
{
    std::atomic<bool> done = false;
    m_strand->post([&done, work = std::move(work)] {
        work();
        done = true;
        done.notify_one();
    });
    done.wait(false);
}

template <typename Operation>
QFuture<std::optional<QImage>> DecodePipeline::request(Operation operation) const
{
    auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
    promise->start();
    QFuture<std::optional<QImage>> future = promise->future();
    DecodePipelineStrand* strand = m_strand;
    strand->post([strand, operation = std::move(operation), promise] {
        // Cancelled before the strand got to it: nothing to withdraw, nothing to start.
        if (promise->isCanceled()) {
            promise->finish();
            return;
        }
        DecodePipelineStrand::Withdrawal withdraw = operation(*strand, [promise](std::optional<QImage> image) {
            promise->addResult(std::move(image));
            promise->finish();
        });
        if (!withdraw)
            return;
        // Made on the strand and owned by it, so the caller's cancel() reaches the strand as an event.
        auto* watcher = new QFutureWatcher<std::optional<QImage>>(strand);
        QObject::connect(watcher, &QFutureWatcherBase::canceled, strand, [withdraw = std::move(withdraw), promise] {
            withdraw();
            promise->finish();
        });
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
        watcher->setFuture(promise->future());
    });
    return future;
}

template <typename T, typename Read>
QFuture<T> DecodePipeline::read(Read reader) const
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    const DecodePipelineStrand* strand = m_strand;
    m_strand->post([strand, reader = std::move(reader), promise] {
        // The reader gets a container of its own: the strand goes on changing its own, and once a
        // shared buffer is released Qt checks its count with a relaxed load, which orders nothing.
        T value = reader(*strand);
        value.detach();
        promise->addResult(std::move(value));
        promise->finish();
    });
    return future;
}

QFuture<std::optional<QImage>> DecodePipeline::cachedScreenImage(const MediaItem& item) const
{
    return request([item](DecodePipelineStrand& strand, DecodePipelineStrand::Completion done) {
        done(strand.cachedScreenImage(item));
        return DecodePipelineStrand::Withdrawal();
    });
}

QFuture<std::optional<QImage>> DecodePipeline::cachedScreenImage(const MediaItem& item, QSize screen) const
{
    return request([item, screen](DecodePipelineStrand& strand, DecodePipelineStrand::Completion done) {
        done(strand.cachedScreenImage(item, screen));
        return DecodePipelineStrand::Withdrawal();
    });
}

QFuture<std::optional<QImage>> DecodePipeline::cachedThumbnail(const MediaItem& item) const
{
    return request([item](DecodePipelineStrand& strand, DecodePipelineStrand::Completion done) {
        done(strand.cachedThumbnail(item));
        return DecodePipelineStrand::Withdrawal();
    });
}

QFuture<std::optional<QImage>> DecodePipeline::screenImage(const MediaItem& item, QSize screen)
{
    return request([item, screen](DecodePipelineStrand& strand, DecodePipelineStrand::Completion done) {
        return strand.screenImage(item, screen, std::move(done));
    });
}

QFuture<std::optional<QImage>> DecodePipeline::racingScreenImage(const MediaItem& item, QSize screen)
{
    return request([item, screen](DecodePipelineStrand& strand, DecodePipelineStrand::Completion done) {
        return strand.racingScreenImage(item, screen, std::move(done));
    });
}

QFuture<std::optional<QImage>> DecodePipeline::screenImage(const MediaItem& item, int maxPixel)
{
    return request([item, maxPixel](DecodePipelineStrand& strand, DecodePipelineStrand::Completion done) {
        return strand.screenImage(item, maxPixel, std::move(done));
    });
}

QFuture<std::optional<QImage>> DecodePipeline::thumbnail(const MediaItem& item)
{
    return request([item](DecodePipelineStrand& strand, DecodePipelineStrand::Completion done) {
        return strand.thumbnail(item, std::move(done));
    });
}

QFuture<std::optional<QImage>> DecodePipeline::fullImage(const MediaItem& item)
{
    return request([item](DecodePipelineStrand& strand, DecodePipelineStrand::Completion done) {
        return strand.fullImage(item, std::move(done));
    });
}

QFuture<void> DecodePipeline::prefetch(const std::vector<MediaItem>& items, int around, int maxPixel, bool moving)
{
    return prefetch(items, around, PrefetchSize{maxPixel, std::nullopt}, moving);
}

QFuture<void> DecodePipeline::prefetch(const std::vector<MediaItem>& items, int around, QSize screen,
                                       bool moving, int thumbnailsAhead)
{
    return prefetch(items, around, PrefetchSize{0, screen, thumbnailsAhead}, moving);
}

QFuture<void> DecodePipeline::prefetch(const std::vector<MediaItem>& items, int around, const PrefetchSize& size,
                                       bool moving)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // Only the items the run may reach either way travel to the strand, which picks the window from them.
    // 64-bit arithmetic: around ± reach must not overflow for any int arguments.
    const qint64 reach = std::max(prefetchMaxAhead, prefetchBehind);
    const qint64 first = std::clamp<qint64>(qint64(around) - reach, 0, qint64(items.size()));
    const qint64 last = std::clamp<qint64>(qint64(around) + reach + 1, first, qint64(items.size()));
    std::vector<MediaItem> nearby(items.begin() + first, items.begin() + last);
    DecodePipelineStrand* strand = m_strand;
    strand->post([strand, nearby = std::move(nearby), first = int(first), around, size, moving, promise] {
        strand->prefetch(nearby, first, around, size, moving, [promise] { promise->finish(); });
    });
    return future;
}

int DecodePipeline::prefetchDepth(double decodeSeconds, double stepSeconds, int width)
{
    if (!(stepSeconds > 0) || !(decodeSeconds > 0))
        return prefetchAhead;
    const double depth = double(std::max(1, width)) + std::ceil(decodeSeconds / stepSeconds);
    return int(std::clamp(depth, double(prefetchAhead), double(prefetchMaxAhead)));
}

int DecodePipeline::movingWidth(double decodeSeconds, double stepSeconds, int restingWidth, int maxWidth)
{
    if (!(stepSeconds > 0) || !(decodeSeconds > 0))
        return maxWidth;
    const double needed = std::ceil(decodeSeconds / stepSeconds) + 1;
    return int(std::clamp(needed, double(std::min(restingWidth, maxWidth)), double(maxWidth)));
}

int DecodePipeline::firstReachable(double decodeSeconds, double stepSeconds)
{
    if (!(stepSeconds > 0) || !(decodeSeconds > 0))
        return 0;
    return int(std::clamp(std::ceil(decodeSeconds / stepSeconds) - 1, 0.0, double(prefetchMaxAhead)));
}

QList<int> DecodePipeline::windowIndices(int around, int total, int ahead, int behind)
{
    QList<int> indices;
    if (total < 1)
        return indices;
    // 64-bit arithmetic: around ± step must not overflow for any int arguments.
    const qint64 i = around;
    const qint64 n = total;
    QList<qint64> visit{i};
    const qint64 steps = std::max(ahead, behind);
    for (qint64 s = 1; s <= steps; ++s) {
        if (s <= ahead && i + s < n)
            visit.append(i + s);
        if (s <= behind && i - s >= 0)
            visit.append(i - s);
    }
    for (const qint64 index : std::as_const(visit)) {
        if (index >= 0 && index < n)
            indices.append(static_cast<int>(index));
    }
    return indices;
}

QFuture<QStringList> DecodePipeline::screenOrder() const
{
    return read<QStringList>([](const DecodePipelineStrand& strand) { return strand.screenOrder(); });
}

QFuture<QStringList> DecodePipeline::thumbOrder() const
{
    return read<QStringList>([](const DecodePipelineStrand& strand) { return strand.thumbOrder(); });
}

QFuture<QStringList> DecodePipeline::fullOrder() const
{
    return read<QStringList>([](const DecodePipelineStrand& strand) { return strand.fullOrder(); });
}

QFuture<QSet<QString>> DecodePipeline::inFlight() const
{
    return read<QSet<QString>>([](const DecodePipelineStrand& strand) { return strand.inFlight(); });
}

int DecodePipeline::screenDecodeMilliseconds() const
{
    return m_strand->screenDecodeMilliseconds();
}

const QThread* DecodePipeline::strandThread() const
{
    return m_strandThread.get();
}
