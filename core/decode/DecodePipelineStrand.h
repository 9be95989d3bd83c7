#pragma once

#include "decode/DecodeFunctions.h"
#include "decode/FifoImageCache.h"
#include "media/MediaItem.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

// The state of a DecodePipeline and the operations on it. The object lives on the pipeline's strand
// thread and every member function runs there; decodes go to the pool and their results come back to
// the strand as queued calls, so the strand never waits for a codec.
class DecodePipelineStrand : public QObject {
public:
    // Called on the strand with the outcome of a request.
    using Completion = std::function<void(std::optional<QImage>)>;

    DecodePipelineStrand(DecodeFunctions codecs, QThreadPool* decodePool);
    ~DecodePipelineStrand() override;

    std::optional<QImage> cachedScreenImage(const MediaItem& item) const;
    void screenImage(const MediaItem& item, int maxPixel, Completion done);
    void thumbnail(const MediaItem& item, Completion done);
    void fullImage(const MediaItem& item, Completion done);
    // Starts a run over `window` (the prefetch window, in visiting order); `released` is called once the
    // run has stopped and its ids have left inFlight.
    void prefetch(const std::vector<MediaItem>& window, int maxPixel, std::function<void()> released);

    // From now on nothing new goes to the pool: misses answer none and prefetch runs stop.
    void shutDown();

    // Queues work to run on the strand. The one member that may be called from any thread.
    void post(std::function<void()> work);

    const QStringList& screenOrder() const { return m_screenCache.order(); }
    const QStringList& thumbOrder() const { return m_thumbCache.order(); }
    const QStringList& fullOrder() const { return m_fullCache.order(); }
    const QSet<QString>& inFlight() const { return m_inFlight; }

private:
    struct PrefetchRun;

    void getOrDecode(FifoImageCache& cache, const QString& id,
                     std::function<void(Completion)> decode, Completion done);
    void decodeOffActor(const QString& url, std::optional<int> maxPixel, Completion done);
    void videoPosterFrame(const QString& url, Completion done);
    void offStrand(std::function<std::optional<QImage>()> work, Completion done);
    void prefetchStep(const std::shared_ptr<PrefetchRun>& run);
    void endPrefetch(const QStringList& ids);
    bool event(QEvent* event) override;

    const DecodeFunctions m_codecs;
    QThreadPool* const m_decodePool;
    FifoImageCache m_screenCache;
    FifoImageCache m_thumbCache;
    FifoImageCache m_fullCache;
    QSet<QString> m_inFlight;
    std::shared_ptr<PrefetchRun> m_prefetchTask;
    bool m_shuttingDown = false;
    // Only an address for ThreadHandoff: it stands for Qt's lock on the strand's event list.
    const char m_postLock = 0;
};
