#pragma once

#include "decode/DecodeFunctions.h"
#include "decode/PrefetchSize.h"
#include "media/MediaItem.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DecodePipelineStrand;
class QThread;
class PriorityWorkers;

// Decoded images of shots at three sizes (thumbnail, screen, full), each size in its own first-in,
// first-out cache keyed by item id, and a prefetch of the screen images around the current shot.
//
// The caches belong to the pipeline's own strand thread; decodes run on the pipeline's own workers
// (PriorityWorkers), which can set a decode nobody waits for any more aside. Every
// operation may be called from any thread except the strand itself; it only posts to the strand and
// answers with a QFuture that the strand completes (watch it with a QFutureWatcher to continue on the
// interface thread: Qt 6.4 can run a continuation attached just as its future finishes twice). A
// QCoreApplication must exist while the pipeline does.
class DecodePipeline {
public:
    static constexpr int screenCap = 30;
    static constexpr int thumbCap = 2000;
    static constexpr int fullCap = 3;
    // The pixel bound of photo thumbnails.
    static constexpr int thumbnailMaxPixel = 256;
    // How far a prefetch reaches along the direction of travel: prefetchAhead while the cursor rests,
    // up to prefetchMaxAhead while it moves, and prefetchBehind the other way.
    static constexpr int prefetchAhead = 8;
    static constexpr int prefetchMaxAhead = 20;
    static constexpr int prefetchBehind = 4;

    // While the cursor rests at most prefetchWidth prefetch decodes run at once, while it moves all but one
    // of the workers; prefetch and filmstrip thumbnails always leave one worker free, so a caller's request
    // for the shown shot never waits for a free worker behind them.
    explicit DecodePipeline(DecodeFunctions codecs = {}, int prefetchWidth = defaultPrefetchWidth());
    // Drops the decodes not yet started (their requests answer none), waits only for those running,
    // then stops the strand. Futures that were never answered end cancelled.
    ~DecodePipeline();
    DecodePipeline(const DecodePipeline&) = delete;
    DecodePipeline& operator=(const DecodePipeline&) = delete;

    // The cached screen image only: never decodes, never reorders.
    // Answered by the strand as soon as it is free, which is at once: the strand never waits for a decode.
    QFuture<std::optional<QImage>> cachedScreenImage(const MediaItem& item) const;
    // The same, only if it serves on a screen of that size (ScreenFit::answersScreen).
    QFuture<std::optional<QImage>> cachedScreenImage(const MediaItem& item, QSize screen) const;
    // The cached thumbnail (a clip's poster frame) only, in the same way.
    QFuture<std::optional<QImage>> cachedThumbnail(const MediaItem& item) const;
    // The requests below run ahead of prefetch work, and a request for a decode already under way at the
    // same size (a prefetch's or another caller's) waits for that one instead of decoding again.
    // A caller that no longer wants the image cancels the future (QFuture::cancel()): it finishes
    // cancelled, with no result, and a decode that nobody else waits for (no other caller, no prefetch
    // run still going) is dropped if no worker has started it; one already running finishes and is cached.
    // A photo's display file bounded by maxPixel; for a clip, its poster frame (kept as its thumbnail).
    QFuture<std::optional<QImage>> screenImage(const MediaItem& item, int maxPixel);
    // The screen image for a screen of `screen` device pixels: bounded by the longer side the picture
    // has when fitted into it (ScreenFit::longSide of the size in the file's header, read on a worker),
    // so it is never shown enlarged. A cached one serves when it was decoded for a bound that covers it.
    QFuture<std::optional<QImage>> screenImage(const MediaItem& item, QSize screen);
    // The same for the shot a racing cursor (a held key) is on: the cached image, or the decode under way
    // joined; a decode of its own only when one lands before the next step at the cursor's pace
    // (firstReachable is 0), and none at once otherwise. The cursor is gone before such a decode could
    // show, and one for every shot raced past would take the workers from the prefetch ahead.
    QFuture<std::optional<QImage>> racingScreenImage(const MediaItem& item, QSize screen);
    // A photo bounded by thumbnailMaxPixel, or a clip's poster frame.
    QFuture<std::optional<QImage>> thumbnail(const MediaItem& item);
    // A photo at full size; none for a clip.
    QFuture<std::optional<QImage>> fullImage(const MediaItem& item);

