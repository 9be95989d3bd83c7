// DecodePipeline with the real codecs on sample cards:
// - the peak memory with all three caches full of 24-megapixel JPEGs, against the caps;
// - how long the shot shown after holding an arrow key takes to arrive, against its idle decode;
// and, with codecs replaced by functions that make images at once, the cost of a cache hit as a
// caller sees it (post to the strand, answer through the future).
//
// The sample cards are written once below the bench's own folder (cards/), by a child process so that
// their encoding leaves nothing in this one's heap.
#include "decode/DecodePipeline.h"
#include "media/CardScanner.h"
#include "media/Pairing.h"
#include "BenchCards.h"
#include "SampleCard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <set>
#include <sys/resource.h>

namespace {

constexpr int screenSide = 2160;  // the screen's pixel height: every screen image is bounded by it
constexpr int screenShort = 1440;
constexpr int thumbSide = DecodePipeline::thumbnailMaxPixel;
constexpr int thumbShort = 171;
constexpr int fullLong = 6000;  // a 24-megapixel picture
constexpr int fullShort = 4000;
constexpr int filmstripReach = 7;  // cells either side of the cursor the filmstrip shows

struct CardSpec {
    const char* name;
    double megapixels;
    int shots;
};
constexpr CardSpec memoryCard{"24mp", 24, 24};
constexpr CardSpec holdCard{"16mp", 16, 64};

bool ensureCard(const CardSpec& spec)
{
    return BenchCards::ensure(spec.name, {spec.shots, spec.megapixels, 1});
}

// The card's shots in presentation order (file names: capture dates are not read).
std::vector<MediaItem> shotsOf(const CardSpec& spec)
{
    std::vector<MediaItem> items =
        Pairing::pair(CardScanner::listFiles(BenchCards::root() + QString::fromLatin1(spec.name), FileManager::defaultManager()));
    sortByShotOrder(items);
    return items;
}

// The photos of a card whose JPEG decodes, each read once so that the page cache holds it.
std::vector<MediaItem> decodableJpegs(const CardSpec& spec)
{
    std::vector<MediaItem> jpegs;
    for (const MediaItem& item : shotsOf(spec)) {
        if (item.kind() != MediaKind::photo || !item.displayURL().endsWith(QStringLiteral(".JPG"), Qt::CaseInsensitive))
            continue;
        if (ImageDecoder::decode(item.displayURL(), thumbSide))
            jpegs.push_back(item);
    }
    return jpegs;
}

qint64 statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return -1;
}

// Starts a new high-water mark at the current resident set.
void resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// 2,000+ thumbnails, 30+ screen images and 3+ full images of real 24-megapixel JPEGs, one request at
// a time, so each cache is filled past its cap and eviction runs throughout.
void BM_PeakMemoryAllCachesFull(benchmark::State& state)
{
    const std::vector<MediaItem> jpegs = decodableJpegs(memoryCard);
    if (jpegs.empty()) {
        state.SkipWithError("no decodable JPEG on the sample card");
        return;
    }
    // Ids of their own over the card's few files, so every request is a miss.
    const auto shot = [&](int i) {
        const MediaItem& file = jpegs[std::size_t(i) % jpegs.size()];
        return MediaItem(QStringLiteral("S%1").arg(i), MediaKind::photo, std::nullopt, file.displayURL(), std::nullopt);
    };
    const qint64 bytesPerPixel = 4;
    const qint64 capsBytes = bytesPerPixel * (qint64(DecodePipeline::screenCap) * screenSide * screenShort +
                                              qint64(DecodePipeline::thumbCap) * thumbSide * thumbShort +
                                              qint64(DecodePipeline::fullCap) * fullLong * fullShort);
    for (auto _ : state) {
        const qint64 before = statusBytes("VmRSS:");
        resetPeakResident();
        {
            DecodePipeline pipeline;
            const int extra = 10;
            for (int i = 0; i < DecodePipeline::thumbCap + extra; ++i)
                pipeline.thumbnail(shot(i)).waitForFinished();
            for (int i = 0; i < DecodePipeline::screenCap + extra; ++i)
                pipeline.screenImage(shot(i), screenSide).waitForFinished();
            for (int i = 0; i < DecodePipeline::fullCap + extra; ++i)
                pipeline.fullImage(shot(i)).waitForFinished();
            const qint64 peak = statusBytes("VmHWM:") - before;
            state.counters["caps_MB"] = double(capsBytes) / 1e6;
            state.counters["peak_MB"] = double(peak) / 1e6;
            state.counters["peak_over_caps"] = double(peak) / double(capsBytes);
            std::fprintf(stderr, "peak %.0f MB over caps %.0f MB: %.2fx\n", double(peak) / 1e6,
                         double(capsBytes) / 1e6, double(peak) / double(capsBytes));
            if (peak > capsBytes * 125 / 100)
                state.SkipWithError("peak resident memory above the caps plus 25 %");
        }
    }
    state.counters["nproc"] = QThread::idealThreadCount();
}
BENCHMARK(BM_PeakMemoryAllCachesFull)->Iterations(1)->Unit(benchmark::kMillisecond);

