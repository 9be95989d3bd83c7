#include "decode/DecodePipelineStrand.h"

#include "decode/DecodePipeline.h"
#include "decode/DerivedThumbnail.h"
#include "decode/PictureBufferPool.h"
#include "decode/PictureHeader.h"
#include "decode/ScreenFit.h"
#include "decode/ScreenImageMark.h"
#include "log/CoreLog.h"

#include "threading/PriorityWorkers.h"
#include "threading/ThreadHandoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// Pool priorities: a caller waits for its image, a prefetch only hopes to be in time, and a thumbnail of a
// filmstrip cell away from the shown shot comes last: the prefetch cuts most of those from the screen
// images it decodes anyway. Among callers the newest goes first: it is the shot now on screen, the older
// ones were passed over by the cursor.
constexpr int prefetchPriority = 0;
constexpr int awayPriority = -1;

// How long pixel buffers of decoded pictures are kept for reuse once let go: stepping at any pace reuses
// them within a second, and the extra ones a burst of prefetching left go before the screen-image cache
// has filled, which is when the process is largest.
constexpr std::chrono::seconds keepPictureBuffersFor(2);

// How much a new measurement moves the running averages of decode time and step time.
constexpr double averageWeight = 0.25;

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
    int priority = prefetchPriority;

    // A cancelled run still waits, but no longer wants the image.
    bool wants() const;
};

struct DecodePipelineStrand::PendingDecode {
    QString key;
    FifoImageCache* cache = nullptr;
    QString id;
    // For a photo's screen decode: the thumbnail decoded on its own, for the thumbnail requests waiting
    // on a screen decode that fails.
    Work thumbnailWork;
    SharedState state = std::make_shared<std::atomic<int>>(queued);
    // Held until the decode has ended, so the workers can always tell it from any other.
    PriorityWorkers::Job task;
    // A withdrawn caller leaves; a cancelled run stays until the decode ends.
    std::vector<std::shared_ptr<Waiter>> waiters;
    // Its place among the workers' jobs: the highest of those who want it.
    int priority = prefetchPriority;
    // Since when a caller has waited for it while it was queued, if one has.
    std::optional<std::chrono::steady_clock::time_point> callerWaitingSince;
    // For a screen decode bounded for a screen size: that size.
    std::optional<QSize> screen;

    // A caller ahead of the prefetch: the shown shot, a screen or full image.
    bool callerWaits() const
    {
        return std::any_of(waiters.begin(), waiters.end(),
                           [](const auto& waiter) { return !waiter->run && waiter->priority > prefetchPriority; });
    }
    bool anyoneWaits() const
    {
        return std::any_of(waiters.begin(), waiters.end(), [](const auto& waiter) { return waiter->wants(); });
    }
    int wantedPriority() const
    {
        int highest = std::numeric_limits<int>::min();
        for (const auto& waiter : waiters) {
            if (waiter->wants())
                highest = std::max(highest, waiter->priority);
        }
        return highest;
    }
};

struct DecodePipelineStrand::PrefetchRun {
    QStringList ids;
    int busy = 0;  // items of this run being decoded or waited for
    bool allQueued = false;
    bool cancelled = false;
    bool ended = false;
    std::function<void()> released;
};

bool DecodePipelineStrand::Waiter::wants() const
{
    return !run || !run->cancelled;
}

