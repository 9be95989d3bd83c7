/*
 * Plays a short generated clip through the mpv-backed player and checks loading, time, seeking,
 * the end of the clip, failures and destruction. The suite encodes the clip once, and each test
 * builds its own player on it, mostly with headless output. Results arrive as signals through the
 * event loop, so the tests attach spies before the call that causes them and then wait. The last
 * test supplies a render context of its own and draws a frame in software.
 */
#include "SampleEncoders.h"
#include "TestApplication.h"
#include "media/MpvModule.h"
#include "media/VideoPlayer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <mpv/render.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// An upper limit for slow machines, not a delay: the waits return as soon as their condition
// holds.
constexpr int kWaitMs = 15000;

class VideoPlayerTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests. The application object comes first, because the later
    // waits need an event loop.
    static void SetUpTestSuite()
    {
        testApplication();
        s_dir = new QTemporaryDir;
        s_clip = s_dir->filePath(QStringLiteral("clip.mp4"));
        // 25 frames a second: 1.25 s falls between two frames, so an exact seek is really tested.
        SampleEncoders::VideoOptions options;
        options.width = 160;
        options.height = 120;
        options.seconds = 2.0;
        options.frameRate = 25;
        QString error;
        ASSERT_TRUE(SampleEncoders::writeVideo(s_clip, options, &error)) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        // Deleting the directory object also removes the clip from disk.
        delete s_dir;
        s_dir = nullptr;
    }

    // A headless player with the two-second clip loaded, paused at the start.
    std::unique_ptr<VideoPlayer> openClip()
    {
        auto player = std::make_unique<VideoPlayer>(VideoPlayer::Output::Headless);
        QSignalSpy loaded(player.get(), &VideoPlayer::loaded);
        player->open(s_clip);
        // An EXPECT, since gtest's ASSERT macros return without a value and this method has to
        // return a player.
        EXPECT_TRUE(loaded.wait(kWaitMs)) << "the clip did not load";
        return player;
    }

    // A pointer, so that the directory is made in SetUpTestSuite() and not during static
    // initialisation.
    static QTemporaryDir* s_dir;
    static QString s_clip;
};

QTemporaryDir* VideoPlayerTest::s_dir = nullptr;
QString VideoPlayerTest::s_clip;

TEST_F(VideoPlayerTest, OpensPausedAndLearnsTheDuration)
{
    auto player = std::make_unique<VideoPlayer>(VideoPlayer::Output::Headless);
    QSignalSpy duration(player.get(), &VideoPlayer::durationChanged);
    // NaN stands for a duration not known yet; the finite check below relies on that.
    EXPECT_TRUE(std::isnan(player->duration()));
    player->open(s_clip);
    // Waits for both, since being loaded does not by itself mean that the duration is known.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isLoaded() && std::isfinite(player->duration()); }, kWaitMs));
    EXPECT_NEAR(player->duration(), 2.0, 0.05);
    EXPECT_FALSE(duration.isEmpty());
    EXPECT_EQ(player->rate(), 0.0);
    EXPECT_EQ(player->currentTime(), 0.0);
}

TEST_F(VideoPlayerTest, PlaysReportsTimeAndPauses)
{
    auto player = openClip();
    QSignalSpy rates(player.get(), &VideoPlayer::rateChanged);
    QSignalSpy times(player.get(), &VideoPlayer::timeReported);

    player->play();
    // play() changes the reported rate at once, with no event loop in between.
    EXPECT_EQ(player->rate(), 1.0);
    // Three reports give the loop below at least two pairs to compare, and 0.2 s shows that the
    // clock has moved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return times.size() >= 3 && player->currentTime() > 0.2; }, kWaitMs));
    for (int i = 1; i < times.size(); ++i)
        EXPECT_GE(times.at(i).at(0).toDouble(), times.at(i - 1).at(0).toDouble());

    player->pause();
    EXPECT_EQ(player->rate(), 0.0);
    // At least two, not exactly two: the first and last values matter here, not what may come
    // between them.
    ASSERT_GE(rates.size(), 2);
    EXPECT_EQ(rates.first().at(0).toDouble(), 1.0);
    EXPECT_EQ(rates.last().at(0).toDouble(), 0.0);

    // Paused, the clock stands still and the periodic report stops.
    const double stopped = player->currentTime();
    // Counted after pausing, so any report during the 400 ms wait shows up as a difference.
    const qsizetype reports = times.size();
    QTest::qWait(400);
    EXPECT_EQ(player->currentTime(), stopped);
    EXPECT_EQ(times.size(), reports);
}

