/*
 * Runs the card scanner over small cards built on disk and checks which files it lists, what it
 * reports as left out or unreadable, and in what order the shots come back. Dates come from
 * RecordingReader instead of real image data, so a test decides which files are dated and can
 * count the reads. The scan lists the files below DCIM, pairs them into shots, has one file per
 * shot read, several at a time, and sorts the result. The tests on permissions and mounts run
 * their checks just where the process is able to make those conditions.
 */
#include "media/CardScanner.h"
#include "PermissionsHold.h"
#include "PrivateMountNamespace.h"
#include "SampleCard.h"
#include "TempCard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include "QtPrinters.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Dates each file from a table, sleeping a random while so reads finish out of order, and
// records how many reads ran at once.
class RecordingReader : public MetadataReading {
public:
    explicit RecordingReader(QHash<QString, QDateTime> dates) : m_dates(std::move(dates)) {}

    std::optional<ImageMetadata> metadata(const QString& url) const override
    {
        // The increment yields the new count, so now includes this read itself and is 1 when no
        // other is running.
        const int now = ++m_inFlight;
        int seen = m_maxInFlight.load();
        // Raises the maximum without a lock. A failed exchange loads the stored value into seen,
        // so the loop ends once this thread has stored its count or another has stored one at
        // least as high.
        while (now > seen && !m_maxInFlight.compare_exchange_weak(seen, now)) {
        }
        // The generator is not safe to share between threads, and metadata() runs on several at
        // once, so each thread has its own.
        thread_local std::mt19937 random(std::random_device{}());
        QThread::usleep(std::uniform_int_distribution<int>(0, 3000)(random));
        ++m_calls;
        // The read leaves the count after its sleep; counted out earlier, overlapping reads would
        // go unseen.
        --m_inFlight;
        // The table does not change after construction, so parallel lookups need no lock.
        if (!m_dates.contains(url))
            return std::nullopt;
        ImageMetadata meta;
        meta.captureDate = m_dates.value(url);
        return meta;
    }

    int maxInFlight() const { return m_maxInFlight; }
    int calls() const { return m_calls; }

private:
    QHash<QString, QDateTime> m_dates;
    // The counters are mutable because metadata() is const, and atomic because reads run in
    // parallel.
    mutable std::atomic<int> m_inFlight{0};
    mutable std::atomic<int> m_maxInFlight{0};
    mutable std::atomic<int> m_calls{0};
};

QStringList ids(const std::vector<MediaItem>& items)
{
    QStringList out;
    for (const MediaItem& item : items)
        out.append(item.id());
    return out;
}

}

TEST(CardScanner, IsCameraCardNeedsADcimDirectory)
{
    TempCard none;
    EXPECT_FALSE(CardScanner::isCameraCard(none.root(), FileManager::defaultManager()));
    // Here DCIM is a plain file: the name alone does not make a camera card, and scanning it gives
    // an empty result.
    TempCard plainFile;
    plainFile.write("DCIM");
    EXPECT_FALSE(CardScanner::isCameraCard(plainFile.root(), FileManager::defaultManager()));
    EXPECT_TRUE(CardScanner::scanBlocking(plainFile.root(), RecordingReader({}), FileManager::defaultManager()).items.empty());
    TempCard card;
    card.mkdir("DCIM");
    EXPECT_TRUE(CardScanner::isCameraCard(card.root(), FileManager::defaultManager()));
    EXPECT_TRUE(CardScanner::isCameraCard(card.root() + "/", FileManager::defaultManager()));
}

TEST(CardScanner, ListsRegularVisibleFilesOnly)
{
    TempCard card;
    const QString inRoot = card.write("DCIM/A.JPG");
    const QString nested = card.write("DCIM/100_CAM/deep/B.JPG");
    card.write("DCIM/100_CAM/._B.JPG");
    card.write("DCIM/.hidden/C.JPG");
    card.write("DCIM/.C.JPG");
    // A folder with a photo's name must not be taken for a photo.
    card.mkdir("DCIM/EMPTY.JPG");
    card.write("OUTSIDE/D.JPG");
    const QString target = card.write("elsewhere/E.JPG");
    // The link targets lie on the card but outside DCIM, so E.JPG and F.JPG could turn up just by
    // following a link.
    QFile::link(target, card.path("DCIM/LINK.JPG"));
    QDir().mkpath(card.path("elsewhere/dir"));
    card.write("elsewhere/dir/F.JPG");
    QFile::link(card.path("elsewhere/dir"), card.path("DCIM/LINKDIR"));

    QStringList files = CardScanner::listFiles(card.root(), FileManager::defaultManager());
    // The test does not depend on the order of listing. Once sorted, 100_CAM/deep/B.JPG comes
    // before A.JPG because digits sort before letters.
    files.sort();
    EXPECT_EQ(files, (QStringList{nested, inRoot}));
}

