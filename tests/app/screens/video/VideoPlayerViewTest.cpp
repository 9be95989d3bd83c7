/*
 * Drives the video view on a virtual X server with real OpenGL and judges it by the pixels it
 * shows. The clips are encoded on the spot with a grey level that depends on time, so a grabbed
 * pixel can be compared with the player's clock. Server and OpenGL probe are set up once per
 * process, the clips once per suite, and the state, window and view anew for each test. A derived
 * fixture feeds the view unplayable files. The last suite starts this same executable as a child
 * process and follows its X server through /proc.
 */
#include "screens/video/VideoPlayerView.h"

#include "AppStateTestAccess.h"
#include "SampleEncoders.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "XvfbDisplay.h"
#include "media/VideoPlayer.h"
#include "screens/video/VideoSurface.h"
#include "screens/video/VideoTimeline.h"
#include "session/CullSession.h"
#include "state/AppState.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

// An upper limit for the waits, which return as soon as their condition holds.
constexpr int kWaitMs = 20000;
constexpr int kFrameRate = 25;
// 6 s at 25 frames a second make 150 frames, so each frame is 255 / 149, about 1.7 grey levels,
// brighter than the one before.
constexpr double kRampSeconds = 6.0;
// Two frames of the ramp, in grey levels: how far a picture may be from the time it is checked at.
constexpr int kGreyTolerance = 5;

// The grey of the rising ramp at a time: the frame shown then (mpv shows a frame from its start).
int rampGrey(double seconds, double clipSeconds = kRampSeconds)
{
    // The clip needs at least two frames, as the last line divides by frames - 1.
    const int frames = int(std::lround(clipSeconds * kFrameRate));
    // The small addend keeps a time on a frame boundary from falling into the frame before through
    // rounding; the clamp holds the last frame at and after the end. For example 1.5 s gives 37.5,
    // so frame 37 and grey 63.
    const int frame = std::clamp(int(std::floor(seconds * kFrameRate + 1e-6)), 0, frames - 1);
    return int(std::lround(255.0 * frame / (frames - 1)));
}

// Gives each test a fresh state whose current shot is RAMP.MP4, and a 480 x 270 window with the
// view in it. The helpers poll with a running event loop, because loading, playing and drawing go
// on while the test waits.
class VideoPlayerViewTest : public ::testing::Test {
protected:
    // One X server for the process, which the application object connects to; every suite of
    // this fixture sets up in the same process. It is stopped when the process exits.
    static std::string serverProblem()
    {
        // Static, so the server outlives the suites and is destroyed with the other static objects
        // at exit.
        static XvfbDisplay display;
        // The result is kept with the server: a later suite gets the same answer without a second
        // start or probe.
        static const std::string problem = []() -> std::string {
            if (!display.start())
                return "no X server for OpenGL: " + display.problem().toStdString();
            // Has to follow the start of the server, or the application object would have no
            // display to connect to.
            widgetTestApplication();
            // Tries a real context once, so that a machine without OpenGL skips the tests instead
            // of failing each of them.
            QOpenGLContext probe;
            QOffscreenSurface surface;
            surface.create();
            if (!probe.create() || !probe.makeCurrent(&surface))
                return "no OpenGL on the X server";
            probe.doneCurrent();
            return {};
        }();
        return problem;
    }

