// The review screen with 2,000 rejects, each a RAW+JPEG pair on a real card folder: the time to show
// it (first frame painted, thumbnails of the visible cells asked for), one selection step with its
// repaint, and the time until the byte count of the 4,000 files is in, with the page cache warm and,
// when this process may drop it, cold.
#include "SampleCard.h"
#include "screens/review/ReviewGrid.h"
#include "screens/review/ReviewScreen.h"
#include "state/AppState.h"
#include "state/FolderCard.h"
#include "state/KillListTally.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <unistd.h>

namespace {

constexpr int rejects = 2000;

bool waitFor(const std::function<bool()>& condition, int milliseconds = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A card of 2,000 RAW+JPEG shots, scanned, every shot rejected, in review.
struct ReviewedCard {
    QTemporaryDir temp;
    std::unique_ptr<AppState> state;

    ReviewedCard()
    {
        const QString sample = temp.path() + "/sample";
        QString error;
        if (!SampleCard::write(sample, SampleCardOptions{3, 0.3, 1}, &error))
            qFatal("sample card: %s", qPrintable(error));
        const QString card = temp.path() + "/BENCH";
        QDir().mkpath(card + "/DCIM/100_CAM");
        for (int i = 0; i < rejects; ++i) {
            const QString stem = card + QString("/DCIM/100_CAM/DSC%1").arg(i, 5, 10, QChar('0'));
            QFile::copy(sample + "/DCIM/100_CAM/IMG_0003.DNG", stem + ".DNG");
            QFile::copy(sample + "/DCIM/100_CAM/IMG_0003.JPG", stem + ".JPG");
        }
        AppState::Environment environment;
        environment.sessionDirectory = temp.path() + "/sessions";
        environment.preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
        environment.videoOutput = VideoPlayer::Output::Headless;
        state = std::make_unique<AppState>(std::move(environment));
        state->offerFolderCard(*FolderCard::cardFor(card));
        state->startCulling();
        if (!waitFor([&] { return state->phase() == AppPhase::culling(); }))
            qFatal("the card was not scanned");
        for (const MediaItem& item : state->session()->items())
            state->session()->toggleReject(item.id());
        state->finishCulling();
        state->sessionSaver().cancelPending();
    }
};

ReviewedCard& reviewedCard()
{
    static ReviewedCard card;
    return card;
}

void showReview(benchmark::State& run)
{
    AppState& state = *reviewedCard().state;
    for (auto _ : run) {
        ReviewScreen screen(state);
        screen.resize(1400, 900);
        screen.show();
        // The first frame: painted, the visible cells' thumbnails asked for.
        if (!waitFor([&] { return !screen.grid()->requestedThumbnails().isEmpty(); }))
            run.SkipWithError("no frame");
        run.PauseTiming();
        screen.hide();
        run.ResumeTiming();
    }
    run.counters["rejects"] = double(state.session()->rejectedCount());
}

void selectionStep(benchmark::State& run)
{
    AppState& state = *reviewedCard().state;
    ReviewScreen screen(state);
    screen.resize(1400, 900);
    screen.show();
    waitFor([&] { return !screen.grid()->requestedThumbnails().isEmpty(); });
    qint64 steps = 0;
    for (auto _ : run) {
        // Down a row through the grid, back to the top at the end; the repaint is part of the step.
        const bool atEnd = state.reviewSelection() + ReviewGrid::columns >= rejects;
        state.handleKeyDown(KeyEvent::of(atEnd ? KeyEvent::Key::other : KeyEvent::Key::down));
        if (atEnd)
            state.setReviewSelection(0);
        screen.grid()->viewport()->repaint();
        ++steps;
    }
    run.counters["steps"] = double(steps);
}

bool dropPageCache()
{
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    if (!drop)
        return false;
    drop << "3" << std::flush;
    return bool(drop);
}

void byteCount(benchmark::State& run)
{
    AppState& state = *reviewedCard().state;
    const std::vector<MediaItem> rejected = state.session()->rejectedItems();
    const bool cold = run.range(0) == 1;
    KillListTally tally(state.fileManager());
    for (auto _ : run) {
        if (cold) {
            run.PauseTiming();
            if (!dropPageCache()) {
                run.SkipWithError("cannot drop the page cache (needs root)");
                break;
            }
            run.ResumeTiming();
        }
        tally.recount(rejected);
        if (!waitFor([&] { return tally.current().has_value(); }))
            run.SkipWithError("no count");
    }
    if (tally.current())
        run.counters["files"] = double(tally.current()->files);
}

}

BENCHMARK(showReview)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(selectionStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(byteCount)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reviewedCard().state.reset();
    return 0;
}
