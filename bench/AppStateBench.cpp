// sessionChanged() on the interface thread: the cost of one reject or cursor move, on a session of
// 10 and of 10,000 shots. It must not grow with the card.
#include "state/AppState.h"
#include "AppStateTestAccess.h"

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
    state.selectCard(CardInfo{"/card", "BENCH", "CARD"});
    const int count = int(run.range(0));
    // A tenth of the card already rejected, as in a real cull.
    QSet<QString> rejected;
    const std::vector<MediaItem> shots = items(count);
    for (int i = 0; i < count; i += 10)
        rejected.insert(shots[size_t(i)].id());
    AppStateTestAccess::setSession(state, std::make_unique<CullSession>(shots, rejected, 0));
    const QString toggled = shots[size_t(count / 2 + 1)].id();
    for (auto _ : run) {
        // One reject toggled; the change that follows it is what is timed.
        run.PauseTiming();
        state.session()->toggleReject(toggled);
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