    // Runs once for each suite built on this fixture, so the clips are encoded again for the
    // derived one.
    static void SetUpTestSuite()
    {
        s_problem = serverProblem();
        // s_dir stays null here; SetUp skips on the same condition before a test can ask for a
        // path.
        if (!s_problem.empty())
            return;
        s_dir = new QTemporaryDir;
        SampleEncoders::VideoOptions ramp;
        ramp.width = 320;
        ramp.height = 180;
        ramp.seconds = kRampSeconds;
        ramp.frameRate = kFrameRate;
        ramp.picture = SampleEncoders::VideoOptions::Picture::RisingGrey;
        write("RAMP.MP4", ramp);
        // Copies size and frame rate from the ramp; 3 s make 75 frames, with a step of about 3.4
        // grey levels.
        SampleEncoders::VideoOptions falling = ramp;
        falling.seconds = 3.0;
        falling.picture = SampleEncoders::VideoOptions::Picture::FallingGrey;
        write("FALL.MP4", falling);
        SampleEncoders::VideoOptions turned;
        turned.seconds = 2.0;
        turned.rotationDegrees = 90;
        write("TURNED.MOV", turned);

        // The MP4 muxer writes the index last, so the first half of the file holds nothing playable.
        QFile whole(path("RAMP.MP4"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        // Both broken files are flushed and closed when their QFile objects go out of scope,
        // before the first test opens them.
        QFile cut(path("CUT.MP4"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(bytes.size() / 2));
        QFile text(path("TEXT.MP4"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a video, only text\n");
    }
    static void TearDownTestSuite()
    {
        // Deleting the directory object removes the clips too. After a skipped setup the pointer
        // is null and this does nothing.
        delete s_dir;
        s_dir = nullptr;
    }

    static void write(const char* name, const SampleEncoders::VideoOptions& options)
    {
        QString error;
        // A fatal assertion leaves only this function, so the suite's setup goes on to the next
        // clip, with the failure recorded.
        ASSERT_TRUE(SampleEncoders::writeVideo(path(name), options, &error)) << error.toStdString();
    }
    static QString path(const char* name) { return s_dir->filePath(QString::fromLatin1(name)); }
    static MediaItem clip(const char* name)
    {
        return MediaItem(QString::fromLatin1(name), MediaKind::video, std::nullopt, std::nullopt, path(name));
    }

    void SetUp() override
    {
        // Skipping here keeps the test body from running; TearDown still runs and finds empty
        // pointers.
        if (!s_problem.empty())
            GTEST_SKIP() << s_problem;
        AppState::Environment environment;
        // Sessions and preferences go to a directory of this test's own, so no test sees what
        // another saved.
        environment.sessionDirectory = m_temp.path() + "/sessions";
        environment.preferences = std::make_shared<Preferences>(m_temp.path() + "/Kestrel.conf");
        state = std::make_unique<AppState>(std::move(environment));
        // Culling a card whose current shot is a clip, so the keys reach the player.
        AppStateTestAccess::setSession(*state, std::make_unique<CullSession>(std::vector<MediaItem>{clip("RAMP.MP4")},
                                                                             QSet<QString>{}, 0));
        AppStateTestAccess::setPhase(*state, AppPhase::culling());
        window = std::make_unique<QWidget>();
        window->resize(480, 270);
        area = new QWidget(window.get());
        area->setGeometry(window->rect());
        // Owned by its parent widget, like the area; showIn moves it to the area it is given,
        // which is itself a child of the window.
        view = new VideoPlayerView(*state, window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The window goes first and takes the view with it, as the view was built on the state.
        window.reset();
        state.reset();
    }

    // Shows a clip in the view and waits until it plays with its picture drawn.
    VideoPlayer& play(const char* name)
    {
        // The returned reference stays usable when the next clip is set, as one player serves them
        // all, but not after returnToCardScreen.
        view->showIn(area, clip(name));
        VideoPlayer* player = state->videoPlayer();
        EXPECT_NE(player, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return player->isLoaded() && player->currentTime() > 0.1; }, kWaitMs))
            << name << " did not start playing";
        return *player;
    }

    // What the user sees of the view: the picture with whatever lies over it.
    QImage picture() { return view->grab().toImage(); }
    // Grabs the view anew at each call, so a wait condition that calls it sees the current
    // picture.
    int centreGrey() { return qGray(picture().pixel(view->width() / 2, view->height() / 2)); }
    // Samples a grid with 20 pixels between points instead of each pixel: 24 x 14 points in a 480
    // x 270 view. Up to 8 of 255 in each channel still counts as black.
    bool isBlack()
    {
        const QImage image = picture();
        for (int y = 5; y < image.height(); y += 20) {
            for (int x = 5; x < image.width(); x += 20) {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) > 8 || qGreen(p) > 8 || qBlue(p) > 8)
                    return false;
            }
        }
        return true;
    }
    // Pauses with Space and waits until the picture shows the time the player stands at.
    double pauseWithSpace(VideoPlayer& player)
    {
        EXPECT_TRUE(state->handleKeyDown(KeyEvent::of(KeyEvent::Key::space)));
        // Checked without a wait: the key has to take effect within handleKeyDown.
        EXPECT_EQ(player.rate(), 0.0);
        return settle(player);
    }
    // Polls until the centre of the picture has the grey that greyAt gives for the player's time,
    // and returns that time. A clip other than the six-second ramp needs its own greyAt. After a
    // timeout the failure is recorded and the last time read is returned.
    double settle(VideoPlayer& player, const std::function<int(double)>& greyAt = [](double t) { return rampGrey(t); })
    {
        double at = -1;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Read again on each poll, so that picture and clock are compared at nearly the
                // same moment.
                at = player.currentTime();
                return std::abs(centreGrey() - greyAt(at)) <= kGreyTolerance;
            },
            kWaitMs))
            << "the picture shows grey " << centreGrey() << ", the clip at " << at << " s is " << greyAt(at);
        return at;
    }
    // The events are delivered synchronously, so the timeline can be checked on the next line.
    // sendEvent does not take ownership, hence the stack objects.
    void hover(bool over)
    {
        if (over) {
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)));
            QApplication::sendEvent(view, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(view, &leave);
        }
    }

    // Empty when the X server and OpenGL are usable, otherwise the reason for skipping.
    static std::string s_problem;
    static QTemporaryDir* s_dir;

    QTemporaryDir m_temp;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    // Neither this nor the view is owned here; both pointers dangle once the window is reset.
    QWidget* area = nullptr;
    VideoPlayerView* view = nullptr;
};

