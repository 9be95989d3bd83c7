// Where the platform gives no OpenGL (Qt's offscreen platform, on which the other screens' tests
// run), a window holding a QOpenGLWidget fails as a whole; the view stays black instead and keeps
// its timeline and the player's keys.
#include "screens/video/VideoPlayerView.h"

#include "SampleEncoders.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "media/VideoPlayer.h"
#include "screens/video/VideoTimeline.h"
#include "state/AppState.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// GoogleTest takes ownership of the environment; the variable exists only so that the registration
// runs during static initialization, before the tests start.
const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

TEST(VideoPlayerViewOffscreen, ShowsBlackAndStillPlaysTheClip)
{
    // Guards the premise of the test: with another platform plugin the view could have a surface,
    // and the expectations below would not apply.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QTemporaryDir temp;
    const QString clip = temp.filePath("CLIP.MP4");
    SampleEncoders::VideoOptions options;
    options.seconds = 2.0;
    // The falling ramp starts bright, so a black centre shortly after the start cannot be the
    // clip's own picture.
    options.picture = SampleEncoders::VideoOptions::Picture::FallingGrey;
    QString error;
    ASSERT_TRUE(SampleEncoders::writeVideo(clip, options, &error)) << error.toStdString();

    AppState::Environment environment;
    environment.sessionDirectory = temp.path() + "/sessions";
    environment.preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
    environment.videoOutput = VideoPlayer::Output::Headless;
    AppState state(std::move(environment));
    // The view is a stack object with a parent. Declared after the window, it is destroyed first
    // and leaves its parent, so the window does not delete it again. The state outlives both.
    QWidget window;
    window.resize(320, 200);
    auto* area = new QWidget(&window);
    area->setGeometry(window.rect());
    VideoPlayerView view(state, &window);
    window.show();
    view.showIn(area, MediaItem("CLIP", MediaKind::video, std::nullopt, std::nullopt, clip));
    EXPECT_EQ(view.surface(), nullptr);
    ASSERT_NE(state.videoPlayer(), nullptr);
    VideoPlayer& player = *state.videoPlayer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isLoaded() && player.currentTime() > 0.2; }, 20000));

    const QImage image = window.grab().toImage();
    // The middle of the 320 x 200 window.
    EXPECT_EQ(image.pixel(160, 100), qRgb(0, 0, 0));
    // Sent directly, as no real pointer enters the view here.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&view, &enter);
    ASSERT_NE(view.timeline(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.timeline()->position() > 0.2; }, 20000));
}

}
