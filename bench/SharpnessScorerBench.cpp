// SharpnessScorer with the real measure on sample bursts of five frames: the time from asking for a
// burst's scores until every one of them is known (and so the sharpest), for 24-megapixel JPEGs and
// for RAW-only DNGs with full-size previews. Run it on four cores, as a laptop has them:
//   taskset -c 0-3 build/bench/SharpnessScorerBench
// The files are read once before timing, so the figures are the decode and the measure, not the card
// reader. The sample cards are written once below the bench's own folder (cards/) by a child process.
#include "session/CullSession.h"
#include "state/SharpnessScorer.h"
#include "BenchCards.h"
#include "SampleCard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

struct BurstSpec {
    const char* name;
    bool rawOnly;
};
constexpr BurstSpec jpegBurst{"burst-24mp-jpeg", false};
constexpr BurstSpec rawBurst{"burst-24mp-raw", true};
constexpr int frames = 5;

SampleCardOptions optionsOf(const BurstSpec& spec)
{
    SampleCardOptions options{1, 24, 1};
    options.rawOnly = spec.rawOnly;
    options.burst = frames;
    return options;
}

bool ensureCard(const BurstSpec& spec)
{
    return BenchCards::ensure(spec.name, optionsOf(spec));
}

// The burst's frames as the scanner would list them, each file read once into the page cache.
std::vector<MediaItem> burstOf(const BurstSpec& spec)
{
    const QString root = BenchCards::root() + QString::fromLatin1(spec.name) + QLatin1Char('/');
    std::vector<MediaItem> items;
    for (const SampleFile& file : SampleCard::plan(optionsOf(spec))) {
        if (file.shot <= 1)
            continue;
        QFile read(root + file.path);
        if (read.open(QIODevice::ReadOnly))
            read.readAll();
        const bool raw = file.kind == SampleFile::Kind::Dng;
        items.emplace_back(file.path, MediaKind::photo, raw ? std::optional<QString>(root + file.path) : std::nullopt,
                           raw ? std::nullopt : std::optional<QString>(root + file.path), std::nullopt,
                           file.exif->captureDate);
    }
    return items;
}

void allScoresKnown(benchmark::State& state, const BurstSpec& spec)
{
    if (!ensureCard(spec)) {
        state.SkipWithError("the sample card could not be written");
        return;
    }
    const CullSession session(burstOf(spec), {}, 0);
    if (session.bursts().size() != 1 || session.bursts().front().count != frames) {
        state.SkipWithError("the sample card holds no burst of five");
        return;
    }
    for (auto _ : state) {
        SharpnessScorer scorer;
        QEventLoop loop;
        QObject::connect(&scorer, &SharpnessScorer::scoreKnown, &loop, [&] {
            if (scorer.sharpestOf(session.bursts().front()))
                loop.quit();
        });
        // A frame that cannot be measured never completes the burst.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        scorer.follow(session);
        loop.exec();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!scorer.sharpestOf(session.bursts().front())) {
            state.SkipWithError("a frame of the burst could not be measured");
            return;
        }
    }
}

BENCHMARK_CAPTURE(allScoresKnown, jpeg24mp, jpegBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(allScoresKnown, raw24mpFullPreview, rawBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
