#include "screens/review/EnlargedReject.h"

#include "CullFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "session/CullSession.h"

#include <QFileInfo>
#include <QProgressBar>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

// A reject whose picture the enlargement cannot show as a sound photo, and the line it shows for it.
struct TroubledReject {
    const char* filename;
    // Decodes of the sample card's codecs that give a picture marked damaged.
    std::vector<const char*> damagedDecodes;
    const char* line;
};

void PrintTo(const TroubledReject& reject, std::ostream* out) { *out << reject.filename; }

class EnlargedRejectTest : public ::testing::TestWithParam<TroubledReject>, public CullFixture {
public:
    void SetUp() override
    {
        widgetTestApplication();
        // Before the cull starts, which decodes the shots around the cursor ahead.
        for (const char* decode : GetParam().damagedDecodes)
            codecs->markDamaged(QString::fromLatin1(decode));
        state = makeState();
        enlarged = std::make_unique<EnlargedReject>(*state);
        enlarged->resize(900, 600);
        enlarged->show();
    }
    void TearDown() override
    {
        codecs->releaseAll();
        enlarged.reset();
        state.reset();
    }

    MediaItem shot(const char* filename) const
    {
        return state->session()->items()[size_t(indexOf(*state, QString::fromLatin1(filename)))];
    }
    bool showsLine(const QString& line) const { return visibleTexts(*enlarged).contains(line); }
    bool showsProgress() const
    {
        const auto* progress = enlarged->findChild<QProgressBar*>();
        return progress && progress->isVisible();
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<EnlargedReject> enlarged;
};

// After a sound reject, so that its picture is what would otherwise stay on screen.
TEST_P(EnlargedRejectTest, SaysWhatIsWrongWithTheRejectInsteadOfWaiting)
{
    const TroubledReject& reject = GetParam();
    enlarged->setItem(shot("IMG_0001.JPG"));
    ASSERT_TRUE(waitUntil([&] { return enlarged->image().has_value(); }));
    const qint64 sound = enlarged->image()->cacheKey();

    enlarged->setItem(shot(reject.filename));
    const QString line = QString::fromUtf8(reject.line);
    EXPECT_TRUE(waitUntil([&] { return showsLine(line); })) << "shows " << visibleTexts(*enlarged).join(" | ").toStdString();
    EXPECT_FALSE(showsProgress());
    EXPECT_TRUE(!enlarged->image() || enlarged->image()->cacheKey() != sound) << "the reject before stands for it";

    // The next reject shows without the line.
    enlarged->setItem(shot("IMG_0001.JPG"));
    ASSERT_TRUE(waitUntil([&] { return enlarged->image().has_value() && !showsProgress(); }));
    EXPECT_TRUE(waitUntil([&] { return !showsLine(line); }));
}

INSTANTIATE_TEST_SUITE_P(
    Rejects, EnlargedRejectTest,
    ::testing::Values(
        TroubledReject{"IMG_0011.JPG", {}, "Kestrel cannot show this file: IMG_0011.JPG (not a picture format Kestrel reads)"},
        TroubledReject{"IMG_0002.JPG", {"IMG_0002.JPG screen", "IMG_0002.JPG thumb"}, "Damaged file"}),
    [](const auto& info) { return std::string(info.param.damagedDecodes.empty() ? "Undecodable" : "Damaged"); });

class EnlargedRejectAreaTest : public ::testing::Test, public CullFixture {
public:
    EnlargedRejectAreaTest()
        : CullFixture(largeJpegs())
    {
    }
    void SetUp() override { widgetTestApplication(); }
    void TearDown() override
    {
        codecs->releaseAll();
        enlarged.reset();
        state.reset();
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<EnlargedReject> enlarged;
};

// Enlarged over more than the cull's picture area, a reject shows its cached screen image at once (never
// the previous reject's picture) and then one decoded for the enlargement, never shown enlarged.
TEST_F(EnlargedRejectAreaTest, ShowsTheCachedPictureAtOnceAndThenOneDecodedForItsOwnArea)
{
    state = makeState();
    const MediaItem first = state->session()->items()[0];
    const MediaItem shot = state->session()->items()[1];
    std::optional<QImage> cached;
    ASSERT_TRUE(waitUntil([&] { return (cached = state->pipeline().cachedScreenImage(shot).result()).has_value(); }));
    enlarged = std::make_unique<EnlargedReject>(*state);
    enlarged->resize(cached->size() * 2);
    enlarged->setItem(first);
    enlarged->show();
    ASSERT_TRUE(waitUntil([&] { return enlarged->image().has_value(); }));

    const QString decode = QFileInfo(shot.displayURL()).fileName() + " screen";
    codecs->hold(decode);
    enlarged->setItem(shot);
    ASSERT_TRUE(waitUntil([&] { return enlarged->image() && enlarged->image()->cacheKey() == cached->cacheKey(); }));
    ASSERT_TRUE(waitUntil([&] { return codecs->isWaiting(decode); }));
    EXPECT_EQ(enlarged->image()->cacheKey(), cached->cacheKey());

    codecs->release(decode);
    ASSERT_TRUE(waitUntil([&] { return enlarged->image() && enlarged->image()->width() > cached->width(); }));
    const QSize shown = enlarged->image()->size().scaled(enlarged->size(), Qt::KeepAspectRatio);
    EXPECT_GE(enlarged->image()->width() + 1, std::min(shown.width(), 1800));
}

}
