#pragma once

#include "decode/DecodeFunctions.h"
#include "decode/FifoImageCache.h"
#include "decode/PrefetchSize.h"
#include "media/MediaItem.h"

#include <QHash>
#include <QList>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PriorityWorkers;
class QTimer;

// The state of a DecodePipeline and the operations on it. The object lives on the pipeline's strand
// thread and every member function runs there; decodes go to the pool and their results come back to
// the strand as queued calls, so the strand never waits for a codec.
//
// Each decode under way is known by its cache and bound: a second request for the same one waits for
// it instead of decoding again. A screen decode also cuts the shot's thumbnail from its image, and a
// thumbnail request for a shot whose screen image is being decoded waits for that one.
//
// Requests from callers run on the pool ahead of prefetch decodes, the newest first; thumbnails of
// shots other than the shown one come after the prefetch. Below the callers, one worker is always left
// free for them. A prefetch run queues its whole window at once, in visiting order, and takes at most its
// width of the workers. A decode still queued is dropped once nobody waits for it any more: its callers have
// withdrawn and its prefetch runs are cancelled. One already running always finishes and is cached.
// A caller's decode that has waited a moment for a worker takes one from a running decode nobody wants,
// else from one asked for earlier: that one is set aside, gives its worker up and runs on only the cores
// the others leave idle.
class DecodePipelineStrand : public QObject {
public:
    // Called on the strand with the outcome of a request.
    using Completion = std::function<void(std::optional<QImage>)>;
    // Called on the strand, withdraws the request it was returned for: its completion is never called.
    // Empty when the request was answered at once; does nothing once the request has been answered.
    using Withdrawal = std::function<void()>;

    // The workers run workerCount decodes at once; at most prefetchWidth of them are prefetch decodes,
    // over all runs, while the cursor rests, and all but one while it moves.
    DecodePipelineStrand(DecodeFunctions codecs, PriorityWorkers* workers, int workerCount, int prefetchWidth);
    ~DecodePipelineStrand() override;

    std::optional<QImage> cachedScreenImage(const MediaItem& item) const;
    std::optional<QImage> cachedScreenImage(const MediaItem& item, QSize screen) const;
    std::optional<QImage> cachedThumbnail(const MediaItem& item) const { return m_thumbCache.value(item.id()); }
    [[nodiscard]] Withdrawal screenImage(const MediaItem& item, int maxPixel, Completion done);
    [[nodiscard]] Withdrawal screenImage(const MediaItem& item, QSize screen, Completion done);
    [[nodiscard]] Withdrawal racingScreenImage(const MediaItem& item, QSize screen, Completion done);
    [[nodiscard]] Withdrawal thumbnail(const MediaItem& item, Completion done);
    [[nodiscard]] Withdrawal fullImage(const MediaItem& item, Completion done);
    // Starts a run around the shot at index `around` of the card's list, of which `nearby` holds the
    // items from firstIndex on (as far as the run may reach either way), each decoded as `size` says.
    // `moving` says the cursor moves faster than a resting look: the run then reaches further and may
    // use every worker but one. `released` is called once the run has stopped and its ids have left
    // inFlight.
    void prefetch(const std::vector<MediaItem>& nearby, int firstIndex, int around, const PrefetchSize& size,
                  bool moving,
                  std::function<void()> released);

    // From now on nothing new goes to the pool: misses answer none, prefetch runs stop, and decodes
    // still queued are dropped (their requests answer none). Decodes already running finish.
    void shutDown();

    // Queues work to run on the strand. The one member that may be called from any thread.
    void post(std::function<void()> work);
    // The running average of a screen image's decode in milliseconds, 0 before the first; may also be
    // read from any thread.
    int screenDecodeMilliseconds() const { return m_screenDecodeMilliseconds.load(std::memory_order_relaxed); }

