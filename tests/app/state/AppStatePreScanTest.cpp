#include "state/AppState.h"
#include "FedVolumes.h"
#include "SampleCard.h"
#include "TestApplication.h"

#include "media/CardScanner.h"
#include "metadata/ExifReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

namespace {

inline void PrintTo(const AppPhase& phase, std::ostream* os) { *os << phase.description().toStdString(); }

// The real scan, counted; while held, each scan waits before it starts until the test lets it go.
// Whether a scan's reader still read a file once let go tells whether the scan was stopped.
class CountedScans {
public:
    int started() const { return m_started.load(); }
    int finished() const { return m_finished.load(); }
    bool lastReaderRead() const { return m_lastReaderRead.load(); }

    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }

    // Outlives the state: the scans it starts on the pool hold a reference to this.
    std::function<CardInventory(const QString&, const MetadataReading&, FileManager&)> scanner()
    {
        return [this](const QString& volumeURL, const MetadataReading& reader, FileManager& files) {
            ++m_started;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_held; });
            }
            const QStringList listed = CardScanner::listFiles(volumeURL, files);
            m_lastReaderRead = !listed.isEmpty() && reader.metadata(listed.first()).has_value();
            CardInventory inventory = CardScanner::scanBlocking(volumeURL, reader, files);
            ++m_finished;
            return inventory;
        };
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    std::atomic<int> m_started{0};
    std::atomic<int> m_finished{0};
    std::atomic<bool> m_lastReaderRead{false};
};

// A sample card, mounted through fed volumes, and a state on it that counts its scans.
class AppStatePreScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        root = QFileInfo(temp.path()).canonicalFilePath();
        cardRoot = root + "/card";
        QString error;
        ASSERT_TRUE(SampleCard::write(cardRoot, SampleCardOptions{6, 0.05, 3}, &error)) << error.toStdString();
        card = CardInfo{cardRoot, "0000-PRESCAN", "CARD"};
        shots = qsizetype(CardScanner::scanBlocking(cardRoot, ExifReader(), FileManager::defaultManager()).items.size());
    }

    void TearDown() override
    {
        // A scan still held would keep the pool waiting past the test.
        scans.release();
        state.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    void makeState()
    {
        AppState::Environment environment;
        environment.sessionDirectory = root + "/sessions";
        environment.preferences = std::make_shared<Preferences>(root + "/Kestrel.conf");
        environment.videoOutput = VideoPlayer::Output::Headless;
        environment.volumeWatcher = volumes.factory();
        environment.scanner = scans.scanner();
        state = std::make_unique<AppState>(std::move(environment));
        volumes.set({card});
        state->start();
        ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::cardReady(false); }));
    }

    // The first shot's screen image is in the cache: the pre-scan has landed and asked for it.
    bool firstPictureCached()
    {
        const QStringList cached = state->pipeline().screenOrder().result();
        return !cached.isEmpty();
    }

    // A JPEG that is a shot on its own, without a RAW or clip of the same name beside it.
    QString singleJpeg() const
    {
        QDirIterator it(cardRoot + "/DCIM", {"*.JPG"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo jpeg(it.next());
            if (QDir(jpeg.path()).entryList({jpeg.completeBaseName() + ".*"}, QDir::Files).size() == 1)
                return jpeg.filePath();
        }
        return {};
    }

    void returnAndWaitForCulling()
    {
        state->startCulling();
        ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); })) << state->phase().description().toStdString();
        ASSERT_NE(state->session(), nullptr);
    }

    QTemporaryDir temp;
    QString root;
    QString cardRoot;
    CardInfo card;
    qsizetype shots = 0;
    FedVolumes volumes;
    CountedScans scans;
    std::unique_ptr<AppState> state;
};

TEST_F(AppStatePreScanTest, AReadyCardIsScannedOnceAndReturnUsesThatScan)
{
    makeState();
    ASSERT_TRUE(waitUntil([&] { return firstPictureCached(); }));
    EXPECT_EQ(scans.started(), 1);
    // The card screen still shows the card; nothing of the scan is applied before Return.
    EXPECT_EQ(state->phase(), AppPhase::cardReady(false));
    EXPECT_EQ(state->session(), nullptr);
    const QStringList decodedAhead = state->pipeline().screenOrder().result();

    returnAndWaitForCulling();
    EXPECT_EQ(scans.started(), 1);
    // The picture Return shows first is the one decoded ahead.
    EXPECT_EQ(decodedAhead, QStringList{state->session()->currentItem()->id()});
}

