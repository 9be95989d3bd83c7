/*
 * Turns a volume's DCIM folder into a list of shots in shot order. The files are listed and paired
 * first, then the capture dates are read in parallel on a dedicated pool and handed back through a
 * queue to the scanning thread, which is the only one to change the items. Sorting comes last
 * because it depends on those dates.
 */
#include "CardScanner.h"

#include "Pairing.h"

#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

QString dcimOf(const QString& volumeURL)
{
    return volumeURL.endsWith(QLatin1Char('/')) ? volumeURL + QLatin1String("DCIM")
                                                : volumeURL + QLatin1String("/DCIM");
}

// Reads get their own pool so that a scan running on the global pool never waits on work queued
// behind itself.
QThreadPool& readPool()
{
    // Built once on first use and never deleted, so no destructor waits for its threads at exit.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(CardScanner::maxConcurrentReads);
        return p;
    }();
    return *pool;
}

// Finished reads, handed from the reading threads to the scanning job, which alone applies them.
class Completions {
public:
    void push(size_t index, std::optional<QDateTime> date)
    {
        {
            std::lock_guard lock(m_mutex);
            m_done.emplace_back(index, std::move(date));
        }
        m_ready.notify_one();
    }

    std::pair<size_t, std::optional<QDateTime>> pop()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers results pushed before the wait began as well as spurious wake-ups.
        m_ready.wait(lock, [this] { return !m_done.empty(); });
        auto result = std::move(m_done.front());
        m_done.pop_front();
        return result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::pair<size_t, std::optional<QDateTime>>> m_done;
};

}

namespace CardScanner {

bool isCameraCard(const QString& volumeURL, FileManager& fileManager)
{
    return fileManager.isDirectory(dcimOf(volumeURL));
}

QStringList listFiles(const QString& volumeURL, FileManager& fileManager)
{
    return fileManager.regularFilesBelow(dcimOf(volumeURL));
}

std::vector<MediaItem> scanBlocking(const QString& volumeURL, const MetadataReading& metadataReader,
                                    FileManager& fileManager)
{
    std::vector<MediaItem> items = Pairing::pair(listFiles(volumeURL, fileManager));

    Completions completions;
    int inFlight = 0;
    // Reads finish in any order, so each result carries the index of its item.
    auto applyOne = [&] {
        auto [index, date] = completions.pop();
        items[index].setCaptureDate(std::move(date));
        --inFlight;
    };
    for (size_t index = 0; index < items.size(); ++index) {
        // At the limit, one result is taken in before another read starts, which bounds the queued
        // work however large the card is.
        if (inFlight == maxConcurrentReads)
            applyOne();
        const QString url = items[index].displayURL();
        ++inFlight;
        readPool().start([&metadataReader, &completions, index, url] {
            const std::optional<ImageMetadata> meta = metadataReader.metadata(url);
            // An unreadable file still pushes an empty date; without it the count would never
            // reach zero and the scan would hang.
            completions.push(index, meta ? meta->captureDate : std::nullopt);
        });
    }
    while (inFlight > 0)
        applyOne();

    sortByShotOrder(items);
    return items;
}

QFuture<std::vector<MediaItem>> scan(const QString& volumeURL, const MetadataReading& metadataReader,
                                     FileManager& fileManager)
{
    // Only the path is copied: the reader and the file manager must outlive the returned future.
    return QtConcurrent::run([volumeURL, &metadataReader, &fileManager] {
        return scanBlocking(volumeURL, metadataReader, fileManager);
    });
}

}
