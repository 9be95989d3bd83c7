#include "decode/DecodePipelineStrand.h"

#include "decode/DecodePipeline.h"

#include "threading/ThreadHandoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRunnable>
#include <QThreadPool>

namespace {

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

// One decode on the pool; its result goes back to the strand.
class DecodeTask : public QRunnable {
public:
    DecodeTask(DecodePipelineStrand* strand, std::function<std::optional<QImage>()> work,
               DecodePipelineStrand::Completion done)
        : m_strand(strand), m_work(std::move(work)), m_done(std::move(done))
    {
    }
    void run() override
    {
        takeOver(this);
        std::optional<QImage> image = m_work();
        m_strand->post([done = std::move(m_done), image = std::move(image)]() mutable { done(std::move(image)); });
    }

private:
    DecodePipelineStrand* m_strand;
    std::function<std::optional<QImage>()> m_work;
    DecodePipelineStrand::Completion m_done;
};

}

struct DecodePipelineStrand::PrefetchRun {
    std::vector<MediaItem> items;
    QStringList ids;
    int maxPixel = 0;
    std::size_t next = 0;
    bool cancelled = false;
    std::function<void()> released;
};

DecodePipelineStrand::DecodePipelineStrand(DecodeFunctions codecs, QThreadPool* decodePool)
    : m_codecs(std::move(codecs))
    , m_decodePool(decodePool)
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

void DecodePipelineStrand::screenImage(const MediaItem& item, int maxPixel, Completion done)
{
    // A clip has no screen image of its own: its poster frame, kept with the thumbnails, stands in.
    if (item.kind() == MediaKind::video) {
        thumbnail(item, std::move(done));
        return;
    }
    const QString url = item.displayURL();
    getOrDecode(m_screenCache, item.id(),
                [this, url, maxPixel](Completion decoded) { decodeOffActor(url, maxPixel, std::move(decoded)); },
                std::move(done));
}

void DecodePipelineStrand::thumbnail(const MediaItem& item, Completion done)
{
    if (item.kind() == MediaKind::video) {
        if (!item.videoURL()) {
            done(std::nullopt);
            return;
        }
        const QString url = *item.videoURL();
        getOrDecode(m_thumbCache, item.id(),
                    [this, url](Completion decoded) { videoPosterFrame(url, std::move(decoded)); }, std::move(done));
        return;
    }
    const QString url = item.displayURL();
    getOrDecode(m_thumbCache, item.id(),
                [this, url](Completion decoded) {
                    decodeOffActor(url, DecodePipeline::thumbnailMaxPixel, std::move(decoded));
                },
                std::move(done));
}

void DecodePipelineStrand::fullImage(const MediaItem& item, Completion done)
{
    if (item.kind() == MediaKind::video) {
        done(std::nullopt);
        return;
    }
    const QString url = item.displayURL();
    getOrDecode(m_fullCache, item.id(),
                [this, url](Completion decoded) { decodeOffActor(url, std::nullopt, std::move(decoded)); },
                std::move(done));
}

void DecodePipelineStrand::getOrDecode(FifoImageCache& cache, const QString& id,
                                       std::function<void(Completion)> decode, Completion done)
{
    if (std::optional<QImage> hit = cache.value(id)) {
        done(std::move(hit));
        return;
    }
    // A failure is not remembered, so the next request decodes again.
    decode([&cache, id, done = std::move(done)](std::optional<QImage> image) {
        if (image)
            cache.insert(id, *image);
        done(std::move(image));
    });
}

void DecodePipelineStrand::decodeOffActor(const QString& url, std::optional<int> maxPixel, Completion done)
{
    offStrand([decode = m_codecs.decode, url, maxPixel] { return decode(url, maxPixel); }, std::move(done));
}

void DecodePipelineStrand::videoPosterFrame(const QString& url, Completion done)
{
    offStrand([poster = m_codecs.videoPosterFrame, url] { return poster(url); }, std::move(done));
}

void DecodePipelineStrand::offStrand(std::function<std::optional<QImage>()> work, Completion done)
{
    if (m_shuttingDown) {
        done(std::nullopt);
        return;
    }
    // The pipeline waits for its pool before it destroys this object, so `this` outlives the task.
    auto* task = new DecodeTask(this, std::move(work), std::move(done));
    handOff(task);
    m_decodePool->start(task);
}

void DecodePipelineStrand::prefetch(const std::vector<MediaItem>& window, int maxPixel,
                                    std::function<void()> released)
{
    // The old run is not waited for: it stops before its next item and releases its own ids.
    if (m_prefetchTask)
        m_prefetchTask->cancelled = true;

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
    post([this, run] { prefetchStep(run); });
}

void DecodePipelineStrand::prefetchStep(const std::shared_ptr<PrefetchRun>& run)
{
    if (run->cancelled || m_shuttingDown || run->next == run->items.size()) {
        // Released in a step of its own, after the loop has ended.
        post([this, run] {
            endPrefetch(run->ids);
            std::function<void()> released = std::move(run->released);
            if (released)
                released();
        });
        return;
    }
    const MediaItem item = run->items[run->next++];
    screenImage(item, run->maxPixel, [this, run](std::optional<QImage>) { post([this, run] { prefetchStep(run); }); });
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
