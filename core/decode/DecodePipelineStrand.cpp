#include "decode/DecodePipelineStrand.h"

#include "decode/DecodePipeline.h"
#include "decode/DerivedThumbnail.h"

#include "threading/PriorityWorkers.h"
#include "threading/ThreadHandoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <limits>

namespace {

// Pool priorities: a caller waits for its image, a prefetch only hopes to be in time. Among callers the
// newest goes first: it is the shot now on screen, the older ones were passed over by the cursor.
constexpr int prefetchPriority = 0;

// How long a caller's decode waits for a worker held by a decode nobody wants before that one is set
// aside. Longer than the gap between two repeats of a held key, so passing a shot sets nothing aside.
constexpr std::chrono::milliseconds restBeforeMakingRoom(45);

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

// One decode for the workers; its result goes back to the strand. A dropped one does nothing.
template <typename Result>
PriorityWorkers::Job decodeJob(DecodePipelineStrand* strand, SharedState state, std::function<Result()> work,
                               std::function<void(Result)> done)
{
    return std::make_shared<std::function<void()>>(
        [strand, state = std::move(state), work = std::move(work), done = std::move(done)]() mutable {
            int expected = queued;
            if (!state->compare_exchange_strong(expected, running))
                return;
            Result result = work();
            strand->post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
        });
}

}

// One request waiting for a decode: a caller's, or a prefetch run's.
struct DecodePipelineStrand::Waiter {
    Completion done;
    // A thumbnail request answered by a screen decode of the same shot.
    bool wantsThumbnail = false;
    std::shared_ptr<PrefetchRun> run;
    // Whether the run's item still takes one of the prefetch's places on the workers.
    std::shared_ptr<bool> prefetchSlot;
};

