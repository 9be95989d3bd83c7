// Inline playback under a private Xvfb (Mesa's software OpenGL): the time from the cursor reaching
// a clip (the view given its item) to the clip's first frame drawn, for 1080p and 4K H.264 from the
// sample encoder, and the frames a 1080p clip at 30 fps loses while it plays in a 1280 x 720 view.
#include "SampleEncoders.h"
#include "XvfbDisplay.h"
#include "media/MpvModule.h"
#include "media/VideoPlayer.h"
#include "screens/video/VideoPlayerView.h"
#include "state/AppState.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <memory>

#include <sched.h>

namespace {

// The cores this process may run on (taskset narrows them), which software decoding and
// Mesa's software rendering share.
double usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? double(CPU_COUNT(&set)) : 0.0;
}

// Encoding is slow (libx264 without SIMD, for repeatable bytes), so the clips are kept in the build tree.
QString sampleClip(const char* name, int width, int height, double seconds, int frameRate)
{
    const QString dir = KESTREL_BINARY_DIR "/bench/clips";
    QDir().mkpath(dir);
    const QString path = dir + "/" + name;
    if (QFileInfo::exists(path))
        return path;
    SampleEncoders::VideoOptions options;
    options.width = width;
    options.height = height;
    options.seconds = seconds;
    options.frameRate = frameRate;
    QString error;
    if (!SampleEncoders::writeVideo(path, options, &error))
        qFatal("%s", qPrintable(error));
    return path;
}

// One window with the view, for the whole program, as Kestrel has.
struct Stage {
    XvfbDisplay display;
    std::unique_ptr<QApplication> app;
    QTemporaryDir temp;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    VideoPlayerView* view = nullptr;
    QString problem;

    Stage()
    {
        if (!display.start()) {
            problem = display.problem();
            return;
        }
        static int argc = 1;
        static char name[] = "VideoPlayerViewBench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        AppState::Environment environment;
        environment.sessionDirectory = temp.path() + "/sessions";
        environment.preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
        state = std::make_unique<AppState>(std::move(environment));
        window = std::make_unique<QWidget>();
        window->resize(1280, 720);
        view = new VideoPlayerView(*state, window.get());
        view->setGeometry(window->rect());
        window->show();
        QElapsedTimer waited;
        waited.start();
        while (!window->windowHandle()->isExposed() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!window->windowHandle()->isExposed())
            problem = "the window did not appear";
    }
};

Stage& stage()
{
    static Stage stage;
    return stage;
}

void firstFrame(benchmark::State& bench, const QString& path)
{
    Stage& s = stage();
    if (!s.problem.isEmpty()) {
        bench.SkipWithError(qPrintable(s.problem));
        return;
    }
    int step = 0;
    double loadedMs = 0;
    for (auto _ : bench) {
        bool drawn = false;
        const auto connection = QObject::connect(s.view, &VideoPlayerView::frameRendered, [&] { drawn = true; });
        QElapsedTimer timer;
        timer.start();
        // A new id each time: the cursor arriving at another shot of the same clip.
        s.view->setItem(MediaItem(QStringLiteral("shot-%1").arg(++step), MediaKind::video, std::nullopt,
                                  std::nullopt, path));
        const auto loading = QObject::connect(s.state->videoPlayer(), &VideoPlayer::loaded,
                                              [&] { loadedMs += double(timer.nsecsElapsed()) / 1e6; });
        while (!drawn && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        bench.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QObject::disconnect(connection);
        QObject::disconnect(loading);
        if (!drawn) {
            bench.SkipWithError("no frame was drawn");
            return;
        }
    }
    // Of the time to the first frame, the part until mpv has opened the file.
    bench.counters["loaded_ms"] = loadedMs / double(bench.iterations());
    bench.counters["cores"] = usableCores();
}

void BM_FirstFrame1080p(benchmark::State& bench)
{
    firstFrame(bench, sampleClip("clip-1080p.mp4", 1920, 1080, 1.0, 30));
}
BENCHMARK(BM_FirstFrame1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FirstFrame4K(benchmark::State& bench)
{
    firstFrame(bench, sampleClip("clip-2160p.mp4", 3840, 2160, 0.5, 30));
}
BENCHMARK(BM_FirstFrame4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double property(VideoPlayer& player, const char* name)
{
    int64_t value = 0;
    MpvModule::functions()->getProperty(player.handle(), name, MPV_FORMAT_INT64, &value);
    return double(value);
}

// Plays a 4 s 1080p clip at 30 fps to its end. dropped_share: the frames mpv dropped (in the
// decoder or at the output) over the clip's frames; drawn_share: paints that drew a new frame over
// the clip's frames (a paint for the output's first set-up can lift it just above 1).
void BM_Playback1080p30(benchmark::State& bench)
{
    Stage& s = stage();
    if (!s.problem.isEmpty()) {
        bench.SkipWithError(qPrintable(s.problem));
        return;
    }
    const QString path = sampleClip("clip-1080p-4s.mp4", 1920, 1080, 4.0, 30);
    constexpr double frames = 4.0 * 30;
    int step = 0;
    double drawnTotal = 0, droppedByMpv = 0, runs = 0;
    for (auto _ : bench) {
        int drawn = 0;
        const auto counting = QObject::connect(s.view, &VideoPlayerView::frameRendered, [&] { ++drawn; });
        s.view->setItem(MediaItem(QStringLiteral("play-%1").arg(++step), MediaKind::video, std::nullopt, std::nullopt, path));
        VideoPlayer* player = s.state->videoPlayer();
        bool ended = false;
        const auto ending = QObject::connect(player, &VideoPlayer::endReached, [&] { ended = true; });
        QElapsedTimer timer;
        timer.start();
        while (!ended && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QObject::disconnect(counting);
        QObject::disconnect(ending);
        // Read once the clip is over, in the benchmark only: this call waits on mpv's core.
        droppedByMpv += property(*player, "frame-drop-count") + property(*player, "decoder-frame-drop-count");
        drawnTotal += drawn;
        ++runs;
    }
    bench.counters["drawn_share"] = drawnTotal / (runs * frames);
    bench.counters["dropped_share"] = droppedByMpv / (runs * frames);
    bench.counters["mpv_dropped"] = droppedByMpv / runs;
    bench.counters["cores"] = usableCores();
}
BENCHMARK(BM_Playback1080p30)->Unit(benchmark::kMillisecond)->Iterations(2);

}

BENCHMARK_MAIN();