std::string VideoPlayerViewTest::s_problem;
QTemporaryDir* VideoPlayerViewTest::s_dir = nullptr;

TEST_F(VideoPlayerViewTest, ShowsThePictureOfTheTimePlayingAndPlaysOn)
{
    VideoPlayer& player = play("RAMP.MP4");
    EXPECT_EQ(view->parentWidget(), area);
    EXPECT_EQ(view->geometry(), area->rect());
    const int early = centreGrey();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentTime() > 1.5; }, kWaitMs));
    // 20 levels are about 12 frames, or half a second of the ramp.
    EXPECT_TRUE(QTest::qWaitFor([&] { return centreGrey() > early + 20; }, kWaitMs)) << "the picture does not move on";
    pauseWithSpace(player);
}

TEST_F(VideoPlayerViewTest, SpacePausesTheFrameAndKResumes)
{
    VideoPlayer& player = play("RAMP.MP4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentTime() > 0.5; }, kWaitMs));
    pauseWithSpace(player);
    const int paused = centreGrey();
    // Playing on for 400 ms would pass 10 frames and raise the grey by about 17 levels, so a
    // running clip cannot go unnoticed.
    QTest::qWait(400);
    EXPECT_EQ(centreGrey(), paused) << "the picture changed while paused";

    EXPECT_TRUE(state->handleKeyDown(KeyEvent::typed("k")));
    EXPECT_GT(player.rate(), 0.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return centreGrey() > paused + 10; }, kWaitMs)) << "K did not resume";
}

