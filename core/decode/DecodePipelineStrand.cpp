#include "decode/DecodePipelineStrand.h"

#include "decode/DecodePipeline.h"

#include "threading/ThreadHandoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRunnable>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <limits>

namespace {

// Pool priorities: a caller waits for its image, a prefetch only hopes to be in time. Among callers the
// newest goes first: it is the shot now on screen, the older ones were passed over by the cursor.
constexpr int prefetchPriority = 0;

// Where a decode is: in the pool's queue, taken by a worker, or dropped before a worker took it. A
// worker and the strand race for the first change, so it is atomic.
enum DecodeState : int { queued, running, dropped };
using SharedState = std::shared_ptr<std::atomic<int>>;

// One piece of work queued to the strand.
class StrandTask : public QEvent {
public:
    static QEvent::Type kind()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit StrandTask(std::function<void()> work) : QEvent(kind()), m_work(std::move(work)) {}
    void run()
    {
        takeOver(this);
        m_work();
    }

private:
    std::function<void()> m_work;
};

// One decode on the pool; its result goes back to the strand. A dropped one does nothing.
class DecodeTask : public QRunnable {
public:
    DecodeTask(DecodePipelineStrand* strand, SharedState state, std::function<std::optional<QImage>()> work,
               DecodePipelineStrand::Completion done)
        : m_strand(strand), m_state(std::move(state)), m_work(std::move(work)), m_done(std::move(done))
    {
    }
    void run() override
    {
        takeOver(this);
        int expected = queued;
        if (!m_state->compare_exchange_strong(expected, running))
            return;
        std::optional<QImage> image = m_work();
        m_strand->post([done = std::move(m_done), image = std::move(image)]() mutable { done(std::move(image)); });
    }

private:
    DecodePipelineStrand* m_strand;
    SharedState m_state;
    std::function<std::optional<QImage>()> m_work;
    DecodePipelineStrand::Completion m_done;
};

}

// One request waiting for a decode: a caller's, or a prefetch run's.
struct DecodePipelineStrand::Waiter {
    Completion done;
    std::shared_ptr<PrefetchRun> run;
};

struct DecodePipelineStrand::PendingDecode {
    QString key;
    FifoImageCache* cache = nullptr;
    QString id;
    SharedState state = std::make_shared<std::atomic<int>>(queued);
    // Only compared with the pool's queue, and only while the state says queued: once a worker has
    // taken it, the pool deletes it.
    QRunnable* task = nullptr;
    // A withdrawn caller leaves; a cancelled run stays until the decode ends.
    std::vector<std::shared_ptr<Waiter>> waiters;

    bool callerWaits() const
    {
        return std::any_of(waiters.begin(), waiters.end(), [](const auto& waiter) { return !waiter->run; });
    }
    bool anyoneWaits() const;
};

struct DecodePipelineStrand::PrefetchRun {
    std::vector<MediaItem> items;
    QStringList ids;
    int maxPixel = 0;
    std::size_t next = 0;
    int busy = 0;  // items of this run being decoded or waited for
    bool cancelled = false;
    bool ended = false;
    std::function<void()> released;
};

bool DecodePipelineStrand::PendingDecode::anyoneWaits() const
{
    return std::any_of(waiters.begin(), waiters.end(),
                       [](const auto& waiter) { return !waiter->run || !waiter->run->cancelled; });
}

DecodePipelineStrand::DecodePipelineStrand(DecodeFunctions codecs, QThreadPool* decodePool, int prefetchWidth)
    : m_codecs(std::move(codecs))
    , m_decodePool(decodePool)
    , m_prefetchWidth(std::max(1, prefetchWidth))
    , m_screenCache(DecodePipeline::screenCap)
    , m_thumbCache(DecodePipeline::thumbCap)
    , m_fullCache(DecodePipeline::fullCap)
{
}

DecodePipelineStrand::~DecodePipelineStrand() = default;

std::optional<QImage> DecodePipelineStrand::cachedScreenImage(const MediaItem& item) const
{
    return m_screenCache.value(item.id());
}

DecodePipelineStrand::Withdrawal DecodePipelineStrand::screenImage(const MediaItem& item, int maxPixel,
                                                                  Completion done)
{
    return screenImage(item, maxPixel, {}, std::move(done));
}

DecodePipelineStrand::Withdrawal DecodePipelineStrand::screenImage(const MediaItem& item, int maxPixel,
                                                                  const Requester& requester, Completion done)
{
    // A clip has no screen image of its own: its poster frame, kept with the thumbnails, stands in.
    if (item.kind() == MediaKind::video)
        return thumbnail(item, std::move(done));
    return getOrDecode(m_screenCache, item.id(), QStringLiteral("screen %1 ").arg(maxPixel) + item.id(),
                       [decode = m_codecs.decode, url = item.displayURL(), maxPixel] { return decode(url, maxPixel); },
                       requester, std::move(done));
}