DecodePipelineStrand::DecodePipelineStrand(DecodeFunctions codecs, PriorityWorkers* workers, int workerCount,
                                           int prefetchWidth)
    : m_codecs(std::move(codecs))
    , m_workers(workers)
    , m_workerCount(std::max(2, workerCount))
    , m_prefetchWidth(std::clamp(prefetchWidth, 1, m_workerCount - 1))
    , m_screenCache(DecodePipeline::screenCap)
    , m_thumbCache(DecodePipeline::thumbCap)
    , m_fullCache(DecodePipeline::fullCap)
    , m_roomTimer(new QTimer(this))
    , m_trimTimer(new QTimer(this))
{
    m_roomTimer->setSingleShot(true);
    connect(m_roomTimer, &QTimer::timeout, this, &DecodePipelineStrand::makeRoomForCallers);
    m_trimTimer->setSingleShot(true);
    connect(m_trimTimer, &QTimer::timeout, this, &DecodePipelineStrand::trimPictureBuffers);
    // Everything below the callers leaves one worker to them, so the shown shot never waits behind the
    // prefetch or the filmstrip; the prefetch itself takes its width of that.
    m_workers->limit(std::numeric_limits<int>::min(), prefetchPriority, m_workerCount - 1);
    m_workers->limit(prefetchPriority, prefetchPriority, m_prefetchWidth);
}

DecodePipelineStrand::~DecodePipelineStrand() = default;

std::optional<QImage> DecodePipelineStrand::cachedScreenImage(const MediaItem& item) const
{
    std::optional<QImage> cached = m_screenCache.value(item.id());
    return cached;
}

std::optional<QImage> DecodePipelineStrand::cachedScreenImage(const MediaItem& item, QSize screen) const
{
    std::optional<QImage> cached = m_screenCache.value(item.id());
    return cached && ScreenFit::answersScreen(*cached, screen) ? cached : std::nullopt;
}

// The shot a screen shows large is the one the cursor is on.
DecodePipelineStrand::Withdrawal DecodePipelineStrand::screenImage(const MediaItem& item, int maxPixel,
                                                                  Completion done)
{
    m_shownId = item.id();
    return screenImage(item, maxPixel, Requester{{}, nextCallerPriority()}, std::move(done));
}

DecodePipelineStrand::Withdrawal DecodePipelineStrand::screenImage(const MediaItem& item, QSize screen,
                                                                  Completion done)
{
    m_shownId = item.id();
    return screenImage(item, screen, Requester{{}, nextCallerPriority()}, std::move(done));
}

DecodePipelineStrand::Withdrawal DecodePipelineStrand::racingScreenImage(const MediaItem& item, QSize screen,
                                                                        Completion done)
{
    if (item.kind() == MediaKind::photo && !cachedScreenImage(item, screen) && !screenDecodeOf(item.id(), screen)
        && DecodePipeline::firstReachable(m_screenDecodeSeconds, m_stepSeconds) > 0) {
        m_shownId = item.id();
        done(std::nullopt);
        return {};
    }
    return screenImage(item, screen, std::move(done));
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
                           const auto start = std::chrono::steady_clock::now();
                           Decoded decoded{decode(url, maxPixel), std::nullopt, {}};
                           decoded.took = std::chrono::steady_clock::now() - start;
                           if (decoded.image && deriveThumbnail)
                               decoded.thumbnail = DerivedThumbnail::from(*decoded.image, DecodePipeline::thumbnailMaxPixel);
                           return decoded;
                       },
                       requester, std::move(done), thumbnailWork(item));
}