TEST_F(VideoPlayerViewTest, LAndJMoveTwoSecondsExactly)
{
    VideoPlayer& player = play("RAMP.MP4");
    // Starting early leaves room for the two seconds forward inside the six-second clip.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentTime() > 0.7; }, kWaitMs));
    const double start = pauseWithSpace(player);

    EXPECT_TRUE(state->handleKeyDown(KeyEvent::typed("l")));
    // The player has to report the target at once, before the new frame is drawn; settle then
    // checks that the picture arrives there too. Two seconds are 50 frames, some 86 grey levels,
    // far beyond the tolerance.
    EXPECT_DOUBLE_EQ(player.currentTime(), start + 2.0);
    EXPECT_DOUBLE_EQ(settle(player), start + 2.0);

    EXPECT_TRUE(state->handleKeyDown(KeyEvent::typed("j")));
    EXPECT_DOUBLE_EQ(player.currentTime(), start);
    EXPECT_DOUBLE_EQ(settle(player), start);
}

// Stored 320 x 180 with a bright block in its top left corner, shown turned 90 degrees clockwise:
// upright it stands 180 x 320, pillar-boxed in the wide view, with the block at its top right.
TEST_F(VideoPlayerViewTest, ShowsATurnedClipUpright)
{
    VideoPlayer& player = play("TURNED.MOV");
    EXPECT_TRUE(state->handleKeyDown(KeyEvent::of(KeyEvent::Key::space)));
    const int h = view->height();
    // For a view of 480 x 270 the picture is 151 wide and starts at x 164, so the block is looked
    // for at x 296, y 33.
    const int shownWidth = h * 180 / 320;
    const int left = (view->width() - shownWidth) / 2;
    QImage image;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            image = picture();
            return qGray(image.pixel(left + shownWidth * 7 / 8, h / 8)) > 220;
        },
        kWaitMs))
        << "no bright block at the top right of the upright picture";
    // The dark corners rule out a block that merely covers more of the picture, and the black bars
    // below rule out one stretched over the whole view.
    EXPECT_LT(qGray(image.pixel(left + shownWidth / 8, h / 8)), 200) << "top left";
    EXPECT_LT(qGray(image.pixel(left + shownWidth * 7 / 8, h * 7 / 8)), 200) << "bottom right";
    for (const int x : {4, view->width() - 5})
        EXPECT_LT(qGray(image.pixel(x, h / 2)), 8) << "the bars beside the picture are black at x " << x;
    EXPECT_GT(player.duration(), 1.9);
}

TEST_F(VideoPlayerViewTest, HoverShowsAFreshTimelineAndLeavingRemovesIt)
{
    VideoPlayer& player = play("RAMP.MP4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentTime() > 0.5; }, kWaitMs));
    pauseWithSpace(player);
    EXPECT_EQ(view->timeline(), nullptr);

    // Two rounds, so that the second shows a timeline starting over at 0 and not one that was kept
    // hidden.
    for (int entry = 0; entry < 2; ++entry) {
        hover(true);
        VideoTimeline* timeline = view->timeline();
        ASSERT_NE(timeline, nullptr);
        EXPECT_TRUE(timeline->isVisible());
        EXPECT_EQ(timeline->x(), 24);
        EXPECT_EQ(timeline->width(), view->width() - 48);
        // QRect's bottom() is the last row inside the rectangle, hence the + 1. The lower edge
        // lies 70 pixels above the view's.
        EXPECT_EQ(timeline->geometry().bottom() + 1, view->height() - 70);
        // Holds because the player is paused and sends no new time in between.
        EXPECT_EQ(timeline->position(), 0.0) << "a new timeline starts at 0 until the player reports";
        EXPECT_NEAR(timeline->duration(), kRampSeconds, 0.05);
        // The slider counts in milliseconds: 6.0 s give a maximum of 6000.
        EXPECT_EQ(timeline->maximum(), int(std::lround(timeline->duration() * 1000)));
        hover(false);
        EXPECT_EQ(view->timeline(), nullptr);
    }

    // While playing, the timeline follows the player's reports.
    hover(true);
    EXPECT_TRUE(state->handleKeyDown(KeyEvent::typed("k")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->timeline()->position() > 0.5; }, kWaitMs));
    EXPECT_NEAR(view->timeline()->value() / 1000.0, view->timeline()->position(), 0.001);
}