// A card that could not be read at all is told from one with nothing on it: the scan says why its
// DCIM folder could not be listed. A folder below DCIM that cannot be read only leaves its files out.
TEST(CardScanner, SaysWhyTheDcimFolderCouldNotBeListed)
{
    PermissionsHold permissions;
    if (!permissions.runsHere()) {
        if (!permissions.skipReason().isEmpty())
            GTEST_SKIP() << qPrintable(permissions.skipReason());
        return;
    }
    struct Row {
        const char* name;
        const char* lockedFolder; // mode 000; "" for none
        std::optional<ListingError> error;
        int files;
    };
    const std::vector<Row> rows{
        {"readable", "", std::nullopt, 2},
        {"DCIM unreadable", "DCIM", ListingError{EACCES}, 0},
        {"card root unreadable", ".", ListingError{EACCES}, 0},
        {"a folder below DCIM unreadable", "DCIM/101_CAM", std::nullopt, 1},
        {"no DCIM at all", "NONE", std::nullopt, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempCard card;
        if (QString(row.lockedFolder) == "NONE") {
            card.mkdir("MISC");
        } else {
            card.write("DCIM/100_CAM/A.JPG");
            card.write("DCIM/101_CAM/B.JPG");
        }
        const QString locked = card.path(row.lockedFolder);
        // The rows "" and "NONE" lock nothing; for "NONE" there is no such folder whose
        // permissions could be changed.
        const bool lock = !QString(row.lockedFolder).isEmpty() && QString(row.lockedFolder) != "NONE";
        if (lock) {
            ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
        }
        const CardInventory inventory =
            CardScanner::scanBlocking(card.root(), RecordingReader({}), FileManager::defaultManager());
        // Access comes back before the results are compared, so nothing after this works on a
        // locked folder.
        if (lock)
            QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(inventory.listingError, row.error);
        EXPECT_EQ(qsizetype(inventory.items.size()), row.files);
    }
    EXPECT_EQ(ListingError{EACCES}.reason(), "permission denied");
    EXPECT_EQ(ListingError{EIO}.reason(), "input/output error");
    EXPECT_TRUE(ListingError{EACCES}.isPermission());
    EXPECT_FALSE(ListingError{EIO}.isPermission());
}

TEST(CardScanner, LeavesOutAndCountsFilesAndFoldersWhoseNamesAreNotUtf8)
{
    TempCard card;
    // Read lossily, the first shot's name is exactly the second's: each would stand for the other.
    card.writeRaw("DCIM/100_CAM/IMG_\xff.JPG", "first");
    // This name holds a properly encoded U+FFFD, so it is valid UTF-8 and has to be kept.
    const QString second = card.write(QString::fromUtf8("DCIM/100_CAM/IMG_\uFFFD.JPG"), "second");
    card.writeRaw("DCIM/100_CAM/IMG_\xc0\xaf.JPG");     // overlong "/"
    card.writeRaw("DCIM/100_CAM/IMG_\xed\xa0\x80.JPG"); // an encoded surrogate
    card.writeRaw("DCIM/100_CAM/IMG_\xe2\x82.JPG");     // cut short
    card.writeRaw("DCIM/\xfe_CAM/IMG_0001.JPG");        // the folder counts, not what is in it
    card.writeRaw("DCIM/100_CAM/.\xff.JPG");             // hidden: left out before its name is read

    const CardInventory inventory = CardScanner::scanBlocking(card.root(), RecordingReader({}), FileManager::defaultManager());

    ASSERT_EQ(inventory.items.size(), 1u);
    EXPECT_EQ(inventory.items[0].fileURLs(), QStringList{second});
    // The five are the names with the stray byte, the overlong form, the surrogate and the cut
    // sequence, plus the folder. Neither the photo inside that folder nor the hidden file adds to
    // the count.
    EXPECT_EQ(inventory.skippedNames, 5);
    EXPECT_EQ(CardScanner::listFiles(card.root(), FileManager::defaultManager()), QStringList{second});
}

// A file system mounted inside the card, or bound into it, holds none of the card's shots.
TEST(CardScanner, StaysOnTheCardsOwnFileSystem)
{
    TempCard base;
    PrivateMountNamespace mounts;
    if (!mounts.isChild()) {
        if (!mounts.skipReason().isEmpty())
            GTEST_SKIP() << qPrintable(mounts.skipReason());
        return;
    }
    const QString onCard = base.write("card/DCIM/100_CAM/IMG_0001.JPG");
    // The mount has to be in place before the photo is written, or it would cover the photo and
    // leave nothing there to find.
    ASSERT_TRUE(mounts.mountTmpfs(base.mkdir("card/DCIM/MOUNTED")));
    base.write("card/DCIM/MOUNTED/IMG_0002.JPG");
    ASSERT_TRUE(mounts.mountTmpfs(base.mkdir("other")));
    base.write("other/100_CAM/IMG_0003.JPG");
    ASSERT_TRUE(mounts.bind(base.path("other/100_CAM"), base.mkdir("card/DCIM/BOUND")));
    // A card whose DCIM folder is itself another file system.
    ASSERT_TRUE(mounts.mountTmpfs(base.mkdir("card2/DCIM")));
    base.write("card2/DCIM/IMG_0004.JPG");

    EXPECT_EQ(CardScanner::listFiles(base.path("card"), FileManager::defaultManager()), QStringList{onCard});
    // The photo in card2 exists, yet the list is empty: a DCIM folder on another file system than
    // the card's root is not entered.
    EXPECT_EQ(CardScanner::listFiles(base.path("card2"), FileManager::defaultManager()), QStringList{});
}

TEST(CardScanner, ReadsDatesWithAtMostEightInFlightAndSortsByShotOrder)
{
    TempCard card;
    QHash<QString, QDateTime> dates;
    const QDateTime base(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    // 20 shots dated in reverse name order, so the sort visibly reorders them.
    for (int i = 0; i < 20; ++i) {
        const QString path = card.write(QString("DCIM/100_CAM/IMG_%1.JPG").arg(i, 4, 10, QChar('0')));
        // IMG_0000 is the latest at 100 seconds after the base, IMG_0019 the earliest at 81.
        dates.insert(path, base.addSecs(100 - i));
    }
    card.write("DCIM/100_CAM/BROKEN.JPG"); // the reader knows nothing of it: undated, first

    const RecordingReader reader(dates);
    // Asking for the result waits for the scan to end, so the reader's counters are final when
    // they are checked below.
    const auto items = CardScanner::scan(card.root(), reader, FileManager::defaultManager()).result().items;

    ASSERT_EQ(items.size(), 21u);
    EXPECT_EQ(reader.calls(), 21);
    EXPECT_LE(reader.maxInFlight(), CardScanner::maxConcurrentReads);
    // The upper limit alone would also hold for a scan that reads one file after another; this
    // shows that reads do overlap.
    EXPECT_GT(reader.maxInFlight(), 1);
    EXPECT_EQ(items[0].id(), "100_CAM/BROKEN");
    EXPECT_FALSE(items[0].captureDate().has_value());
    for (size_t i = 1; i < items.size(); ++i) {
        ASSERT_TRUE(items[i].captureDate().has_value());
        EXPECT_EQ(*items[i].captureDate(), dates.value(items[i].displayURL()));
        // Item 1 is IMG_0019 and item 20 is IMG_0000, the reverse of the name order.
        EXPECT_EQ(items[i].id(), QString("100_CAM/IMG_%1").arg(20 - int(i), 4, 10, QChar('0')));
    }
}

TEST(CardScanner, ReadsOneFilePerShotAndRepeatsIdentically)
{
    TempCard card;
    card.write("DCIM/100_CAM/A.CR3");
    const QString jpeg = card.write("DCIM/100_CAM/A.JPG");
    card.write("DCIM/100_CAM/A.MOV");
    card.write("DCIM/100_CAM/notes.txt");
    card.write("DCIM/100_CAM/A.XMP");

    const RecordingReader reader({{jpeg, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)}});
    const auto first = CardScanner::scanBlocking(card.root(), reader, FileManager::defaultManager()).items;
    EXPECT_EQ(reader.calls(), 2); // the pair and the clip, not three files
    // The reader knows a date for the JPEG alone. The clip is therefore undated and comes first,
    // while the pair is dated through its JPEG.
    EXPECT_EQ(ids(first), (QStringList{"100_CAM/A.MOV#video", "100_CAM/A"}));
    EXPECT_EQ(first, CardScanner::scanBlocking(card.root(), reader, FileManager::defaultManager()).items);
}

TEST(CardScanner, SampleCardGivesOneItemPerVisibleShotFile)
{
    QTemporaryDir temp;
    QList<SampleFile> manifest;
    QString error;
    ASSERT_TRUE(SampleCard::write(temp.path(), SampleCardOptions{}, &error, &manifest)) << error.toStdString();
    // The same resolved root serves the scan and the expected paths, so a link in the temporary
    // path cannot make them differ in spelling.
    const QString root = QFileInfo(temp.path()).canonicalFilePath();

    QHash<QString, QDateTime> dates;
    QStringList media;
    QStringList ignored;
    for (const SampleFile& file : manifest) {
        const QString path = root + '/' + file.path;
        const bool isMedia = file.kind != SampleFile::Kind::Sidecar && file.kind != SampleFile::Kind::Companion;
        (isMedia && !file.hidden ? media : ignored).append(path);
        // Garbage files get no date even if the manifest has one, as nothing could be read from
        // them. The last check relies on at least one undated item.
        if (file.recordedDate() && file.damage != SampleFile::Damage::Garbage)
            dates.insert(path, *file.recordedDate());
    }
    const RecordingReader reader(dates);
    const auto items = CardScanner::scanBlocking(root, reader, FileManager::defaultManager()).items;

    // Every visible media file belongs to exactly one shot; hidden files, companions and sidecars to none.
    QStringList inItems;
    for (const MediaItem& item : items)
        inItems += item.fileURLs();
    // The scan and the manifest have different orders, so both lists are sorted. Comparing whole
    // lists also catches a file that belongs to two shots.
    inItems.sort();
    media.sort();
    EXPECT_EQ(inItems, media);
    for (const QString& path : ignored)
        EXPECT_FALSE(inItems.contains(path)) << path.toStdString();

    // Presentation order: undated first, then by capture date.
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_FALSE(shotOrder(items[i], items[i - 1])) << i;
    EXPECT_FALSE(items.front().captureDate().has_value());
}
