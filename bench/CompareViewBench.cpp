// The compare view on a burst of five frames whose screen images the prefetch already holds, as when
// the photographer has stepped onto the burst: the time from C until every pane shows its sharp
// fitted picture, for 24-megapixel JPEGs and for RAW-only DNGs with full-size previews, on a
// 1920 × 1080 window (under Xvfb; offscreen without a display). Run it on four cores:
//   taskset -c 0-3 build/bench/CompareViewBench
// The sample cards are the sharpness benchmark's (written once below the bench's folder, cards/).
#include "BenchCards.h"
#include "SampleCard.h"
#include "screens/compare/ComparePane.h"
#include "screens/compare/CompareView.h"
#include "screens/cull/CullScreen.h"
#include "screens/cull/FittedImageView.h"
#include "state/AppState.h"
#include "state/FolderCard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <algorithm>
#include <functional>

namespace {

struct BurstSpec {
    const char* name;
    bool rawOnly;
};
constexpr BurstSpec jpegBurst{"burst-24mp-jpeg", false};
constexpr BurstSpec rawBurst{"burst-24mp-raw", true};
constexpr int frames = 5;

// The sharpness benchmark's cards: one shot and a burst of five.
bool ensureCard(const BurstSpec& spec)
{
    SampleCardOptions options{1, 24, 1};
    options.rawOnly = spec.rawOnly;
    options.burst = frames;
    return BenchCards::ensure(spec.name, options);
}

bool allSharp(const CompareView& view)
{
    const std::vector<ComparePane*>& panes = view.panes();
    // Four panes at most are shown at once.
    return panes.size() == size_t(std::min(frames, 4)) && std::all_of(panes.begin(), panes.end(), [](const ComparePane* pane) {
               return !pane->picture()->image().isNull() && !pane->picture()->isRough();
           });
}

void panesSharp(benchmark::State& bench, const BurstSpec& spec)
{
    const std::optional<CardInfo> card = ensureCard(spec) ? FolderCard::cardFor(BenchCards::root() + spec.name) : std::nullopt;
    if (!card) {
        bench.SkipWithError("the sample card could not be written");
        return;
    }
    QTemporaryDir temp;
    AppState::Environment environment;
    environment.sessionDirectory = temp.path() + "/sessions";
    environment.preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
    environment.videoOutput = VideoPlayer::Output::Headless;
    AppState state(std::move(environment));
    state.start();
    state.offerFolderCard(*card);
    state.startCulling();
    if (!BenchCards::spin([&] { return state.phase() == AppPhase::culling(); }, 60000) || state.session()->bursts().size() != 1) {
        bench.SkipWithError("the card did not open with one burst");
        return;
    }
    CullScreen screen(state);
    screen.resize(1920, 1080);
    screen.show();
    const Burst burst = state.session()->bursts().front();
    state.session()->jump(qint64(burst.first));
    state.cursorMoved();
    for (auto _ : bench) {
        // The prefetch has every frame's screen image, as after stepping onto the burst.
        const bool cached = BenchCards::spin([&] {
            for (size_t i = burst.first; i < burst.first + burst.count; ++i)
                if (!state.pipeline().cachedScreenImage(state.session()->items()[i]).result())
                    return false;
            return true;
        }, 60000);
        if (!cached) {
            bench.SkipWithError("the prefetch did not hold the burst");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        state.handleKeyDown(KeyEvent::typed("c"));
        const bool shown = BenchCards::spin([&] { return allSharp(*screen.compareView()); }, 60000);
        bench.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.handleKeyDown(KeyEvent::of(KeyEvent::Key::escape));
        if (!shown) {
            bench.SkipWithError("the panes did not all show their sharp pictures");
            return;
        }
    }
}

BENCHMARK_CAPTURE(panesSharp, jpeg24mp, jpegBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(panesSharp, raw24mpFullPreview, rawBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