TEST_F(VideoPlayerViewTest, DraggingSeeksExactlyWhilePlayingOn)
{
    VideoPlayer& player = play("RAMP.MP4");
    hover(true);
    VideoTimeline* timeline = view->timeline();
    ASSERT_NE(timeline, nullptr);
    // What a drag does: the slider is held and its position moved.
    timeline->setSliderDown(true);
    // While the slider is down, each new position is emitted as a move, just as with the mouse. Of
    // the two moves, the later one has to win.
    timeline->setSliderPosition(900);
    timeline->setSliderPosition(1500);
    EXPECT_DOUBLE_EQ(player.currentTime(), 1.5);
    timeline->setSliderDown(false);
    EXPECT_EQ(player.rate(), 1.0) << "dragging neither pauses nor resumes";
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentTime() > 1.7; }, kWaitMs));
    // Only a lower bound, 63 - 5 = 58, since the clip has played on and the ramp keeps rising.
    EXPECT_GE(centreGrey(), rampGrey(1.5) - kGreyTolerance);
    EXPECT_GT(player.rate(), 0.0);
}

TEST_F(VideoPlayerViewTest, TheNextClipStartsAtItsBeginningWithNothingCarriedOver)
{
    VideoPlayer& first = play("RAMP.MP4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.currentTime() > 1.0; }, kWaitMs));
    // Double speed and a position beyond the end of the three-second clip that follows, so
    // anything carried over would show.
    first.setSpeed(2.0);
    first.seek(4.0);

    view->setItem(clip("FALL.MP4"));
    VideoPlayer* next = state->videoPlayer();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next, &first) << "one player serves every clip";
    EXPECT_EQ(next->currentTime(), 0.0);
    // The duration may not be a finite number until the clip is known, so both are awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return next->isLoaded() && std::isfinite(next->duration()); }, kWaitMs));
    EXPECT_NEAR(next->duration(), 3.0, 0.05);
    EXPECT_EQ(next->rate(), 1.0) << "the speed of the clip before carried over";
    // Paused early on, the picture is the falling ramp's at that time, not the other clip's.
    EXPECT_TRUE(state->handleKeyDown(KeyEvent::of(KeyEvent::Key::space)));
    // The falling ramp mirrors the rising one: at 0.5 s frame 12 of 75 gives 255 - 41 = 214.
    const double at = settle(*next, [](double t) { return 255 - rampGrey(t, 3.0); });
    EXPECT_LT(at, 1.0) << "the next clip did not start at its beginning";
    EXPECT_TRUE(state->handleKeyDown(KeyEvent::typed("k")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return next->currentTime() > at + 0.3; }, kWaitMs)) << "the next clip does not play";
}

TEST_F(VideoPlayerViewTest, WithoutAClipTheViewIsBlack)
{
    play("FALL.MP4");
    // Makes sure there was a picture, so that the black view afterwards is a real change.
    ASSERT_FALSE(isBlack());
    state->returnToCardScreen(); // drops the player, as leaving the shot does
    EXPECT_EQ(state->videoPlayer(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isBlack(); }, kWaitMs)) << "the last picture stays";
    hover(true);
    EXPECT_EQ(view->timeline(), nullptr);
}

