#include "media/CardScanner.h"

#include "media/Pairing.h"
#include "threading/ThreadHandoff.h"

#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <condition_variable>
#include <atomic>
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

    // Called by a reader as its very last act; it touches nothing of the scan afterwards.
    void readerFinished()
    {
        std::lock_guard lock(m_mutex);
        ++m_finishedReaders;
        m_ready.notify_one();
    }

    void waitForReaders(qsizetype count)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this, count] { return m_finishedReaders == count; });
    }

    using Batch = std::vector<std::pair<size_t, std::optional<QDateTime>>>;

    // Waits for at least one finished read and takes every one that has finished.
    Batch takeAll()
    {
        Batch batch;
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_done.empty(); });
        batch.swap(m_done);
        return batch;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    Batch m_done;
    qsizetype m_finishedReaders = 0;
};

}

namespace CardScanner {

bool isCameraCard(const QString& volumeURL, FileManager& fileManager)
{
    return fileManager.isDirectory(dcimOf(volumeURL));
}

QStringList listFiles(const QString& volumeURL, FileManager& fileManager)
{
    return fileManager.regularFilesBelow(dcimOf(volumeURL), volumeURL).files;
}

namespace {

CardRecord recordOf(const FileManager::Listing& listing)
{
    CardRecord record{listing.volume, {}};
    record.files.reserve(listing.files.size());
    for (qsizetype i = 0; i < listing.files.size() && i < listing.identities.size(); ++i)
        record.files.insert(listing.files[i], listing.identities[i]);
    return record;
}

}

CardRecord recordCard(const QString& volumeURL, FileManager& fileManager)
{
    return recordOf(fileManager.regularFilesBelow(dcimOf(volumeURL), volumeURL));
}

CardInventory scanBlocking(const QString& volumeURL, const MetadataReading& metadataReader,
                           FileManager& fileManager)
{
    const FileManager::Listing listing = fileManager.regularFilesBelow(dcimOf(volumeURL), volumeURL);
    std::vector<MediaItem> items = Pairing::pair(listing.files);

    // Up to eight readers each take the next unread shot until none is left, so never more than
    // eight reads are in flight; the results come back here and only this job applies them.
    QStringList urls;
    urls.reserve(qsizetype(items.size()));
    for (const MediaItem& item : items)
        urls.append(item.displayURL());
    Completions completions;
    std::atomic<qsizetype> next{0};
    const qsizetype readers = std::min<qsizetype>(maxConcurrentReads, urls.size());
    static const char readersToken = 0;
    for (qsizetype r = 0; r < readers; ++r) {
        std::function<void()> reader = [&metadataReader, &completions, &next, &urls] {
            takeOver(&readersToken);
            for (qsizetype index = next++; index < urls.size(); index = next++) {
                const std::optional<ImageMetadata> meta = metadataReader.metadata(urls[index]);
                completions.push(size_t(index), meta ? meta->captureDate : std::nullopt);
            }
            completions.readerFinished();
        };
        // Built before the hand-off, so that a ThreadSanitizer build sees it.
        handOff(&readersToken);
        readPool().start(std::move(reader));
    }
    for (size_t applied = 0; applied < items.size();) {
        for (auto& [index, date] : completions.takeAll()) {
            items[index].setCaptureDate(std::move(date));
            ++applied;
        }
    }
    completions.waitForReaders(readers);

    sortByShotOrder(items);
    return {std::move(items), listing.skippedNames, recordOf(listing), listing.error};
}

QFuture<CardInventory> scan(const QString& volumeURL, const MetadataReading& metadataReader,
                                     FileManager& fileManager)
{
    static const char token = 0;
    handOff(&token);
    return QtConcurrent::run([volumeURL, &metadataReader, &fileManager] {
        takeOver(&token);
        return scanBlocking(volumeURL, metadataReader, fileManager);
    });
}

}