// The cull screen's load of the shown shot: the cached screen image, else the thumbnail and the screen
// image together. A load overtaken by a newer cursor position withdraws the request it is waiting for.
class CullScreenModel : public QObject {
public:
    CullScreenModel(DecodePipeline& pipeline, const std::vector<MediaItem>& items)
        : m_pipeline(pipeline), m_items(items)
    {
    }

    // The cursor moves to index, as AppState moves it: prefetch around it, then the screen loads it.
    void moveTo(int index)
    {
        const int load = ++m_load;
        m_shown = false;
        m_thumbnail.cancel();
        m_screen.cancel();
        m_pipeline.prefetch(m_items, index, screenSide);
        // The filmstrip's cells around the cursor, each asking for its thumbnail as it comes into view.
        for (int cell = std::max(0, index - filmstripReach); cell <= std::min(int(m_items.size()) - 1, index + filmstripReach); ++cell) {
            if (m_asked.insert(cell).second)
                m_cells.push_back(m_pipeline.thumbnail(m_items[std::size_t(cell)]));
        }
        const MediaItem item = m_items[std::size_t(index)];
        m_pipeline.cachedScreenImage(item).then(this, [this, load, item](std::optional<QImage> cached) {
            if (load != m_load)
                return;
            if (cached)
                return shown();
            // Both at once, as the cull screen asks, the screen image first: the thumbnail only stands in
            // until the screen image.
            m_screen = m_pipeline.screenImage(item, screenSide);
            m_thumbnail = m_pipeline.thumbnail(item);
            m_screen.then(this, [this, load](std::optional<QImage> image) {
                if (load == m_load && image)
                    shown();
            });
        });
    }

    // Runs the event loop until the current load has shown its screen image; false after the deadline.
    bool waitUntilShown(int deadlineMs)
    {
        if (m_shown)
            return true;
        QTimer::singleShot(deadlineMs, &m_loop, &QEventLoop::quit);
        m_loop.exec();
        return m_shown;
    }

private:
    void shown()
    {
        m_shown = true;
        m_loop.quit();
    }

    DecodePipeline& m_pipeline;
    const std::vector<MediaItem>& m_items;
    QEventLoop m_loop;
    QFuture<std::optional<QImage>> m_thumbnail;
    QFuture<std::optional<QImage>> m_screen;
    std::vector<QFuture<std::optional<QImage>>> m_cells;
    std::set<int> m_asked;
    int m_load = 0;
    bool m_shown = false;
};

// CPU time of the whole process (every thread), in milliseconds.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Walks the 24-megapixel card at 4 steps a second, each step with the filmstrip's thumbnails around the
// cursor: the CPU time per step, against one screen-size decode and one thumbnail decode of a shot done
// alone.
void BM_WalkCpuPerStep(benchmark::State& state)
{
    const std::vector<MediaItem> items = decodableJpegs(memoryCard);
    const int steps = std::min(20, int(items.size()));
    constexpr int stepMs = 250;
    if (steps < 10) {
        state.SkipWithError("sample card too short");
        return;
    }
    for (const MediaItem& item : items)  // warm the page cache
        ImageDecoder::decode(item.displayURL(), thumbSide);
    for (auto _ : state) {
        double screenMs = processCpuMs();
        for (int i = 0; i < 8; ++i)
            ImageDecoder::decode(items[std::size_t(i)].displayURL(), screenSide);
        screenMs = (processCpuMs() - screenMs) / 8;
        double thumbMs = processCpuMs();
        for (int i = 0; i < 8; ++i)
            ImageDecoder::decode(items[std::size_t(i)].displayURL(), thumbSide);
        thumbMs = (processCpuMs() - thumbMs) / 8;

        DecodePipeline pipeline;
        CullScreenModel screen(pipeline, items);
        const double before = processCpuMs();
        QElapsedTimer timer;
        timer.start();
        for (int index = 0; index < steps; ++index) {
            const qint64 due = qint64(index) * stepMs;
            while (timer.elapsed() < due) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, int(due - timer.elapsed()));
                QThread::usleep(500);
            }
            screen.moveTo(index);
        }
        screen.waitUntilShown(30000);
        const double perStep = (processCpuMs() - before) / steps;
        state.counters["cpu_ms_per_step"] = perStep;
        state.counters["screen_decode_cpu_ms"] = screenMs;
        state.counters["thumb_decode_cpu_ms"] = thumbMs;
        state.counters["over_one_screen_decode"] = perStep / screenMs;
    }
    state.counters["nproc"] = QThread::idealThreadCount();
}
BENCHMARK(BM_WalkCpuPerStep)->Iterations(1)->Unit(benchmark::kMillisecond);

