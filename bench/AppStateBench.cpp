// sessionChanged() on the interface thread: the cost of one reject or cursor move, on a session of
// 10 and of 10,000 shots. It must not grow with the card.
#include "AppState.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

std::vector<MediaItem> items(int count)
{
    std::vector<MediaItem> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString stem = QString("DSCF%1").arg(i, 5, 10, QChar('0'));
        out.emplace_back("100_CAM/" + stem, MediaKind::photo, "/card/DCIM/100_CAM/" + stem + ".RAF",
                         "/card/DCIM/100_CAM/" + stem + ".JPG", std::nullopt);
    }
    return out;
}

void sessionChanged(benchmark::State& run)
{
    QTemporaryDir temp;
    AppState::Environment environment;
    environment.sessionDirectory = temp.path() + "/sessions";
    environment.preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
    AppState state(environment);
    state.setCard(CardInfo{"/card", "BENCH", "CARD"});
    const int count = int(run.range(0));
    state.setSession(std::make_unique<CullSession>(items(count), QSet<QString>{}, 0));
    qint64 step = 0;
    for (auto _ : run) {
        // A reject toggles one id; the change itself is what is timed.
        run.PauseTiming();
        state.session()->toggleReject(state.session()->items()[size_t(step++ % count)].id());
        run.ResumeTiming();
        state.sessionChanged();
    }
    state.sessionSaver().cancelPending();
}

}

BENCHMARK(sessionChanged)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
