// The compare view on a burst of five frames whose screen images the prefetch already holds, as when
// the photographer has stepped onto the burst: the time from C until every pane shows its sharp
// fitted picture, for 24-megapixel JPEGs and for RAW-only DNGs with full-size previews, on a
// 1920 × 1080 window (under Xvfb; offscreen without a display). Run it on four cores:
//   taskset -c 0-3 build/bench/CompareViewBench
// The sample cards are the sharpness benchmark's (written once below the bench's folder, cards/).
#include "SampleCard.h"
#include "screens/compare/ComparePane.h"
#include "screens/compare/CompareView.h"
#include "screens/cull/CullScreen.h"
#include "screens/cull/FittedImageView.h"
#include "state/AppState.h"
#include "state/FolderCard.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct BurstSpec {
    const char* name;
    bool rawOnly;
};
constexpr BurstSpec jpegBurst{"burst-24mp-jpeg", false};
constexpr BurstSpec rawBurst{"burst-24mp-raw", true};
constexpr int frames = 5;

QString cardsRoot()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() + QStringLiteral("/cards/");
}

bool spin(const std::function<bool()>& done, int milliseconds = 60000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Writes the card in a child process unless it is there already.
bool ensureCard(const BurstSpec& spec)
{
    const QString dir = cardsRoot() + QString::fromLatin1(spec.name);
    if (QFileInfo::exists(dir + QStringLiteral("/.complete")))
        return true;
    const pid_t child = fork();
    if (child == 0) {
        QDir(dir).removeRecursively();
        SampleCardOptions options{1, 24, 1};
        options.rawOnly = spec.rawOnly;
        options.burst = frames;
        QString error;
        const bool written = SampleCard::write(dir, options, &error);
        QFile marker(dir + QStringLiteral("/.complete"));
        if (!written || !marker.open(QIODevice::WriteOnly))
            std::fprintf(stderr, "sample card %s: %s\n", spec.name, qUtf8Printable(error));
        _exit(written ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    const std::optional<CardInfo> card = ensureCard(spec) ? FolderCard::cardFor(cardsRoot() + spec.name) : std::nullopt;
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
    if (!spin([&] { return state.phase() == AppPhase::culling(); }) || state.session()->bursts().size() != 1) {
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
        const bool cached = spin([&] {
            for (size_t i = burst.first; i < burst.first + burst.count; ++i)
                if (!state.pipeline().cachedScreenImage(state.session()->items()[i]).result())
                    return false;
            return true;
        });
        if (!cached) {
            bench.SkipWithError("the prefetch did not hold the burst");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        state.handleKeyDown(KeyEvent::typed("c"));
        const bool shown = spin([&] { return allSharp(*screen.compareView()); });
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
