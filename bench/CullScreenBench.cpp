// The cull screen as a photographer drives it, on a 1920 × 1080 window (run under Xvfb; offscreen
// when there is no display):
//   key → frame   from the Right key to the end of the paint that shows the next, prefetched shot
//   holding →     12 steps a second over 100 shots of 24 MP JPEGs: share sharp on the first paint,
//                 longest time a step showed a stale thumbnail
//   filmstrip     on 10,000 shots: time to show, cost per step, thumbnails asked for in 100 steps,
//                 memory after walking the whole card
//   release       → held for 40 steps at 33 ms over a card of mixed 16 MP formats, filmstrip and all:
//                 from the release to the sharp picture, against the shot's screen image decoded idle
// Parts named on the command line run alone: key-to-frame, holding, filmstrip, release.
#include "AppStateTestAccess.h"
#include "BenchCards.h"
#include "SampleCard.h"
#include "SampleEncoders.h"
#include "media/CardScanner.h"
#include "media/Pairing.h"
#include "screens/cull/CullScreen.h"
#include "screens/cull/FilmstripView.h"
#include "screens/cull/FittedImageView.h"
#include "state/AppState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using Clock = QElapsedTimer;

// Times the end of every paint of the picture, after the paint has run.
class PaintClock : public QObject {
public:
    // The filter sits on the view itself, so both it and the view must live on the same thread,
    // and the view must outlive the paints being timed.
    explicit PaintClock(FittedImageView* view) : m_view(view) { view->installEventFilter(this); }
    std::function<void(const QImage&, bool)> painted;

protected:
    // Delivers the paint itself and calls painted once it has returned, so a time taken there
    // includes the painting. An ordinary event filter would run before the paint.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_view || event->type() != QEvent::Paint)
            return false;
        // Taken off for the nested sendEvent(), which would otherwise come straight back into this
        // filter and recurse without end.
        m_view->removeEventFilter(this);
        QCoreApplication::sendEvent(m_view, event);
        m_view->installEventFilter(this);
        if (painted)
            painted(m_view->image(), m_view->isRough());
        // The paint has been delivered already; returning true keeps Qt from delivering it a
        // second time.
        return true;
    }

private:
    FittedImageView* m_view;
};

// Nearest rank on a sorted copy, with p from 0 to 1. For 200 values, p = 0.99 gives 0.99 × 199 +
// 0.5 = 197.51, so index 197; for 5 values, p = 0.5 gives index 2, the middle one. The values must
// not be empty.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// Reads the process's resident memory from Linux's /proc, where the line looks like "VmRSS:
// 123456 kB". The label's six characters are cut off and the first word of the rest is the number.
// Gives 0 when there is no such line.
long residentKilobytes()
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