// The screens take turns hosting the one view; moving it keeps its OpenGL context, so mpv's
// render context (one per player) stays as it is.
TEST_F(VideoPlayerViewTest, MovesBetweenAreasKeepingItsRenderContext)
{
    play("RAMP.MP4");
    ASSERT_NE(view->surface(), nullptr);
    const QOpenGLContext* context = view->surface()->context();
    ASSERT_NE(context, nullptr);
    // Comparing pointers alone would miss a context destroyed and replaced by one at the same
    // address, so its destruction is watched as well.
    bool destroyed = false;
    const auto watching = QObject::connect(context, &QOpenGLContext::aboutToBeDestroyed, [&] { destroyed = true; });

    auto* other = new QWidget(window.get());
    other->setGeometry(0, 0, 320, 200);
    other->show();
    // Placed in the area before the view arrives; the view has to go beneath it, which is index 0
    // in the list of children.
    auto* badge = new QWidget(other);
    badge->setGeometry(10, 10, 40, 20);
    view->hide();
    view->showIn(other, clip("FALL.MP4"));
    EXPECT_EQ(view->parentWidget(), other);
    EXPECT_EQ(view->geometry(), other->rect());
    EXPECT_EQ(other->children().indexOf(view), 0) << "the view lies beneath what the area shows over it";
    VideoPlayer* player = state->videoPlayer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isLoaded() && player->currentTime() > 0.2; }, kWaitMs));
    // The falling clip is brighter than 150 through its frame 30, about 1.2 s; the rising one
    // needs about 3.5 s to get there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return centreGrey() > 150; }, kWaitMs)) << "the falling clip is not shown";
    EXPECT_EQ(view->surface()->context(), context);
    EXPECT_FALSE(destroyed);
    // The context is destroyed later, in TearDown, when the captured local no longer exists.
    QObject::disconnect(watching);
    other->resize(300, 180);
    EXPECT_EQ(view->size(), QSize(300, 180));
}

struct BadClip {
    const char* name;
};

// Found through the namespace of its argument; without it GoogleTest would print the parameter as
// raw bytes.
void PrintTo(const BadClip& clip, std::ostream* out) { *out << clip.name; }

class VideoPlayerViewBadClipTest : public VideoPlayerViewTest, public ::testing::WithParamInterface<BadClip> {};

TEST_P(VideoPlayerViewBadClipTest, LeavesTheViewBlackAndTheNextClipPlays)
{
    // A good clip plays first, so there is a picture the failing one has to clear.
    play("RAMP.MP4");
    view->setItem(clip(GetParam().name));
    VideoPlayer* player = state->videoPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->hasFailed(); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isBlack(); }, kWaitMs)) << "the clip before still shows";
    // Gives a late frame of the earlier clip the time to appear.
    QTest::qWait(300);
    EXPECT_TRUE(isBlack()) << "a picture came back";
    hover(true);
    ASSERT_NE(view->timeline(), nullptr);
    // A failed clip still gets a timeline, with a duration of 1 s.
    EXPECT_EQ(view->timeline()->duration(), 1.0);
    hover(false);

    // The failure must not stick: the same view has to load and draw a good clip again.
    play("FALL.MP4");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isBlack(); }, kWaitMs));
}

// Test names may hold only letters, digits and underscores, so the file names with their dots are
// mapped to words.
INSTANTIATE_TEST_SUITE_P(Clips, VideoPlayerViewBadClipTest, ::testing::Values(BadClip{"CUT.MP4"}, BadClip{"TEXT.MP4"}),
                         [](const auto& info) { return std::string(info.param.name).substr(0, 3) == "CUT"
                                                           ? std::string("Truncated")
                                                           : std::string("NotAVideo"); });

// A process's name, state and parent from /proc; none once it is gone.
struct ProcessStatus {
    QString name;
    char state = 0;
    pid_t parent = 0;
};

std::optional<ProcessStatus> processStatus(pid_t pid)
{
    // Opening fails when the process is gone, which can happen at any time between listing /proc
    // and reading here.
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (name) state parent ...": the name may hold spaces and parentheses, so it ends at the last ')'.
    const QString line = QString::fromLatin1(file.readAll());
    const qsizetype open = line.indexOf(QLatin1Char('(')), close = line.lastIndexOf(QLatin1Char(')'));
    // Skips the ')' and the space after it: "812 (Xvfb) S 640 ..." gives the name Xvfb, state S
    // and parent 640.
    const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
    if (open < 0 || close < open || rest.size() < 2 || rest[0].isEmpty())
        return std::nullopt;
    return ProcessStatus{line.mid(open + 1, close - open - 1), rest[0][0].toLatin1(), pid_t(rest[1].toInt())};
}