TEST_F(VideoPlayerTest, SeeksExactlyAndReportsTheTime)
{
    auto player = openClip();
    QSignalSpy times(player.get(), &VideoPlayer::timeReported);

    player->seek(1.25);
    // Read before the event loop runs, so this is the requested time and not yet a position that
    // was reached.
    EXPECT_NEAR(player->currentTime(), 1.25, 1e-6) << "a seek under way answers with its target";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !times.isEmpty(); }, kWaitMs));
    // At 25 frames a second, 1.25 s is frame 31.25. Snapping to a frame would give 1.24 or 1.28,
    // both outside the tolerance of 0.001.
    EXPECT_NEAR(times.last().at(0).toDouble(), 1.25, 0.001);
    EXPECT_NEAR(player->currentTime(), 1.25, 0.001);
    EXPECT_EQ(player->rate(), 0.0);
}

TEST_F(VideoPlayerTest, SeekBeforeTheStartGoesToTheStart)
{
    auto player = openClip();
    player->seek(1.0);
    // Leaves the start first; from 0 a seek to 0 could not be told from one that did nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(player->currentTime() - 1.0) < 0.001; }, kWaitMs));

    // mpv itself would read a negative time as counted back from the end.
    QSignalSpy times(player.get(), &VideoPlayer::timeReported);
    // Counted from the end of a two-second clip, -1.0 would be 1.0, exactly where the player
    // stands now, so only a result of 0.0 shows that the time was limited to the start.
    player->seek(-1.0);
    ASSERT_TRUE(times.wait(kWaitMs));
    EXPECT_NEAR(times.last().at(0).toDouble(), 0.0, 0.001);
    EXPECT_NEAR(player->currentTime(), 0.0, 0.001);
}

TEST_F(VideoPlayerTest, SeekAskedBeforeLoadingIsAppliedOnceLoaded)
{
    auto player = std::make_unique<VideoPlayer>(VideoPlayer::Output::Headless);
    QSignalSpy times(player.get(), &VideoPlayer::timeReported);
    player->open(s_clip);
    // No event loop runs between open() and seek(), so the player has to keep the target until the
    // clip is loaded.
    player->seek(1.25);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isLoaded() && !times.isEmpty(); }, kWaitMs));
    EXPECT_NEAR(times.last().at(0).toDouble(), 1.25, 0.001);
    EXPECT_NEAR(player->currentTime(), 1.25, 0.001);
}

TEST_F(VideoPlayerTest, StopsOnTheLastFrameAtTheEnd)
{
    auto player = openClip();
    QSignalSpy end(player.get(), &VideoPlayer::endReached);
    QSignalSpy rates(player.get(), &VideoPlayer::rateChanged);
    // Leaves about 0.3 s to play, which keeps the test short.
    player->seek(1.7);
    player->play();
    ASSERT_TRUE(end.wait(kWaitMs));
    EXPECT_EQ(player->rate(), 0.0);
    EXPECT_EQ(rates.last().at(0).toDouble(), 0.0);
    EXPECT_TRUE(player->isLoaded()) << "the clip stays open on its last frame";
    // The last of 50 frames starts at 49 / 25 = 1.96 s. The lower limit shows that the clip played
    // on from 1.7 and did not jump back to the start, the upper one that the time stays within the
    // clip.
    EXPECT_GT(player->currentTime(), 1.8);
    EXPECT_LE(player->currentTime(), player->duration() + 0.001);
}