std::vector<MediaItem> jpegCard(const QString& dir, int count, QSize size)
{
    std::vector<int> numbers(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        numbers[size_t(i)] = i;
    // Encodes on all cores, each call writing a file of its own. blockingMap returns only when
    // every file is written, so capturing dir and size by reference holds and the items below name
    // finished files. The number n + 1 gives each picture its own seed.
    QtConcurrent::blockingMap(numbers, [&](int n) {
        SampleExif exif;
        exif.make = "Canon";
        SampleEncoders::writeJpeg(QStringLiteral("%1/IMG_%2.JPG").arg(dir).arg(n, 4, 10, QLatin1Char('0')),
                                  SampleEncoders::photo(size.width(), size.height(), quint32(n + 1)), exif);
    });
    std::vector<MediaItem> items;
    for (int n = 0; n < count; ++n) {
        const QString path = QStringLiteral("%1/IMG_%2.JPG").arg(dir).arg(n, 4, 10, QLatin1Char('0'));
        items.emplace_back(path, MediaKind::photo, std::nullopt, path, std::nullopt);
    }
    return items;
}

// One application with its window. Members are destroyed in reverse order, so the screen goes
// before the state it refers to, and the folder with the sessions and preferences goes last.
struct Bench {
    QTemporaryDir temp;
    std::unique_ptr<AppState> state;
    std::unique_ptr<CullScreen> screen;

    void open(std::vector<MediaItem> items)
    {
        AppState::Environment environment;
        environment.sessionDirectory = temp.path() + "/sessions";
        environment.preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
        environment.videoOutput = VideoPlayer::Output::Headless;
        state = std::make_unique<AppState>(std::move(environment));
        state->selectCard(CardInfo{temp.path(), "BENCH", "BENCH"});
        // Session and phase are set directly, without a scan, and before the screen is built on
        // the state, so the screen starts out on a card already being culled.
        AppStateTestAccess::setSession(*state, std::make_unique<CullSession>(std::move(items), QSet<QString>{}, 0));
        AppStateTestAccess::setPhase(*state, AppPhase::culling());
        screen = std::make_unique<CullScreen>(*state);
        screen->resize(1920, 1080);
        screen->show();
        state->prefetchAroundCurrent();
    }
    QString currentId() const { return state->session()->currentItem()->id(); }
    bool cached(const QString& id) const { return state->pipeline().screenOrder().result().contains(id); }
};

void keyToFrame(const std::vector<MediaItem>& items)
{
    Bench bench;
    bench.open(items);
    PaintClock clock(bench.screen->picture());
    std::vector<double> ms;
    for (int step = 0; step < 200; ++step) {
        // Prefetched: the next shot's screen image is in the cache before the key.
        const qint64 next = (bench.state->session()->currentIndex() + 1) % qint64(items.size());
        // At the last shot there is no next one to step to, so the cursor goes back to the first
        // and its picture is awaited, outside the timing. With 100 shots this lets the 200 steps
        // run on.
        if (next == 0) {
            bench.state->session()->jump(0);
            bench.state->cursorMoved();
            BenchCards::spin([&] { return !bench.screen->isStale() && !bench.screen->currentImage().isNull(); });
        }
        const QString id = bench.state->session()->items()[size_t(bench.state->session()->currentIndex() + 1)].id();
        BenchCards::spin([&] { return bench.cached(id); });
        // The condition never holds, so this spends its full 5 ms letting work left over from the
        // previous step run, rather than inside the next measurement.
        BenchCards::spin([] { return false; }, 5);
        // Copies of a QImage share one cacheKey as long as none is modified, so the key tells this
        // very cached picture from the previous shot's and from a thumbnail.
        QImage expected = *bench.state->pipeline().cachedScreenImage(bench.state->session()->items()[size_t(
                                                                          bench.state->session()->currentIndex() + 1)])
                               .result();
        bool shown = false;
        Clock timer;
        clock.painted = [&](const QImage& image, bool rough) {
            if (!shown && !rough && image.cacheKey() == expected.cacheKey()) {
                shown = true;
                ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        };
        timer.start();
        bench.state->handleKeyDown(KeyEvent::of(KeyEvent::Key::right));
        if (!BenchCards::spin([&] { return shown; }, 5000)) {
            std::printf("key → frame: step %d never showed its picture\n", step);
            return;
        }
        // The callback refers to shown, timer and expected, which end with this iteration; a later
        // paint must not reach them.
        clock.painted = nullptr;
    }
    std::printf("key → frame (prefetched, 200 steps): median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0));
}

void holding(const std::vector<MediaItem>& items)
{
    Bench bench;
    bench.open(items);
    BenchCards::spin([&] { return !bench.screen->currentImage().isNull() && !bench.screen->isStale(); });
    PaintClock clock(bench.screen->picture());
    int sharpFirst = 0, steps = 0;
    double longestStale = 0;
    // Starts as true so that paints before the first key are not counted as a step's first paint.
    bool firstPaintSeen = true;
    Clock sinceStep;
    bool staleOpen = false;
    QString stepId;
    // The first paint after a key decides whether the step counts as sharp. If it was rough,
    // staleOpen stays set until a sharp paint closes it and gives the time since the key. A step
    // that is not painted before the next key counts in steps but not in sharpFirst.
    clock.painted = [&](const QImage& image, bool rough) {
        if (image.isNull())
            return;
        if (!firstPaintSeen) {
            firstPaintSeen = true;
            if (!rough)
                ++sharpFirst;
            else
                staleOpen = true;
        }
        if (staleOpen && !rough) {
            staleOpen = false;
            longestStale = std::max(longestStale, double(sinceStep.nsecsElapsed()) / 1e6);
        }
    };
    Clock wall;
    wall.start();
    for (int step = 1; step < int(items.size()); ++step) {
        // 12 steps a second, as a held key repeats.
        BenchCards::spin([&] { return wall.elapsed() >= step * 1000 / 12; }, 2000);
        // The previous step was overtaken while still rough, so its stale time ends here, before
        // sinceStep is restarted for the new one.
        if (staleOpen)
            longestStale = std::max(longestStale, double(sinceStep.nsecsElapsed()) / 1e6);
        staleOpen = false;
        firstPaintSeen = false;
        sinceStep.start();
        bench.state->handleKeyDown(KeyEvent::of(KeyEvent::Key::right));
        ++steps;
    }
    BenchCards::spin([&] { return firstPaintSeen && !staleOpen; }, 5000);
    std::printf("holding → at 12 steps/s over %zu shots of 24 MP JPEGs: %.1f %% sharp on first paint, "
                "longest stale %.0f ms\n",
                items.size(), 100.0 * sharpFirst / steps, longestStale);
}

void filmstrip()
{
    std::vector<MediaItem> items;
    QTemporaryDir dir;
    const std::vector<MediaItem> small = jpegCard(dir.path(), 50, QSize(672, 448));
    for (int i = 0; i < 10000; ++i) {
        const MediaItem& file = small[size_t(i % 50)];
        // Ten thousand ids over fifty files: shot-0 and shot-50 share a JPEG but are separate
        // shots to the session, which spares writing a full card.
        items.emplace_back(QStringLiteral("shot-%1").arg(i), MediaKind::photo, std::nullopt, *file.previewURL(),
                           std::nullopt);
    }
    Bench bench;
    Clock shown;
    shown.start();
    bench.open(items);
    FilmstripView* strip = bench.screen->filmstrip();
    BenchCards::spin([&] { return strip->loadedThumbnails() > 0; });
    const double showMs = double(shown.nsecsElapsed()) / 1e6;
    const qint64 before = strip->thumbnailRequests();
    const auto [first, last] = strip->visibleRange();
    Clock stepping;
    double stepNs = 0;
    for (int i = 0; i < 100; ++i) {
        stepping.start();
        bench.state->handleKeyDown(KeyEvent::of(KeyEvent::Key::right));
        // repaint() paints at once instead of queueing, so the strip's drawing falls within the
        // step's time. The wait for the glide comes after the reading and is left out.
        strip->repaint();
        stepNs += double(stepping.nsecsElapsed());
        BenchCards::spin([&] { return !strip->isGliding(); });
    }
    const qint64 asked = strip->thumbnailRequests() - before;
    // The 100 keys above left the cursor on shot 100, so 9,899 more moves end on the last, 9,999.
    // Waiting on the glide only at every hundredth keeps the walk short.
    for (int i = 100; i < 9999; ++i) {
        bench.state->session()->advance();
        bench.state->cursorMoved();
        if (i % 100 == 0)
            BenchCards::spin([&] { return !strip->isGliding(); });
    }
    BenchCards::spin([&] { return !strip->isGliding(); });
    // Two seconds of event handling with nothing to wait for, so that thumbnail loads still under
    // way settle before memory is read.
    BenchCards::spin([] { return false; }, 2000);
    std::printf("filmstrip on 10,000 shots: shown in %.0f ms, %.2f ms per step (key, strip repaint), "
                "%lld thumbnails asked for in 100 steps (%lld cells in view), %ld MB resident after walking\n",
                showMs, stepNs / 100 / 1e6, static_cast<long long>(asked), static_cast<long long>(last - first + 1),
                residentKilobytes() / 1024);
}

void releaseAfterHolding()
{
    QTemporaryDir dir;
    QString error;
    if (!SampleCard::write(dir.path(), {64, 16, 1}, &error)) {
        std::printf("release after holding →: no sample card (%s)\n", qUtf8Printable(error));
        return;
    }
    std::vector<MediaItem> items = Pairing::pair(CardScanner::listFiles(dir.path(), FileManager::defaultManager()));
    sortByShotOrder(items);
    constexpr int steps = 40;
    // The hold starts on index 0 and ends on index 40, so at least 41 shots are needed.
    if (int(items.size()) <= steps) {
        std::printf("release after holding →: sample card too short\n");
        return;
    }
    const MediaItem target = items[size_t(steps)];
    for (const MediaItem& item : items)  // warm the page cache
        ImageDecoder::decode(item.displayURL(), 256);
    std::vector<double> idle, released;
    for (int round = 0; round < 5; ++round) {
        {
            // A new pipeline each round has no image cached, so this times a full decode with
            // nothing competing. The scope ends it before the window opens, so it takes nothing
            // from the hold that follows.
            DecodePipeline pipeline;
            Clock timer;
            timer.start();
            pipeline.screenImage(target, AppState::screenPixelSize()).waitForFinished();
            idle.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        // Opened anew each round, so that no round finds the target already decoded by the one
        // before.
        Bench bench;
        bench.open(items);
        BenchCards::spin([&] { return !bench.screen->currentImage().isNull() && !bench.screen->isStale(); });
        Clock wall;
        wall.start();
        for (int step = 1; step <= steps; ++step) {
            BenchCards::spin([&] { return wall.elapsed() >= step * 33; }, 2000);
            bench.state->handleKeyDown(KeyEvent::of(KeyEvent::Key::right));
        }
        // Starts right after the fortieth key, which stands for the release; at 33 ms a step that
        // is about 1320 ms into the hold.
        Clock sinceRelease;
        sinceRelease.start();
        if (!BenchCards::spin([&] { return !bench.screen->isStale() && !bench.screen->currentImage().isNull(); })) {
            std::printf("release after holding →: the shot never showed sharp\n");
            return;
        }
        released.push_back(double(sinceRelease.nsecsElapsed()) / 1e6);
    }
    // With five rounds, percentile 0 is the fastest and 1 the slowest. The last figure divides one
    // median by the other; it is not the median of the rounds' ratios.
    std::printf("release after holding → for %d steps at 33 ms (%s): sharp after %.0f ms (%.0f–%.0f), idle decode "
                "%.0f ms: %.2f× idle (medians of 5)\n",
                steps, qUtf8Printable(target.filename()), percentile(released, 0.5), percentile(released, 0),
                percentile(released, 1), percentile(idle, 0.5), percentile(released, 0.5) / percentile(idle, 0.5));
}

}

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, as that is when Qt picks its platform plugin.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::printf("cores: %d, screen pixel height %d\n", QThread::idealThreadCount(), AppState::screenPixelSize().height());
    const QStringList only = application.arguments().mid(1);
    const auto wanted = [&](const char* part) { return only.isEmpty() || only.contains(QLatin1String(part)); };
    // Both parts use the same 100 JPEGs of 6000 × 4000, which are slow to encode, so they are
    // written once, and only when one of the two is asked for.
    if (wanted("key-to-frame") || wanted("holding")) {
        QTemporaryDir dir;
        const std::vector<MediaItem> card = jpegCard(dir.path(), 100, QSize(6000, 4000));
        if (wanted("key-to-frame"))
            keyToFrame(card);
        if (wanted("holding"))
            holding(card);
    }
    if (wanted("filmstrip"))
        filmstrip();
    if (wanted("release"))
        releaseAfterHolding();
    return 0;
}