// Decoded ahead with the bound the cull screen and the prefetch ask with, so their requests find it.
TEST_F(AppStatePreScanTest, ThePictureDecodedAheadServesTheCullScreensRequest)
{
    makeState();
    ASSERT_TRUE(waitUntil([&] { return firstPictureCached(); }));
    // The cache knows a shot by its id alone; the file named is only there to make the item whole.
    const QString id = state->pipeline().screenOrder().result().first();
    const MediaItem first(id, MediaKind::photo, std::nullopt, cardRoot + "/DCIM/" + id + ".JPG", std::nullopt);
    EXPECT_TRUE(state->pipeline().cachedScreenImage(first, AppState::screenPixelSize()).result());
}

TEST_F(AppStatePreScanTest, ReturnDuringThePreScanWaitsForIt)
{
    scans.hold();
    makeState();
    ASSERT_TRUE(waitUntil([&] { return scans.started() == 1; }));
    state->startCulling();
    EXPECT_EQ(state->phase(), AppPhase::scanning());
    scans.release();
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::culling(); }));
    EXPECT_EQ(scans.started(), 1);
    EXPECT_EQ(qsizetype(state->session()->items().size()), shots);
}

// A card changed between its pre-scan and Return is scanned again, and the session holds the card
// as it is now.
struct CardChange {
    const char* name;
    std::function<void(const QString& photo)> change;
    qsizetype shotsAdded;
};

class AppStatePreScanChangeTest : public AppStatePreScanTest, public ::testing::WithParamInterface<CardChange> {};

TEST_P(AppStatePreScanChangeTest, IsDroppedWhenTheCardChangesBeforeReturn)
{
    makeState();
    ASSERT_TRUE(waitUntil([&] { return firstPictureCached(); }));
    ASSERT_EQ(scans.started(), 1);
    const QString photo = singleJpeg();
    ASSERT_FALSE(photo.isEmpty());
    GetParam().change(photo);

    returnAndWaitForCulling();
    EXPECT_EQ(scans.started(), 2);
    EXPECT_EQ(qsizetype(state->session()->items().size()), shots + GetParam().shotsAdded);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AppStatePreScanChangeTest,
    ::testing::Values(
        CardChange{"FileAddedInACameraFolder",
                   [](const QString& photo) {
                       ASSERT_TRUE(QFile::copy(photo, QFileInfo(photo).path() + "/ADDED001.JPG"));
                   },
                   1},
        CardChange{"FileRemoved", [](const QString& photo) { ASSERT_TRUE(QFile::remove(photo)); }, -1},
        CardChange{"NewCameraFolder",
                   [](const QString& photo) {
                       const QString folder = QFileInfo(photo).dir().absolutePath() + "/../999NEW";
                       ASSERT_TRUE(QDir().mkpath(folder));
                       ASSERT_TRUE(QFile::copy(photo, folder + "/NEW00001.JPG"));
                   },
                   1}),
    [](const ::testing::TestParamInfo<CardChange>& info) { return std::string(info.param.name); });

TEST_F(AppStatePreScanTest, ACardThatLeavesStopsItsPreScan)
{
    scans.hold();
    makeState();
    ASSERT_TRUE(waitUntil([&] { return scans.started() == 1; }));
    volumes.set({});
    ASSERT_TRUE(waitUntil([&] { return !state->card(); }));
    scans.release();
    ASSERT_TRUE(waitUntil([&] { return scans.finished() == 1; }));
    // The stopped scan read no file, and nothing of it lands.
    EXPECT_FALSE(scans.lastReaderRead());
    EXPECT_EQ(state->phase(), AppPhase::waitingForCard());

    // The card back is scanned anew, and that scan is the one Return uses.
    volumes.set({card});
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::cardReady(false); }));
    ASSERT_TRUE(waitUntil([&] { return scans.started() == 2 && firstPictureCached(); }));
    returnAndWaitForCulling();
    EXPECT_EQ(scans.started(), 2);
    EXPECT_EQ(qsizetype(state->session()->items().size()), shots);
}

}