// One player serves clip after clip: the next starts paused at 0 at normal speed, whatever the
// one before was left at, and a stopped player reports nothing more.
TEST_F(VideoPlayerTest, TheNextClipStartsAfreshAndStopEndsReports)
{
    auto player = openClip();
    // Speed, position and playing are all moved off their defaults, so anything carried over into
    // the next clip will show.
    player->setSpeed(2.0);
    player->seek(1.25);
    player->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->currentTime() > 1.4; }, kWaitMs));

    QSignalSpy loaded(player.get(), &VideoPlayer::loaded);
    player->open(s_clip);
    // These three are checked before any waiting: open() itself must reset what the player
    // reports, not the later load.
    EXPECT_EQ(player->rate(), 0.0);
    EXPECT_EQ(player->currentTime(), 0.0);
    EXPECT_FALSE(player->isLoaded());
    ASSERT_TRUE(loaded.wait(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::isfinite(player->duration()); }, kWaitMs));
    EXPECT_NEAR(player->duration(), 2.0, 0.05);
    // If playback had carried over, 200 ms would move the time well past the 0.05 s allowed below.
    QTest::qWait(200);
    EXPECT_EQ(player->rate(), 0.0) << "the clip before was playing; this one waits for play()";
    EXPECT_LT(player->currentTime(), 0.05);
    player->play();
    EXPECT_EQ(player->rate(), 1.0) << "the clip before played at double speed";
    // The new clip must really run after play(), not merely report a rate of 1.0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->currentTime() > 0.2; }, kWaitMs));

    // Attached just before stop(), so reports from the playback above are not counted.
    QSignalSpy times(player.get(), &VideoPlayer::timeReported);
    player->stop();
    EXPECT_FALSE(player->isLoaded());
    EXPECT_EQ(player->rate(), 0.0);
    QTest::qWait(300);
    EXPECT_TRUE(times.isEmpty());
    EXPECT_EQ(player->currentTime(), 0.0);
}

struct BadFile {
    const char* name;
    QByteArray bytes; // written to the file; a null array leaves nothing there
    bool folder = false;
};

void PrintTo(const BadFile& value, std::ostream* out) { *out << value.name; }

class VideoPlayerFailureTest : public VideoPlayerTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(VideoPlayerFailureTest, ReportsFailureAndStaysUsable)
{
    const BadFile& bad = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("CLIP.MP4"));
    // A folder or a file takes the path, or nothing does. QByteArray("") is empty but not null, so
    // the "Empty" row writes a file of no bytes while "Missing" writes none.
    if (bad.folder)
        QDir(dir.path()).mkdir(QStringLiteral("CLIP.MP4"));
    else if (!bad.bytes.isNull()) {
        // Lives only in this block, so the bytes are flushed and the file is closed before the
        // player opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bad.bytes);
    }

    auto player = std::make_unique<VideoPlayer>(VideoPlayer::Output::Headless);
    QSignalSpy failed(player.get(), &VideoPlayer::failed);
    QSignalSpy loaded(player.get(), &VideoPlayer::loaded);
    player->open(path);
    // Asked for while the file is still being opened; a pending play() must not hide the failure
    // or leave the player half started.
    player->play();
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_FALSE(failed.first().at(0).toString().isEmpty());
    EXPECT_TRUE(player->hasFailed());
    EXPECT_FALSE(player->isLoaded());
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_TRUE(std::isnan(player->duration()));
    EXPECT_EQ(player->currentTime(), 0.0);

    // The same player still opens a good clip afterwards.
    player->open(s_clip);
    // loaded was still empty above, so this signal can belong only to the good clip.
    ASSERT_TRUE(loaded.wait(kWaitMs));
    EXPECT_FALSE(player->hasFailed());
    // Still the one failure from before; opening the good clip has added none.
    EXPECT_EQ(failed.size(), 1);
}