// The bound comes from the file's header, read on the worker: the strand never waits for a file.
DecodePipelineStrand::Withdrawal DecodePipelineStrand::screenImage(const MediaItem& item, QSize screen,
                                                                  const Requester& requester, Completion done)
{
    if (item.kind() == MediaKind::video)
        return thumbnail(item, std::move(done));
    const bool deriveThumbnail = !m_thumbCache.contains(item.id());
    const QString key = QStringLiteral("screen %1x%2 ").arg(screen.width()).arg(screen.height()) + item.id();
    Work work = [decode = m_codecs.decode, url = item.displayURL(), screen, deriveThumbnail] {
        const auto start = std::chrono::steady_clock::now();
        const int bound = ScreenFit::longSide(PictureHeader::uprightSize(url).value_or(QSize()), screen);
        Decoded decoded{decode(url, bound), std::nullopt, {}};
        decoded.took = std::chrono::steady_clock::now() - start;
        if (decoded.image) {
            if (deriveThumbnail)
                decoded.thumbnail = DerivedThumbnail::from(*decoded.image, DecodePipeline::thumbnailMaxPixel);
            // Marked once the thumbnail is cut: the bound is the screen image's, not the thumbnail's.
            ScreenImageMark::setBound(*decoded.image, bound);
            qCDebug(decodeLog, "screen image %dx%d (bound %d) of %s", decoded.image->width(), decoded.image->height(),
                    bound, qUtf8Printable(url));
        }
        return decoded;
    };
    // A decode under way for a larger screen gives a picture that serves this one too: the first shot
    // decoded for the whole screen before the cull screen's area was known, say.
    if (!cachedScreenImage(item, screen) && !m_decoding.contains(key)) {
        if (const std::shared_ptr<PendingDecode> larger = screenDecodeOf(item.id(), screen))
            return join(larger, requester, false, std::move(done));
    }
    Withdrawal withdrawal = getOrDecode(m_screenCache, item.id(), key, std::move(work), requester, std::move(done),
                                        thumbnailWork(item),
                                        [screen](const QImage& cached) { return ScreenFit::answersScreen(cached, screen); });
    if (const auto pending = m_decoding.constFind(key); pending != m_decoding.constEnd())
        (*pending)->screen = screen;
    return withdrawal;
}

DecodePipelineStrand::Withdrawal DecodePipelineStrand::thumbnail(const MediaItem& item, Completion done)
{
    const QString key = QStringLiteral("thumbnail ") + item.id();
    // Until a shot is shown, every thumbnail asked for is what the screen shows.
    const Requester requester{{}, m_shownId.isEmpty() || item.id() == m_shownId ? nextCallerPriority() : awayPriority};
    if (item.kind() == MediaKind::video) {
        if (!item.videoURL()) {
            done(std::nullopt);
            return {};
        }
        return getOrDecode(m_thumbCache, item.id(), key,
                           [poster = m_codecs.videoPosterFrame, url = *item.videoURL()] {
                               return Decoded{poster(url), std::nullopt, {}};
                           },
                           requester, std::move(done));
    }
    if (!m_thumbCache.contains(item.id())) {
        if (const std::shared_ptr<PendingDecode> screen = screenDecodeOf(item.id()))
            return join(screen, requester, true, std::move(done));
    }
    return getOrDecode(m_thumbCache, item.id(), key, thumbnailWork(item), requester, std::move(done));
}

DecodePipelineStrand::Withdrawal DecodePipelineStrand::fullImage(const MediaItem& item, Completion done)
{
    if (item.kind() == MediaKind::video) {
        done(std::nullopt);
        return {};
    }
    return getOrDecode(m_fullCache, item.id(), QStringLiteral("full ") + item.id(),
                       [decode = m_codecs.decode, url = item.displayURL()] {
                           return Decoded{decode(url, std::nullopt), std::nullopt, {}};
                       },
                       Requester{{}, nextCallerPriority()}, std::move(done));
}

// A photo's thumbnail decoded from its file at the thumbnail's bound.
DecodePipelineStrand::Work DecodePipelineStrand::thumbnailWork(const MediaItem& item) const
{
    return [decode = m_codecs.decode, url = item.displayURL()] {
        Decoded decoded{decode(url, DecodePipeline::thumbnailMaxPixel), std::nullopt, {}};
        if (decoded.image)
            qCDebug(decodeLog, "thumbnail %dx%d of %s", decoded.image->width(), decoded.image->height(), qUtf8Printable(url));
        return decoded;
    };
}