    const QStringList& screenOrder() const { return m_screenCache.order(); }
    const QStringList& thumbOrder() const { return m_thumbCache.order(); }
    const QStringList& fullOrder() const { return m_fullCache.order(); }
    // The ids claimed by prefetch runs not yet released.
    QSet<QString> inFlight() const;

private:
    struct PendingDecode;
    struct PrefetchRun;
    struct Waiter;
    // Who asks, and how urgently: a caller, or the prefetch run that would otherwise have started the decode.
    struct Requester {
        std::shared_ptr<PrefetchRun> run;
        int priority;
    };
    // What a decode brings back: the image of its size and, for a screen image, the thumbnail cut from it.
    struct Decoded {
        std::optional<QImage> image;
        std::optional<QImage> thumbnail;
        std::chrono::steady_clock::duration took{};
    };
    using Work = std::function<Decoded()>;
    // Whether a cached image serves a request; none: any does.
    using Answers = std::function<bool(const QImage&)>;

    Withdrawal screenImage(const MediaItem& item, int maxPixel, const Requester& requester, Completion done);
    Withdrawal screenImage(const MediaItem& item, QSize screen, const Requester& requester, Completion done);
    Withdrawal prefetchItem(const PrefetchSize& size, const MediaItem& item, const Requester& requester,
                            Completion done);
    bool serves(const PrefetchSize& size, const MediaItem& item) const;
    Withdrawal getOrDecode(FifoImageCache& cache, const QString& id, const QString& decodeKey, Work work,
                           const Requester& requester, Completion done, Work thumbnailWork = {},
                           const Answers& answers = {});
    Work thumbnailWork(const MediaItem& item) const;
    std::shared_ptr<PendingDecode> screenDecodeOf(const QString& id, QSize covering = {}) const;
    Withdrawal join(const std::shared_ptr<PendingDecode>& pending, const Requester& requester, bool wantsThumbnail,
                    Completion done);
    int nextCallerPriority();
    void requeue(PendingDecode& pending, int priority);
    void withdraw(const std::shared_ptr<PendingDecode>& pending, const std::shared_ptr<Waiter>& waiter);
    void dropIfUnwanted(const std::shared_ptr<PendingDecode>& pending);
    void finishDecode(const std::shared_ptr<PendingDecode>& pending, Decoded decoded);
    void drop(const std::shared_ptr<PendingDecode>& pending);
    void awaitWorker(PendingDecode& pending);
    void makeRoomForCallers();
    void setAside(const std::shared_ptr<PendingDecode>& pending);
    void trimPictureBuffers();
    void cancel(const std::shared_ptr<PrefetchRun>& run);
    void endIfDone(const std::shared_ptr<PrefetchRun>& run);
    void endPrefetch(const QStringList& ids);
    static QList<int> visitingOffsets(int ahead, int behind);
    int aheadFor(int width) const;
    bool event(QEvent* event) override;

    const DecodeFunctions m_codecs;
    PriorityWorkers* const m_workers;
    const int m_workerCount;
    const int m_prefetchWidth;
    FifoImageCache m_screenCache;
    FifoImageCache m_thumbCache;
    FifoImageCache m_fullCache;
    // How many unreleased runs claim each id.
    QHash<QString, int> m_claims;
    std::shared_ptr<PrefetchRun> m_prefetchTask;
    // The shot the cursor is on, as far as the requests tell: the prefetch's centre or the latest screen image.
    QString m_shownId;
    std::optional<int> m_lastAround;
    std::optional<std::chrono::steady_clock::time_point> m_lastPrefetchAt;
    bool m_forward = true;
    // Running averages, in seconds: a screen image's decode, and a step of the
    // moving cursor (0: resting).
    double m_screenDecodeSeconds = 0;
    std::atomic<int> m_screenDecodeMilliseconds = 0;
    double m_stepSeconds = 0;
    // Moving prefetch calls since the last resting one.
    int m_movingSteps = 0;
    // Decodes on the pool, queued or running, by cache, bound and id.
    QHash<QString, std::shared_ptr<PendingDecode>> m_decoding;
    QTimer* m_roomTimer;
    QTimer* m_trimTimer;
    int m_callerRequests = 0;
    bool m_shuttingDown = false;
};