DecodePipelineStrand::Withdrawal DecodePipelineStrand::thumbnail(const MediaItem& item, Completion done)
{
    const QString key = QStringLiteral("thumbnail ") + item.id();
    if (item.kind() == MediaKind::video) {
        if (!item.videoURL()) {
            done(std::nullopt);
            return {};
        }
        return getOrDecode(m_thumbCache, item.id(), key,
                           [poster = m_codecs.videoPosterFrame, url = *item.videoURL()] { return poster(url); }, {},
                           std::move(done));
    }
    return getOrDecode(m_thumbCache, item.id(), key,
                       [decode = m_codecs.decode, url = item.displayURL()] {
                           return decode(url, DecodePipeline::thumbnailMaxPixel);
                       },
                       {}, std::move(done));
}

DecodePipelineStrand::Withdrawal DecodePipelineStrand::fullImage(const MediaItem& item, Completion done)
{
    if (item.kind() == MediaKind::video) {
        done(std::nullopt);
        return {};
    }
    return getOrDecode(m_fullCache, item.id(), QStringLiteral("full ") + item.id(),
                       [decode = m_codecs.decode, url = item.displayURL()] { return decode(url, std::nullopt); }, {},
                       std::move(done));
}

DecodePipelineStrand::Withdrawal DecodePipelineStrand::getOrDecode(FifoImageCache& cache, const QString& id,
                                                                  const QString& decodeKey, Work work,
                                                                  const Requester& requester, Completion done)
{
    if (std::optional<QImage> hit = cache.value(id)) {
        done(std::move(hit));
        return {};
    }
    if (m_shuttingDown) {
        done(std::nullopt);
        return {};
    }
    auto waiter = std::make_shared<Waiter>(Waiter{std::move(done), requester.run});
    // Only the decode holds the waiter: once it has been answered, withdrawing finds nothing.
    const auto withdrawal = [this, waiter](const std::shared_ptr<PendingDecode>& decode) -> Withdrawal {
        return [this, decode = std::weak_ptr(decode), waiter = std::weak_ptr(waiter)] {
            withdraw(decode.lock(), waiter.lock());
        };
    };
    if (const auto under = m_decoding.constFind(decodeKey); under != m_decoding.constEnd()) {
        const std::shared_ptr<PendingDecode> pending = *under;
        // A caller joining a decode only prefetch runs wait for makes it the caller's: moved up the queue.
        if (!requester.run && !pending->callerWaits())
            requeue(*pending, nextCallerPriority());
        pending->waiters.push_back(waiter);
        return withdrawal(pending);
    }
    auto pending = std::make_shared<PendingDecode>();
    pending->key = decodeKey;
    pending->cache = &cache;
    pending->id = id;
    pending->waiters.push_back(waiter);
    pending->task = new DecodeTask(this, pending->state, std::move(work),
                                   [this, pending](std::optional<QImage> image) { finishDecode(pending, std::move(image)); });
    m_decoding.insert(decodeKey, pending);
    // The pipeline waits for its pool's running tasks before it destroys this object, and queued ones
    // are dropped first, so `this` outlives every task that runs.
    handOff(pending->task);
    m_decodePool->start(pending->task, requester.run ? prefetchPriority : nextCallerPriority());
    return withdrawal(pending);
}

int DecodePipelineStrand::nextCallerPriority()
{
    // Renumbered from 1 when the count runs out, which takes two billion requests.
    m_callerRequests = m_callerRequests == std::numeric_limits<int>::max() ? 1 : m_callerRequests + 1;
    return m_callerRequests;
}

// Moves a decode no worker has taken yet to another place in the pool's queue.
void DecodePipelineStrand::requeue(PendingDecode& pending, int priority)
{
    if (pending.state->load() == queued && m_decodePool->tryTake(pending.task)) {
        handOff(pending.task);
        m_decodePool->start(pending.task, priority);
    }
}

void DecodePipelineStrand::withdraw(const std::shared_ptr<PendingDecode>& pending, const std::shared_ptr<Waiter>& waiter)
{
    if (!pending || !waiter)
        return;
    std::erase(pending->waiters, waiter);
    dropIfUnwanted(pending);
    // Left to prefetch runs only, it waits behind the callers again.
    if (m_decoding.value(pending->key) == pending && !pending->callerWaits())
        requeue(*pending, prefetchPriority);
}

void DecodePipelineStrand::dropIfUnwanted(const std::shared_ptr<PendingDecode>& pending)
{
    if (!pending->anyoneWaits())
        drop(pending);
}