// A screen decode of the shot on the workers, queued or running, that holds the thumbnail's own decode
// for when it fails: at any bound, or, given a screen size to cover, bounded for a screen as large.
std::shared_ptr<DecodePipelineStrand::PendingDecode> DecodePipelineStrand::screenDecodeOf(const QString& id,
                                                                                        QSize covering) const
{
    for (const std::shared_ptr<PendingDecode>& pending : m_decoding) {
        if (pending->cache == &m_screenCache && pending->id == id && pending->thumbnailWork
            && pending->state->load() != dropped
            && (covering.isEmpty()
                || (pending->screen && pending->screen->width() >= covering.width()
                    && pending->screen->height() >= covering.height())))
            return pending;
    }
    return {};
}

// Adds a request to a decode under way. One asked for at a higher priority than the decode has moves it
// up the queue: a caller joining a prefetch decode makes it the caller's.
DecodePipelineStrand::Withdrawal DecodePipelineStrand::join(const std::shared_ptr<PendingDecode>& pending,
                                                           const Requester& requester, bool wantsThumbnail,
                                                           Completion done)
{
    auto waiter = std::make_shared<Waiter>(Waiter{std::move(done), wantsThumbnail, requester.run, requester.priority});
    // A new decode is queued by its maker, after this.
    const bool movesUp = !pending->waiters.empty() && requester.priority > pending->priority;
    pending->waiters.push_back(waiter);
    if (movesUp) {
        requeue(*pending, requester.priority);
        if (requester.priority > prefetchPriority && !pending->callerWaitingSince)
            awaitWorker(*pending);
    }
    // Only the decode holds the waiter: once it has been answered, withdrawing finds nothing.
    return [this, decode = std::weak_ptr(pending), waiter = std::weak_ptr(waiter)] {
        withdraw(decode.lock(), waiter.lock());
    };
}

DecodePipelineStrand::Withdrawal DecodePipelineStrand::getOrDecode(FifoImageCache& cache, const QString& id,
                                                                  const QString& decodeKey, Work work,
                                                                  const Requester& requester, Completion done,
                                                                  Work thumbnailWork, const Answers& answers)
{
    if (std::optional<QImage> hit = cache.value(id); hit && (!answers || answers(*hit))) {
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
    pending->thumbnailWork = std::move(thumbnailWork);
    pending->task = decodeJob<Decoded>(this, pending->state, std::move(work),
                                       [this, pending](Decoded decoded) { finishDecode(pending, std::move(decoded)); });
    m_decoding.insert(decodeKey, pending);
    // The pipeline waits for every job of its workers before it destroys this object, and queued ones
    // are dropped first, so `this` outlives every decode that runs.
    pending->priority = requester.priority;
    const Withdrawal withdrawal = join(pending, requester, false, std::move(done));
    const bool started = m_workers->start(pending->task, pending->priority);
    if (!started && requester.priority > prefetchPriority)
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
    // Left to those who asked later at a lower priority, it waits behind the others again.
    if (m_decoding.value(pending->key) == pending && pending->anyoneWaits() && pending->wantedPriority() < pending->priority)
        requeue(*pending, pending->wantedPriority());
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
    if (!m_trimTimer->isActive())
        m_trimTimer->start(keepPictureBuffersFor);
    if (image && pending->cache == &m_screenCache) {
        const double seconds = std::chrono::duration<double>(decoded.took).count();
        m_screenDecodeSeconds = m_screenDecodeSeconds > 0 ? m_screenDecodeSeconds + averageWeight * (seconds - m_screenDecodeSeconds)
                                                          : seconds;
        m_screenDecodeMilliseconds.store(int(m_screenDecodeSeconds * 1000 + 0.5), std::memory_order_relaxed);
    }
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
        // A screen decode can fail where the thumbnail's succeeds (a RAW file whose sensor data cannot
        // be developed still has its preview): the thumbnail is then decoded on its own.
        if (!image && pending->thumbnailWork && !m_shuttingDown) {
            (void)getOrDecode(m_thumbCache, pending->id, QStringLiteral("thumbnail ") + pending->id, pending->thumbnailWork,
                              Requester{{}, waiter->priority}, std::move(waiter->done));
            continue;
        }
        std::optional<QImage> thumbnail = m_thumbCache.value(pending->id);
        // Only when one was cached as the decode was queued, and has been evicted since.
        if (!thumbnail && image)
            thumbnail = DerivedThumbnail::from(*image, DecodePipeline::thumbnailMaxPixel);
        waiter->done(std::move(thumbnail));
    }
}

