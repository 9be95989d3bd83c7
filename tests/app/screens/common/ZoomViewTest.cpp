#include "screens/common/ZoomView.h"

#include "CullFixture.h"
#include "SampleEncoders.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "decode/DecodePipeline.h"
#include "screens/common/FocusOverlay.h"
#include "screens/common/Spinner.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <algorithm>
#include <vector>
#include <gtest/gtest.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

// A 3000 × 2000 picture whose colour tells where a pixel lies: red grows with x, green with y.
QImage positionPicture()
{
    QImage picture(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(x * 255 / 2999, y * 255 / 1999, 128);
    }
    return picture;
}

class ZoomViewTest : public ::testing::Test, public CullFixture {
public:
    void SetUp() override
    {
        widgetTestApplication();
        state = makeState(false);
    }

    void TearDown() override { codecs->releaseAll(); }

    MediaItem photo(const QString& name, int orientation, std::optional<QPoint> focus = QPoint(1200, 800))
    {
        SampleExif exif;
        exif.make = "Canon";
        exif.subjectCentre = focus;
        exif.orientation = orientation;
        const QString path = root() + "/" + name;
        EXPECT_TRUE(SampleEncoders::writeJpeg(path, positionPicture(), exif, nullptr, {}, 95));
        return MediaItem(path, MediaKind::photo, std::nullopt, path, std::nullopt);
    }

    std::unique_ptr<ZoomView> open(const MediaItem& item)
    {
        auto view = std::make_unique<ZoomView>(*state, item);
        view->resize(800, 600);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return !view->fullImage().isNull() && view->anchor().has_value(); }));
        return view;
    }

    static QPointF positionAtCentre(ZoomView& view)
    {
        const QColor c = view.grab().toImage().pixelColor(view.width() / 2, view.height() / 2);
        return {c.red() * 2999.0 / 255, c.green() * 1999.0 / 255};
    }

    std::unique_ptr<AppState> state;
};

// The colours name stored-picture pixels, so whichever way the picture is turned upright the one at
// the middle of the view must be the focus point's.
TEST_F(ZoomViewTest, OpensOnTheFocusPointWhicheverWayThePictureIsTurnedElseOnItsMiddle)
{
    struct Case {
        const char* name;
        int orientation;
        std::optional<QPoint> focus;
        QPointF centre; // stored-picture pixel at the middle of the view
    };
    for (const Case& c : {Case{"up.jpg", 1, QPoint(1200, 800), {1200, 800}},
                          Case{"half.jpg", 3, QPoint(1200, 800), {1200, 800}},
                          Case{"right.jpg", 6, QPoint(1200, 800), {1200, 800}},
                          Case{"left.jpg", 8, QPoint(1200, 800), {1200, 800}},
                          Case{"plain.jpg", 6, std::nullopt, {1500, 1000}}}) {
        SCOPED_TRACE(c.name);
        auto view = open(photo(c.name, c.orientation, c.focus));
        EXPECT_EQ(view->backingScale(), 1.0);
        EXPECT_EQ(view->pictureRect().size(), QSizeF(view->fullImage().size()));
        const QPointF shown = positionAtCentre(*view);
        EXPECT_NEAR(shown.x(), c.centre.x(), 24);
        EXPECT_NEAR(shown.y(), c.centre.y(), 24);
        EXPECT_FALSE(view->findChild<Spinner*>()->isVisible());
    }
}

// F frames the focus area over the zoomed picture: the sample's 64 × 48 subject area, turned upright
// to 48 × 64 and centred on the view's middle at 100 %, gets a bright edge where the picture's colour
// (blue 128 everywhere) was.
TEST_F(ZoomViewTest, FramesTheFocusAreaWhileTheFramesAreOn)
{
    const auto blueAtLeftEdge = [](ZoomView& view) {
        return view.grab().toImage().pixelColor(view.width() / 2 - 24, view.height() / 2).blue();
    };
    state->setShowFocusAreas(true);
    auto view = open(photo("right.jpg", 6));
    ASSERT_TRUE(waitUntil([&] { return view->focusOverlay()->isVisible(); }));
    EXPECT_LT(blueAtLeftEdge(*view), 60);
    state->setShowFocusAreas(false);
    EXPECT_FALSE(view->focusOverlay()->isVisible());
    EXPECT_GT(blueAtLeftEdge(*view), 100);

    // A shot without a focus point shows no frame, even while they are on.
    state->setShowFocusAreas(true);
    view = open(photo("plain.jpg", 1, std::nullopt));
    EXPECT_TRUE(view->focusOverlay()->frames().empty());
    EXPECT_FALSE(view->focusOverlay()->isVisible());
}

// A real Canon maker note (the EOS-1D Mark III's: AF point 13 in focus, at X 311, Y -277 of its
// 3888 × 2592 AF image, Y upwards), copied by ExifTool onto the position picture, turned upright
// each way: the zoom opens on that point scaled to the 3000 × 2000 picture.
TEST_F(ZoomViewTest, OpensOnTheAfPointOfACanonMakerNote)
{
    const QString canon = QStringLiteral(KESTREL_SHARED_DIR "/fixtures/cameras/Canon1DmkIII.jpg");
    if (!QFileInfo(canon).isFile() || QStandardPaths::findExecutable("exiftool").isEmpty())
        GTEST_SKIP() << "needs ExifTool and the camera files";
    const QPointF focus((1944 + 311) * 3000 / 3888.0, (1296 + 277) * 2000 / 2592.0);
    for (const int orientation : {1, 3, 6, 8}) {
        SCOPED_TRACE(orientation);
        const QString name = QStringLiteral("canon%1.jpg").arg(orientation);
        const MediaItem item = photo(name, orientation, std::nullopt);
        QProcess exiftool;
        exiftool.start("exiftool", {"-q", "-overwrite_original", "-TagsFromFile", canon, "-MakerNotes", "-Model",
                                    item.displayURL()});
        ASSERT_TRUE(exiftool.waitForFinished(60000));
        ASSERT_EQ(exiftool.exitCode(), 0) << exiftool.readAllStandardError().toStdString();
        auto view = open(item);
        const QPointF shown = positionAtCentre(*view);
        EXPECT_NEAR(shown.x(), focus.x(), 24);
        EXPECT_NEAR(shown.y(), focus.y(), 24);
    }
}