void DecodePipelineStrand::finishDecode(const std::shared_ptr<PendingDecode>& pending, std::optional<QImage> image)
{
    if (m_decoding.value(pending->key) == pending)
        m_decoding.remove(pending->key);
    pending->task = nullptr;
    // A failure is not remembered, so the next request decodes again.
    if (image)
        pending->cache->insert(pending->id, *image);
    const std::vector<std::shared_ptr<Waiter>> waiters = std::move(pending->waiters);
    pending->waiters.clear();
    for (const std::shared_ptr<Waiter>& waiter : waiters)
        waiter->done(image);
}

bool DecodePipelineStrand::drop(const std::shared_ptr<PendingDecode>& pending)
{
    int expected = queued;
    if (!pending->state->compare_exchange_strong(expected, dropped))
        return false;
    // Not taken means a worker holds it already and will see that it was dropped.
    if (m_decodePool->tryTake(pending->task))
        delete pending->task;
    finishDecode(pending, std::nullopt);
    return true;
}

void DecodePipelineStrand::prefetch(const std::vector<MediaItem>& window, int maxPixel,
                                    std::function<void()> released)
{
    // The old run is not waited for: what it has queued is dropped, what runs finishes, and it releases
    // its own ids once nothing of it is left.
    if (m_prefetchTask)
        cancel(m_prefetchTask);

    auto run = std::make_shared<PrefetchRun>();
    run->maxPixel = maxPixel;
    run->released = std::move(released);
    for (const MediaItem& item : window) {
        if (item.kind() != MediaKind::photo || m_screenCache.contains(item.id()) || m_inFlight.contains(item.id()))
            continue;
        run->items.push_back(item);
        run->ids.append(item.id());
    }
    for (const QString& id : std::as_const(run->ids))
        m_inFlight.insert(id);
    m_prefetchTask = run;
    post([this, run] { pumpPrefetch(run); });
}

void DecodePipelineStrand::cancel(const std::shared_ptr<PrefetchRun>& run)
{
    run->cancelled = true;
    const QList<std::shared_ptr<PendingDecode>> pending = m_decoding.values();
    for (const std::shared_ptr<PendingDecode>& decode : pending) {
        if (std::any_of(decode->waiters.begin(), decode->waiters.end(), [&](const auto& waiter) { return waiter->run == run; }))
            dropIfUnwanted(decode);
    }
}

// Starts the run's next items, in visiting order, while the prefetch has room on the pool; ends the
// run once it has stopped and nothing of it is outstanding.
void DecodePipelineStrand::pumpPrefetch(const std::shared_ptr<PrefetchRun>& run)
{
    if (run->ended)
        return;
    while (!run->cancelled && !m_shuttingDown && run->next < run->items.size() && m_prefetchBusy < m_prefetchWidth) {
        const MediaItem item = run->items[run->next++];
        ++run->busy;
        ++m_prefetchBusy;
        // Settled in a step of its own: a cache hit answers at once, inside this loop.
        // A run is never withdrawn, only cancelled.
        screenImage(item, run->maxPixel, Requester{run}, [this, run](std::optional<QImage>) {
            post([this, run] {
                --run->busy;
                --m_prefetchBusy;
                pumpPrefetch(run);
                if (m_prefetchTask != run)
                    pumpPrefetch(m_prefetchTask);
            });
        });
    }
    if (run->busy > 0 || !(run->cancelled || m_shuttingDown || run->next == run->items.size()))
        return;
    run->ended = true;
    // Released in a step of its own, after the run has ended.
    post([this, run] {
        endPrefetch(run->ids);
        std::function<void()> released = std::move(run->released);
        if (released)
            released();
    });
}

void DecodePipelineStrand::endPrefetch(const QStringList& ids)
{
    for (const QString& id : ids)
        m_inFlight.remove(id);
}

void DecodePipelineStrand::shutDown()
{
    m_shuttingDown = true;
    if (m_prefetchTask)
        m_prefetchTask->cancelled = true;
    // Whatever has not started never will: its requests answer none now.
    const QList<std::shared_ptr<PendingDecode>> pending = m_decoding.values();
    for (const std::shared_ptr<PendingDecode>& decode : pending)
        drop(decode);
}

void DecodePipelineStrand::post(std::function<void()> work)
{
    auto* task = new StrandTask(std::move(work));
    handOff(task);
    // Posting threads share the strand's event list under a lock inside Qt; tell the sanitizer so.
    takeOver(&m_postLock);
    QCoreApplication::postEvent(this, task);
    handOff(&m_postLock);
}

bool DecodePipelineStrand::event(QEvent* event)
{
    if (event->type() != StrandTask::kind())
        return QObject::event(event);
    static_cast<StrandTask*>(event)->run();
    return true;
}