// The playlist is readable text that names another local file, and it has to fail instead of
// leading the player there. In TruncatedHeader the length 16 is given because the bytes contain
// zeros, at which the array would otherwise end, and the literal is split so that \x18 does not
// swallow the f that follows.
INSTANTIATE_TEST_SUITE_P(BadFiles, VideoPlayerFailureTest,
                         ::testing::Values(BadFile{"Missing", QByteArray()},
                                           BadFile{"Empty", QByteArray("")},
                                           BadFile{"Garbage", QByteArray(64 * 1024, '\x5a')},
                                           BadFile{"TruncatedHeader", QByteArray("\0\0\0\x18" "ftypmp42\0\0\0\0", 16)},
                                           BadFile{"Playlist", QByteArray("#EXTM3U\n/etc/hostname\n")},
                                           BadFile{"Folder", QByteArray(), true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Deleting the player while mpv still has events queued for it, and from inside one of its own
// signals, must neither crash nor deliver anything afterwards (AddressSanitizer watches this).
TEST_F(VideoPlayerTest, DestructionDropsPendingCallbacks)
{
    for (int i = 0; i < 3; ++i) {
        auto* player = new VideoPlayer(VideoPlayer::Output::Headless);
        player->open(s_clip);
        player->play();
        // Waits of 0, 20 and 40 ms let the deletion fall at different moments of opening and
        // starting.
        QTest::qWait(i * 20);
        delete player;
    }
    // Runs the event loop after the players have gone, so a callback still queued for one of them
    // would be delivered now.
    QTest::qWait(100);

    auto* player = new VideoPlayer(VideoPlayer::Output::Headless);
    // Turns null when the player is destroyed, which lets the wait below notice a deletion that
    // happens inside the slot.
    QPointer<VideoPlayer> watch(player);
    // The 0.1 s threshold makes sure that playback is under way. The player is deleted while it is
    // still emitting this signal, so after emitting it must not touch its own members without
    // checking that it still exists.
    QObject::connect(player, &VideoPlayer::timeReported, player, [player](double seconds) {
        if (seconds > 0.1)
            delete player;
    });
    player->open(s_clip);
    player->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, kWaitMs));
    QTest::qWait(100);
}

// The path a view takes: nothing loads until its render context is attached; the context is
// freed when the player announces it is about to go, before the mpv core is destroyed.
TEST_F(VideoPlayerTest, RenderOutputLoadsOnceAContextIsAttachedAndDrawsFrames)
{
    auto player = std::make_unique<VideoPlayer>(VideoPlayer::Output::Render);
    ASSERT_NE(player->handle(), nullptr);
    QSignalSpy loaded(player.get(), &VideoPlayer::loaded);
    player->open(s_clip);
    QTest::qWait(300);
    EXPECT_TRUE(loaded.isEmpty()) << "loading before a view can draw would leave the clip without a picture";

    const MpvFunctions* mpv = MpvModule::functions();
    ASSERT_NE(mpv, nullptr) << MpvModule::loadError().toStdString();
    mpv_render_context* context = nullptr;
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param create[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    ASSERT_GE(mpv->renderContextCreate(&context, player->handle(), create), 0);
    bool freed = false;
    // The player needs a slot like this from whoever made the context, because the context has to
    // be freed while the mpv core is still alive.
    QObject::connect(player.get(), &VideoPlayer::aboutToTerminate, [&] {
        mpv->renderContextFree(context);
        freed = true;
    });

    // Comes after the context exists, since this call is what lets the waiting clip load.
    player->renderContextAttached();
    ASSERT_TRUE(loaded.wait(kWaitMs));

    int size[] = {64, 48};
    char format[] = "rgb0";
    // Bytes from one row to the next: 64 pixels of four bytes each, 256 in all, which matches the
    // uint32_t buffer without padding.
    size_t stride = 64 * 4;
    const uint32_t sentinel = 0x5a5a5a5a;
    std::vector<uint32_t> pixels(64 * 48, sentinel);
    mpv_render_param render[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, pixels.data()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    // Rendering before mpv announces a new frame could leave the buffer without a picture, so the
    // test polls for the flag first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (mpv->renderContextUpdate(context) & MPV_RENDER_UPDATE_FRAME) != 0; }, kWaitMs));
    ASSERT_GE(mpv->renderContextRender(context, render), 0);
    // Index 64 * 24 + 32 = 1568 is row 24, column 32, the middle of the picture. A changed value
    // there shows that a frame was drawn over the fill.
    EXPECT_NE(pixels[64 * 24 + 32], sentinel);

    // Destroyed by hand while context and freed still exist, because the slot above holds both by
    // reference.
    player.reset();
    EXPECT_TRUE(freed);
}

} // namespace