// Holds → for 40 steps at 33 ms from the first shot, then releases it: the time from the release to
// the screen image of the shot shown, against that shot's screen image decoded by an idle pipeline.
void BM_ShownShotAfterHeldArrowKey(benchmark::State& state)
{
    const std::vector<MediaItem> items = shotsOf(holdCard);
    constexpr int steps = 40;
    constexpr int repeatMs = 33;
    if (int(items.size()) <= steps + DecodePipeline::prefetchAhead) {
        state.SkipWithError("sample card too short");
        return;
    }
    const MediaItem& target = items[steps];
    for (const MediaItem& item : items)  // warm the page cache
        ImageDecoder::decode(item.displayURL(), thumbSide);

    std::vector<double> idle;
    std::vector<double> afterRelease;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            {
                DecodePipeline pipeline;
                QElapsedTimer timer;
                timer.start();
                pipeline.screenImage(target, screenSide).waitForFinished();
                idle.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            DecodePipeline pipeline;
            CullScreenModel screen(pipeline, items);
            QElapsedTimer timer;
            timer.start();
            for (int index = 0; index <= steps; ++index) {
                const qint64 due = qint64(index) * repeatMs;
                while (timer.elapsed() < due) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, int(due - timer.elapsed()));
                    QThread::usleep(500);
                }
                screen.moveTo(index);
            }
            const qint64 released = timer.nsecsElapsed();
            if (!screen.waitUntilShown(30000)) {
                state.SkipWithError("the shown shot never arrived");
                return;
            }
            afterRelease.push_back(double(timer.nsecsElapsed() - released) / 1e6);
        }
    }
    const auto [fastest, slowest] = std::minmax_element(afterRelease.begin(), afterRelease.end());
    state.counters["idle_ms"] = median(idle);
    state.counters["after_release_ms"] = median(afterRelease);
    state.counters["after_release_min_ms"] = *fastest;
    state.counters["after_release_max_ms"] = *slowest;
    state.counters["over_idle"] = median(afterRelease) / median(idle);
    state.counters["nproc"] = QThread::idealThreadCount();
    state.SetLabel(target.filename().toStdString());
}
BENCHMARK(BM_ShownShotAfterHeldArrowKey)->Iterations(1)->Unit(benchmark::kMillisecond);

// Images of the codecs' shapes, made at once: what follows measures the pipeline, not a codec.
DecodeFunctions instantImages()
{
    const auto filled = [](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(0xff336699);
        return image;
    };
    return {[filled](const QString&, std::optional<int> maxPixel) -> std::optional<QImage> {
                if (!maxPixel)
                    return filled(fullLong, fullShort);
                return filled(*maxPixel, *maxPixel * screenShort / screenSide);
            },
            [filled](const QString&) -> std::optional<QImage> { return filled(thumbSide, 144); }};
}

MediaItem photo(int i)
{
    return MediaItem(QStringLiteral("DSCF%1").arg(i, 4, 10, QLatin1Char('0')), MediaKind::photo, std::nullopt,
                     QStringLiteral("/card/DCIM/DSCF%1.JPG").arg(i, 4, 10, QLatin1Char('0')), std::nullopt);
}

// A hit as the cull screen sees it: request from this thread, answer through the future.
void BM_ScreenImageCacheHit(benchmark::State& state)
{
    DecodePipeline pipeline(instantImages());
    const MediaItem item = photo(1);
    pipeline.screenImage(item, screenSide).waitForFinished();
    for (auto _ : state) {
        QFuture<std::optional<QImage>> future = pipeline.screenImage(item, screenSide);
        future.waitForFinished();
        benchmark::DoNotOptimize(future.result());
    }
    state.counters["nproc"] = QThread::idealThreadCount();
}
BENCHMARK(BM_ScreenImageCacheHit)->Unit(benchmark::kMicrosecond);

void BM_CachedScreenImage(benchmark::State& state)
{
    DecodePipeline pipeline(instantImages());
    const MediaItem item = photo(1);
    pipeline.screenImage(item, screenSide).waitForFinished();
    for (auto _ : state) {
        QFuture<std::optional<QImage>> future = pipeline.cachedScreenImage(item);
        future.waitForFinished();
        benchmark::DoNotOptimize(future.result());
    }
    state.counters["nproc"] = QThread::idealThreadCount();
}
BENCHMARK(BM_CachedScreenImage)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    // Before the application object and any thread: the cards are written by forked children.
    if (!ensureCard(memoryCard) || !ensureCard(holdCard)) {
        std::fprintf(stderr, "DecodePipelineBench: could not write the sample cards below %s\n",
                     qUtf8Printable(BenchCards::root()));
        return 1;
    }
    // The strand's event loop needs an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