struct DecodePipelineStrand::PendingDecode {
    QString key;
    FifoImageCache* cache = nullptr;
    QString id;
    SharedState state = std::make_shared<std::atomic<int>>(queued);
    // Held until the decode has ended, so the workers can always tell it from any other.
    PriorityWorkers::Job task;
    // A withdrawn caller leaves; a cancelled run stays until the decode ends.
    std::vector<std::shared_ptr<Waiter>> waiters;
    // Its place among the workers' jobs: a prefetch's, or the number of the latest caller to ask.
    int priority = prefetchPriority;
    // Since when a caller has waited for it while it was queued, if one has.
    std::optional<std::chrono::steady_clock::time_point> callerWaitingSince;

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

DecodePipelineStrand::DecodePipelineStrand(DecodeFunctions codecs, PriorityWorkers* workers, int prefetchWidth)
    : m_codecs(std::move(codecs))
    , m_workers(workers)
    , m_prefetchWidth(std::max(1, prefetchWidth))
    , m_screenCache(DecodePipeline::screenCap)
    , m_thumbCache(DecodePipeline::thumbCap)
    , m_fullCache(DecodePipeline::fullCap)
    , m_roomTimer(new QTimer(this))
{
    m_roomTimer->setSingleShot(true);
    connect(m_roomTimer, &QTimer::timeout, this, &DecodePipelineStrand::makeRoomForCallers);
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
    // The thumbnail is cut from the screen image on the worker, unless one is cached already: the
    // filmstrip asks for it next, and a second decode would cost nearly as much as the first.
    const bool deriveThumbnail = !m_thumbCache.contains(item.id());
    return getOrDecode(m_screenCache, item.id(), QStringLiteral("screen %1 ").arg(maxPixel) + item.id(),
                       [decode = m_codecs.decode, url = item.displayURL(), maxPixel, deriveThumbnail] {
                           Decoded decoded{decode(url, maxPixel), std::nullopt};
                           if (decoded.image && deriveThumbnail)
                               decoded.thumbnail = DerivedThumbnail::from(*decoded.image, DecodePipeline::thumbnailMaxPixel);
                           return decoded;
                       },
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
                           [poster = m_codecs.videoPosterFrame, url = *item.videoURL()] {
                               return Decoded{poster(url), std::nullopt};
                           },
                           {}, std::move(done));
    }
    if (!m_thumbCache.contains(item.id())) {
        if (const std::shared_ptr<PendingDecode> screen = screenDecodeOf(item.id()))
            return join(screen, {}, true, std::move(done));
    }
    return getOrDecode(m_thumbCache, item.id(), key,
                       [decode = m_codecs.decode, url = item.displayURL()] {
                           return Decoded{decode(url, DecodePipeline::thumbnailMaxPixel), std::nullopt};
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
                       [decode = m_codecs.decode, url = item.displayURL()] {
                           return Decoded{decode(url, std::nullopt), std::nullopt};
                       },
                       {}, std::move(done));
}

// A screen decode of the shot on the workers, queued or running, at any bound.
std::shared_ptr<DecodePipelineStrand::PendingDecode> DecodePipelineStrand::screenDecodeOf(const QString& id) const
{
    for (const std::shared_ptr<PendingDecode>& pending : m_decoding) {
        if (pending->cache == &m_screenCache && pending->id == id && pending->state->load() != dropped)
            return pending;
    }
    return {};
}

// Adds a request to a decode under way. A caller joining a decode only prefetch runs wait for makes it
// the caller's: moved up the queue.
DecodePipelineStrand::Withdrawal DecodePipelineStrand::join(const std::shared_ptr<PendingDecode>& pending,
                                                           const Requester& requester, bool wantsThumbnail,
                                                           Completion done)
{
    auto waiter = std::make_shared<Waiter>(Waiter{std::move(done), wantsThumbnail, requester.run, requester.prefetchSlot});
    const bool becomesCallers = !requester.run && !pending->callerWaits();
    pending->waiters.push_back(waiter);
    if (becomesCallers) {
        requeue(*pending, nextCallerPriority());
        awaitWorker(*pending);
    }
    // Only the decode holds the waiter: once it has been answered, withdrawing finds nothing.
    return [this, decode = std::weak_ptr(pending), waiter = std::weak_ptr(waiter)] {
        withdraw(decode.lock(), waiter.lock());
    };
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
    if (const auto under = m_decoding.constFind(decodeKey); under != m_decoding.constEnd())
        return join(*under, requester, false, std::move(done));
    auto pending = std::make_shared<PendingDecode>();
    pending->key = decodeKey;
    pending->cache = &cache;
    pending->id = id;
    pending->task = decodeJob<Decoded>(this, pending->state, std::move(work),
                                       [this, pending](Decoded decoded) { finishDecode(pending, std::move(decoded)); });
    m_decoding.insert(decodeKey, pending);
    // The pipeline waits for every job of its workers before it destroys this object, and queued ones
    // are dropped first, so `this` outlives every decode that runs.
    pending->priority = requester.run ? prefetchPriority : nextCallerPriority();
    const Withdrawal withdrawal = join(pending, requester, false, std::move(done));
    const bool started = m_workers->start(pending->task, pending->priority);
    if (!started && !requester.run)
        awaitWorker(*pending);
    return withdrawal;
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
    pending.priority = priority;
    if (pending.state->load() == queued && m_workers->tryTake(pending.task))
        m_workers->start(pending.task, priority);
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

void DecodePipelineStrand::finishDecode(const std::shared_ptr<PendingDecode>& pending, Decoded decoded)
{
    if (m_decoding.value(pending->key) == pending)
        m_decoding.remove(pending->key);
    pending->task.reset();
    const std::optional<QImage>& image = decoded.image;
    // A failure is not remembered, so the next request decodes again.
    if (image)
        pending->cache->insert(pending->id, *image);
    // A thumbnail cached meanwhile, by a decode of its own, stays: both mean the same.
    if (decoded.thumbnail && !m_thumbCache.contains(pending->id))
        m_thumbCache.insert(pending->id, *decoded.thumbnail);
    const std::vector<std::shared_ptr<Waiter>> waiters = std::move(pending->waiters);
    pending->waiters.clear();
    for (const std::shared_ptr<Waiter>& waiter : waiters) {
        if (!waiter->wantsThumbnail) {
            waiter->done(image);
            continue;
        }
        std::optional<QImage> thumbnail = m_thumbCache.value(pending->id);
        // Only when one was cached as the decode was queued, and has been evicted since.
        if (!thumbnail && image)
            thumbnail = DerivedThumbnail::from(*image, DecodePipeline::thumbnailMaxPixel);
        waiter->done(std::move(thumbnail));
    }
}

void DecodePipelineStrand::drop(const std::shared_ptr<PendingDecode>& pending)
{
    int expected = queued;
    // One running goes on; makeRoomForCallers may set it aside.
    if (!pending->state->compare_exchange_strong(expected, dropped))
        return;
    m_workers->tryTake(pending->task);
    finishDecode(pending, {});
}

// Notes that a caller waits for this queued decode, and makes sure the wait is looked at. Only the
// pictures a screen shows large make room: a filmstrip asks for a thumbnail at every cell that scrolls
// into view, and would otherwise use up the decodes that may be set aside while a key is held.
void DecodePipelineStrand::awaitWorker(PendingDecode& pending)
{
    if (pending.state->load() != queued || pending.cache == &m_thumbCache)
        return;
    pending.callerWaitingSince = std::chrono::steady_clock::now();
    if (!m_roomTimer->isActive())
        m_roomTimer->start(restBeforeMakingRoom);
}

// Each caller's decode that has waited long enough for a worker takes one: from a decode nobody wants
// any more if one runs, else from the running decode asked for longest ago (a prefetch's, or an older
// caller's), whose callers still get its image, only later.
void DecodePipelineStrand::makeRoomForCallers()
{
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::duration> nextLook;
    const QList<std::shared_ptr<PendingDecode>> pending = m_decoding.values();
    for (const std::shared_ptr<PendingDecode>& decode : pending) {
        if (decode->state->load() != queued || !decode->callerWaits() || !decode->callerWaitingSince)
            continue;
        const auto waited = now - *decode->callerWaitingSince;
        if (waited < restBeforeMakingRoom) {
            nextLook = std::min(nextLook.value_or(restBeforeMakingRoom), restBeforeMakingRoom - waited);
            continue;
        }
        decode->callerWaitingSince.reset();
        // Unwanted before wanted, then the lowest priority.
        const auto rank = [](const PendingDecode& other) { return std::pair(other.anyoneWaits(), other.priority); };
        std::shared_ptr<PendingDecode> victim;
        for (const std::shared_ptr<PendingDecode>& other : std::as_const(m_decoding)) {
            if (other->state->load() != running || (other->anyoneWaits() && other->priority >= decode->priority))
                continue;
            if (!victim || rank(*other) < rank(*victim))
                victim = other;
        }
        if (victim)
            setAside(victim);
    }
    if (nextLook)
        m_roomTimer->start(std::chrono::duration_cast<std::chrono::milliseconds>(*nextLook) + std::chrono::milliseconds(1));
}

// A decode set aside finishes, answers whoever still waits and is cached, but on cores nobody else
// wants: it gives up its worker and its prefetch slot. A new request for the same image decodes afresh
// rather than wait behind it.
void DecodePipelineStrand::setAside(const std::shared_ptr<PendingDecode>& pending)
{
    if (!pending->task || !m_workers->setAside(pending->task))
        return;
    if (m_decoding.value(pending->key) == pending)
        m_decoding.remove(pending->key);
    for (const std::shared_ptr<Waiter>& waiter : pending->waiters) {
        if (waiter->prefetchSlot && *waiter->prefetchSlot) {
            *waiter->prefetchSlot = false;
            --m_prefetchBusy;
        }
    }
    if (m_prefetchTask && !m_shuttingDown)
        post([this, run = m_prefetchTask] { pumpPrefetch(run); });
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
        auto slot = std::make_shared<bool>(true);
        // Settled in a step of its own: a cache hit answers at once, inside this loop.
        // A run is never withdrawn, only cancelled.
        screenImage(item, run->maxPixel, Requester{run, slot}, [this, run, slot](std::optional<QImage>) {
            post([this, run, slot] {
                --run->busy;
                if (*slot) {
                    *slot = false;
                    --m_prefetchBusy;
                }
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