// Finds direct children only, so it has to be called while the parent lives; after that the server
// has another parent.
std::optional<pid_t> xServerStartedBy(pid_t parent)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        const std::optional<ProcessStatus> status = processStatus(pid);
        if (status && status->name == QLatin1String("Xvfb") && status->parent == parent)
            return pid;
    }
    return std::nullopt;
}

// Gone, or ended; one that ended as this process's child is reaped.
bool hasEnded(pid_t pid)
{
    const std::optional<ProcessStatus> status = processStatus(pid);
    // Only the parent can reap a zombie. WNOHANG keeps the poll from blocking, and the status read
    // before still makes the result true.
    if (status && status->state == 'Z' && status->parent == getpid())
        waitpid(pid, nullptr, WNOHANG);
    return !status || status->state == 'Z' || status->state == 'X';
}

// While it lives, this process inherits what its children leave behind, so that a server left by a
// run is reaped here rather than kept as a zombie.
class InheritingOrphans {
public:
    // The setting applies to the whole process, so the destructor takes it back for the tests that
    // follow.
    InheritingOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~InheritingOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    InheritingOrphans(const InheritingOrphans&) = delete;
    InheritingOrphans& operator=(const InheritingOrphans&) = delete;
};

enum class RunEnd { finishes, isKilled };

void PrintTo(RunEnd end, std::ostream* out) { *out << (end == RunEnd::finishes ? "finishes" : "is killed"); }

class VideoPlayerViewXServerTest : public ::testing::TestWithParam<RunEnd> {};

// A run of one of this suite's tests, in a process of its own, leaves no X server behind: neither
// when it finishes nor when it is killed in the middle.
TEST_P(VideoPlayerViewXServerTest, EndsWithTheRunThatStartedIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    testApplication();
    // Has to be in force when the run dies, since the kernel picks the new parent of its server at
    // that moment.
    const InheritingOrphans inheriting;
    QProcess run;
    run.setProgram(QCoreApplication::applicationFilePath());
    // The filter also keeps the child from running this suite and starting further children.
    run.setArguments({QStringLiteral("--gtest_filter=VideoPlayerViewTest.WithoutAClipTheViewIsBlack")});
    run.setStandardErrorFile(QProcess::nullDevice());
    run.start();
    ASSERT_TRUE(run.waitForStarted(kWaitMs)) << run.errorString().toStdString();
    const pid_t runPid = pid_t(run.processId());

    // Once the run's test has begun, its server is up and the run is connected to it.
    QByteArray output;
    ASSERT_TRUE(waitUntil(
        [&] {
            output += run.readAllStandardOutput();
            // A run that ends early stops the wait; the missing server is then reported together
            // with the output.
            return output.contains("[ RUN      ]") || run.state() == QProcess::NotRunning;
        },
        kWaitMs * 3));
    // Looked up before the run is killed or awaited, while the server is still its child.
    const std::optional<pid_t> server = xServerStartedBy(runPid);
    ASSERT_TRUE(server) << "the run started no X server: " << output.toStdString();
    if (GetParam() == RunEnd::isKilled)
        run.kill();
    // Three times the usual limit, as the run also starts a server and encodes the clips.
    ASSERT_TRUE(run.waitForFinished(kWaitMs * 3));
    if (GetParam() == RunEnd::finishes) {
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << "the run's test failed";
    }

    const bool ended = waitUntil([&] { return hasEnded(*server); }, kWaitMs);
    EXPECT_TRUE(ended) << "the X server " << *server << " outlived the run that started it";
    // Keeps a failed test from leaving the server behind on the machine.
    if (!ended)
        kill(*server, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Runs, VideoPlayerViewXServerTest, ::testing::Values(RunEnd::finishes, RunEnd::isKilled),
                         [](const auto& info) {
                             return std::string(info.param == RunEnd::finishes ? "Finishing" : "Killed");
                         });

} // namespace