TEST_F(ZoomViewTest, DragsAddUpAndShortOnesDoNothing)
{
    auto view = open(photo("up.jpg", 1));
    const QRectF start = view->pictureRect();
    const auto drag = [&](QPoint from, QSize by, bool checkLive = false) {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(by.width(), by.height())),
                         view->mapToGlobal(QPointF(from + QPoint(by.width(), by.height()))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &move);
        if (checkLive) {
            EXPECT_EQ(view->pictureRect().topLeft(),
                      start.topLeft() + QPointF(state->zoomPan().width() + by.width(),
                                                state->zoomPan().height() + by.height()));
        }
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, from + QPoint(by.width(), by.height()));
    };
    drag({400, 300}, {6, 6});
    EXPECT_EQ(state->zoomPan(), QSizeF(0, 0));
    drag({400, 300}, {50, -30});
    EXPECT_EQ(state->zoomPan(), QSizeF(50, -30));
    drag({200, 200}, {10, 10}, true);
    EXPECT_EQ(state->zoomPan(), QSizeF(60, -20));
    EXPECT_EQ(view->dragOffset(), QSizeF(0, 0));
    EXPECT_EQ(view->pictureRect().topLeft(), start.topLeft() + QPointF(60, -20));

    // Arrow keys move the same pan; a new zoom view starts from none.
    state->setZoomPan(QSizeF(-80, 0));
    EXPECT_EQ(view->pictureRect().topLeft(), start.topLeft() + QPointF(-80, 0));
    view = open(photo("up.jpg", 1));
    EXPECT_EQ(state->zoomPan(), QSizeF(0, 0));
}

TEST_F(ZoomViewTest, SpinsWhileThePictureIsDecoding)
{
    const MediaItem item = photo("up.jpg", 1);
    codecs->hold("up.jpg full");
    ZoomView view(*state, item);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return codecs->isWaiting("up.jpg full"); }));
    EXPECT_TRUE(view.findChild<Spinner*>()->isVisible());
    codecs->release("up.jpg full");
    ASSERT_TRUE(waitUntil([&] { return !view.fullImage().isNull(); }));
    EXPECT_FALSE(view.findChild<Spinner*>()->isVisible());
}

// Z pressed and the shot left at once: the view goes while its full-size decode still waits for a
// worker. The decode is withdrawn, and once the workers are free nothing is decoded for the view gone.
TEST_F(ZoomViewTest, AViewClosedBeforeItsPictureArrivedWithdrawsItsDecode)
{
    const MediaItem left = photo("up.jpg", 1);
    const MediaItem filler = photo("filler.jpg", 1);
    const auto fillerShot = [&](const QString& id) {
        return MediaItem(id, MediaKind::photo, std::nullopt, filler.displayURL(), std::nullopt);
    };
    // Held full-size decodes on every worker, then one at a time as many again, each of which waits
    // until it has a held one set aside: with as many set aside as the pipeline allows, no decode asked
    // for later gets a worker until they are released.
    codecs->hold("filler.jpg full");
    std::vector<QFuture<std::optional<QImage>>> fills;
    for (int i = 0; i < 2 * DecodePipeline::workerCount(); ++i) {
        fills.push_back(state->pipeline().fullImage(fillerShot(QStringLiteral("worker %1").arg(i))));
        ASSERT_TRUE(waitUntil([&] { return codecs->calls("filler.jpg full") == i + 1; }));
    }

    auto view = std::make_unique<ZoomView>(*state, left);
    view->show();
    view.reset();
    // Answered by the strand after it has taken in the withdrawal.
    state->pipeline().inFlight().waitForFinished();

    codecs->release("filler.jpg full");
    ASSERT_TRUE(waitUntil([&] { return std::all_of(fills.begin(), fills.end(), [](const auto& f) { return f.isFinished(); }); }));
    // A prefetch waits behind every caller's decode: once it has run, a decode still queued has started.
    QFuture<void> behind = state->pipeline().prefetch({fillerShot("behind")}, 0, 2 * DecodePipeline::thumbnailMaxPixel);
    ASSERT_TRUE(waitUntil([&] { return behind.isFinished(); }));
    EXPECT_EQ(codecs->calls("up.jpg full"), 0);
}

// The view goes while its picture decodes: the decode ends in the cache, and its answer, coming back
// after the view has gone, touches nothing of it.
TEST_F(ZoomViewTest, AViewClosedWhileItsPictureDecodesIsLeftAlone)
{
    const MediaItem left = photo("up.jpg", 1);
    codecs->hold("up.jpg full");
    auto view = std::make_unique<ZoomView>(*state, left);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return codecs->isWaiting("up.jpg full"); }));
    view.reset();
    codecs->release("up.jpg full");
    ASSERT_TRUE(waitUntil([&] { return state->pipeline().fullOrder().result().contains(left.id()); }));
    // Whatever the answer posted to the interface thread is delivered now, with the view gone.
    QCoreApplication::processEvents();
}

}