// Pixel buffers the decoders have not asked for again within a while go back to the system: a card
// looked at and left alone holds no memory for pictures it no longer shows.
void DecodePipelineStrand::trimPictureBuffers()
{
    PictureBufferPool& pool = PictureBufferPool::shared();
    pool.trim(PictureBufferPool::Clock::now() - keepPictureBuffersFor);
    if (pool.keptBuffers() > 0)
        m_trimTimer->start(keepPictureBuffersFor);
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
// wants: it gives up its worker, and its place in the prefetch's width. A new request for the same image decodes afresh
// rather than wait behind it.
void DecodePipelineStrand::setAside(const std::shared_ptr<PendingDecode>& pending)
{
    if (!pending->task || !m_workers->setAside(pending->task))
        return;
    if (m_decoding.value(pending->key) == pending)
        m_decoding.remove(pending->key);
}

void DecodePipelineStrand::prefetch(const std::vector<MediaItem>& nearby, int firstIndex, int around,
                                    const PrefetchSize& size, bool moving, std::function<void()> released)
{
    const auto now = std::chrono::steady_clock::now();
    if (m_lastAround && around != *m_lastAround)
        m_forward = around > *m_lastAround;
    // The pace of a moving cursor, from one step to the next; a resting one has none. The first step of
    // a move comes after a rest (a held key's repeat delay), so the second replaces its figure.
    if (moving && m_lastPrefetchAt) {
        const double seconds = std::chrono::duration<double>(now - *m_lastPrefetchAt).count();
        m_stepSeconds = ++m_movingSteps > 2 ? m_stepSeconds + averageWeight * (seconds - m_stepSeconds) : seconds;
    } else if (!moving) {
        m_stepSeconds = 0;
        m_movingSteps = 0;
    }
    m_lastAround = around;
    m_lastPrefetchAt = now;
    const qint64 shown = qint64(around) - firstIndex;
    if (shown >= 0 && shown < qint64(nearby.size()))
        m_shownId = nearby[std::size_t(shown)].id();

    // The old run is not waited for: what it has queued is dropped, what runs finishes and is waited for
    // by this run if the shot is still ahead, and it releases its own ids once nothing of it is left.
    // Dropped before the width changes, so that a wider run lets none of the old one's start.
    if (m_prefetchTask)
        cancel(m_prefetchTask);
    // Moving, the prefetch may fill every worker but the one kept for the shown shot, as far as the
    // cursor's pace needs them.
    const int width = moving ? DecodePipeline::movingWidth(m_screenDecodeSeconds, m_stepSeconds, m_prefetchWidth,
                                                           m_workerCount - 1)
                             : m_prefetchWidth;
    m_workers->limit(prefetchPriority, prefetchPriority, width);

    auto run = std::make_shared<PrefetchRun>();
    run->released = std::move(released);
    std::vector<MediaItem> items;
    const int direction = m_forward ? 1 : -1;
    // At rest, one beyond the thumbnails on screen: a moving run's depth follows the cursor's pace.
    const int ahead = moving ? aheadFor(width)
                             : std::max(aheadFor(width), std::min(size.thumbnailsAhead + 1, DecodePipeline::prefetchMaxAhead));
    // Moving, the shots behind are left for when the cursor rests, and a shot the cursor will have left
    // before a decode started now could land is not started (one under way is still waited for).
    const int behind = moving ? 0 : DecodePipeline::prefetchBehind;
    const int firstReachable = moving ? DecodePipeline::firstReachable(m_screenDecodeSeconds, m_stepSeconds) : 0;
    for (const int offset : visitingOffsets(ahead, behind)) {
        const qint64 index = qint64(around) + qint64(offset) * direction - firstIndex;
        if (index < 0 || index >= qint64(nearby.size()))
            continue;
        const MediaItem& item = nearby[std::size_t(index)];
        if (item.kind() != MediaKind::photo || serves(size, item) || run->ids.contains(item.id()))
            continue;
        if (offset >= 0 && offset < firstReachable && !screenDecodeOf(item.id()))
            continue;
        items.push_back(item);
        run->ids.append(item.id());
    }
    for (const QString& id : std::as_const(run->ids))
        ++m_claims[id];
    m_prefetchTask = run;
    // All queued at once, in visiting order: the workers take them as the prefetch's width allows, ahead
    // of the filmstrip's thumbnails, and a worker that ends one takes the next without a round trip here.
    for (const MediaItem& item : items) {
        ++run->busy;
        // A run is never withdrawn, only cancelled.
        (void)prefetchItem(size, item, Requester{run, prefetchPriority}, [this, run](std::optional<QImage>) {
            --run->busy;
            endIfDone(run);
        });
    }
    run->allQueued = true;
    endIfDone(run);
}

// Whether the cache already holds a picture that serves a run of this size for the item.
bool DecodePipelineStrand::serves(const PrefetchSize& size, const MediaItem& item) const
{
    const std::optional<QImage> cached = m_screenCache.value(item.id());
    if (!cached)
        return false;
    return !size.screen || ScreenFit::answersScreen(*cached, *size.screen);
}

DecodePipelineStrand::Withdrawal DecodePipelineStrand::prefetchItem(const PrefetchSize& size, const MediaItem& item,
                                                                   const Requester& requester, Completion done)
{
    if (size.screen)
        return screenImage(item, *size.screen, requester, std::move(done));
    return screenImage(item, size.maxPixel, requester, std::move(done));
}

// Offsets from the shot in visiting order, positive along the direction of travel: the shot, then
// forward before backward at each distance.
QList<int> DecodePipelineStrand::visitingOffsets(int ahead, int behind)
{
    QList<int> offsets;
    for (const int index : DecodePipeline::windowIndices(behind, behind + ahead + 1, ahead, behind))
        offsets.append(index - behind);
    return offsets;
}

int DecodePipelineStrand::aheadFor(int width) const
{
    return DecodePipeline::prefetchDepth(m_screenDecodeSeconds, m_stepSeconds, width);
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

// Ends the run once all of it has been queued and nothing of it is outstanding; its ids are released
// in a step of its own, after the run has ended.
void DecodePipelineStrand::endIfDone(const std::shared_ptr<PrefetchRun>& run)
{
    if (run->ended || !run->allQueued || run->busy > 0)
        return;
    run->ended = true;
    post([this, run] {
        endPrefetch(run->ids);
        std::function<void()> released = std::move(run->released);
        if (released)
            released();
    });
}

void DecodePipelineStrand::endPrefetch(const QStringList& ids)
{
    for (const QString& id : ids) {
        const auto claim = m_claims.find(id);
        if (claim != m_claims.end() && --*claim <= 0)
            m_claims.erase(claim);
    }
}

QSet<QString> DecodePipelineStrand::inFlight() const
{
    QSet<QString> ids;
    for (auto claim = m_claims.constBegin(); claim != m_claims.constEnd(); ++claim)
        ids.insert(claim.key());
    return ids;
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
    // Posting threads share the strand's event list under a lock inside Qt; tell the sanitizer so. The
    // token is not a member: the last task posted deletes the strand, maybe before postEvent returns.
    static const char postLock = 0;
    takeOver(&postLock);
    QCoreApplication::postEvent(this, task);
    handOff(&postLock);
}

bool DecodePipelineStrand::event(QEvent* event)
{
    if (event->type() != StrandTask::kind())
        return QObject::event(event);
    static_cast<StrandTask*>(event)->run();
    return true;
}