    // Replaces the running prefetch with one over the photos around `around` that are not cached,
    // queued in visiting order ahead of the thumbnails of shots other than the shown one. "Ahead" is the
    // direction the cursor last moved in (forward at first): prefetchAhead shots that way and
    // prefetchBehind the other.
    //
    // Pass `moving` while the cursor moves faster than a resting look (a held arrow key, steps in quick
    // succession): the run may then use every decode worker but the one kept for the shown shot, and
    // reaches as far ahead as the cursor gets while a screen decode runs (from the running average of
    // screen decode times and of the time between moving prefetch calls), between prefetchAhead and
    // prefetchMaxAhead. It leaves the shots behind alone, and does not start a shot the cursor will have
    // left before a decode started now lands (firstReachable); one already under way is still waited
    // for. The first call without it goes back to the resting width and depth, and to the shots behind.
    //
    // The replaced run's decodes still queued are dropped, so shots the cursor has passed cost nothing
    // more; those still in the new window are queued again in its order. Running decodes finish and are
    // cached; the new run waits for those of its shots rather than decoding them again.
    // Returns at once; the future finishes when this run has stopped and released its claim.
    QFuture<void> prefetch(const std::vector<MediaItem>& items, int around, int maxPixel, bool moving = false);
    // The same with each screen image bounded for a screen of that size, as screenImage(item, screen)
    // bounds it. At rest the run reaches at least one shot beyond thumbnailsAhead (PrefetchSize), up to
    // prefetchMaxAhead.
    QFuture<void> prefetch(const std::vector<MediaItem>& items, int around, QSize screen, bool moving = false,
                           int thumbnailsAhead = 0);

    // How many decodes run at once besides those set aside: one more than the cores, so the prefetch of a
    // moving cursor can fill every core and still leave a worker for the shown shot; at least two, so one
    // slow full-size decode never holds up the thumbnails behind it; one more than the prefetch may fill.
    static int workerCount(int prefetchWidth = defaultPrefetchWidth());
    // Half the cores, at least one: room for the prefetch to keep ahead of a held arrow key while the
    // other half serves the screens.
    static int defaultPrefetchWidth();

    // How many shots ahead a prefetch reaches, given the running averages of a screen decode and of a
    // step of the moving cursor (0 when unknown or resting) and the decodes that run at once: the shots
    // being decoded plus the steps the cursor makes while one decode runs, from prefetchAhead to
    // prefetchMaxAhead.
    static int prefetchDepth(double decodeSeconds, double stepSeconds, int width);
    // How many prefetch decodes a moving run keeps going at once: one more than it takes to land a
    // screen image per step (a decode's time over a step's), at least the resting width and at most
    // maxWidth, which it is while either average is unknown. A wider run only slows each decode down
    // and takes the cores the interface thread needs to show the pictures.
    static int movingWidth(double decodeSeconds, double stepSeconds, int restingWidth, int maxWidth);
    // The nearest shot, in steps ahead, that a moving cursor is still on when a screen decode started
    // now lands: the shot k steps ahead is left after k + 1 steps. 0, the shot itself, when the decode
    // lands within a step or either average is unknown.
    static int firstReachable(double decodeSeconds, double stepSeconds);

    // The running average of a screen image's decode, in milliseconds (0 before the first): how long the
    // pictures take to follow a step onto a shot nobody decoded ahead. Read at once, from any thread.
    int screenDecodeMilliseconds() const;

    // i, then i+1, i-1, i+2, i-2, ... up to `ahead` forward and `behind` backward, inside 0 ... total-1.
    static QList<int> windowIndices(int around, int total, int ahead, int behind);

    // Snapshots of the strand's state: each cache's keys oldest first, and the ids claimed by prefetch runs
    // not yet released.
    QFuture<QStringList> screenOrder() const;
    QFuture<QStringList> thumbOrder() const;
    QFuture<QStringList> fullOrder() const;
    QFuture<QSet<QString>> inFlight() const;

    const QThread* strandThread() const;

private:
    class StrandThread;
    void runOnStrandAndWait(std::function<void()> work);
    template <typename Operation>
    QFuture<std::optional<QImage>> request(Operation operation) const;
    template <typename T, typename Read>
    QFuture<T> read(Read reader) const;
    QFuture<void> prefetch(const std::vector<MediaItem>& items, int around, const PrefetchSize& size, bool moving);

    std::unique_ptr<PriorityWorkers> m_workers;
    std::unique_ptr<StrandThread> m_strandThread;
    DecodePipelineStrand* m_strand;
};
