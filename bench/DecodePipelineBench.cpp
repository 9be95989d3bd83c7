// DecodePipeline: the cost of a screen-image cache hit as a caller sees it (post to the strand, answer
// through the future), and the peak memory with all three caches full.
//
// The codecs are replaced by functions that make images of known sizes (every pixel written), so the
// figures measure the pipeline and its caches, not a codec.
#include "decode/DecodePipeline.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

constexpr int screenSide = 2160;                  // longer side of a screen image
constexpr int screenShort = 1440;
constexpr int thumbSide = DecodePipeline::thumbnailMaxPixel;
constexpr int thumbShort = 171;
constexpr int fullLong = 6000;                    // a 24-megapixel picture
constexpr int fullShort = 4000;

QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(0xff336699);
    return image;
}

// Images shaped like the codecs' results at each bound.
DecodeFunctions knownSizes()
{
    return {[](const QString&, std::optional<int> maxPixel) -> std::optional<QImage> {
                if (!maxPixel)
                    return filled(fullLong, fullShort);
                if (*maxPixel <= thumbSide)
                    return filled(thumbSide, thumbShort);
                return filled(*maxPixel, *maxPixel * screenShort / screenSide);
            },
            [](const QString&) -> std::optional<QImage> { return filled(thumbSide, 144); }};
}

MediaItem photo(int i)
{
    return MediaItem(QStringLiteral("DSCF%1").arg(i, 4, 10, QLatin1Char('0')), MediaKind::photo, std::nullopt,
                     QStringLiteral("/card/DCIM/DSCF%1.JPG").arg(i, 4, 10, QLatin1Char('0')), std::nullopt);
}

// Peak resident set of the process so far, in bytes.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return -1;
}

// Runs first, so the high-water mark it reads is its own.
void BM_PeakMemoryAllCachesFull(benchmark::State& state)
{
    const qint64 bytesPerPixel = 4;
    const qint64 capsBytes = bytesPerPixel * (qint64(DecodePipeline::screenCap) * screenSide * screenShort +
                                              qint64(DecodePipeline::thumbCap) * thumbSide * thumbShort +
                                              qint64(DecodePipeline::fullCap) * fullLong * fullShort);
    for (auto _ : state) {
        const qint64 before = peakResidentBytes();
        {
            DecodePipeline pipeline(knownSizes());
            // Each cache is filled past its cap, one request at a time, so eviction runs throughout.
            const int extra = 10;
            for (int i = 0; i < DecodePipeline::thumbCap + extra; ++i)
                pipeline.thumbnail(photo(i)).waitForFinished();
            for (int i = 0; i < DecodePipeline::screenCap + extra; ++i)
                pipeline.screenImage(photo(i), screenSide).waitForFinished();
            for (int i = 0; i < DecodePipeline::fullCap + extra; ++i)
                pipeline.fullImage(photo(i)).waitForFinished();
            const qint64 peak = peakResidentBytes() - before;
            state.counters["caps_MB"] = double(capsBytes) / 1e6;
            state.counters["peak_MB"] = double(peak) / 1e6;
            state.counters["peak_over_caps"] = double(peak) / double(capsBytes);
            if (peak > capsBytes * 12 / 10)
                state.SkipWithError("peak resident memory above the caps plus 20 %");
        }
    }
    state.counters["nproc"] = QThread::idealThreadCount();
}
BENCHMARK(BM_PeakMemoryAllCachesFull)->Iterations(1)->Unit(benchmark::kMillisecond);

// A hit as the cull screen sees it: request from this thread, answer through the future.
void BM_ScreenImageCacheHit(benchmark::State& state)
{
    DecodePipeline pipeline(knownSizes());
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
    DecodePipeline pipeline(knownSizes());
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
    // The strand's event loop needs an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
