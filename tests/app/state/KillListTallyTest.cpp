/*
 * Checks that KillListTally adds up shots, files and bytes on a worker thread and publishes only
 * the newest recount. The tests write real files of known size into a temporary directory, pass
 * them on as media items and wait until current() holds a value. One file manager can block on a
 * chosen path, so a test decides which of two overlapping counts ends first.
 */
#include "state/KillListTally.h"

#include "TestApplication.h"
#include "delete/FileManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new TestApplicationEnvironment);

// The real file system, except that reading the size of one file waits until the test lets it go:
// a card reader that is slow for that file.
class GatedFileManager : public LocalFileManager {
public:
    explicit GatedFileManager(QString gated)
        : m_gated(std::move(gated))
    {
    }

    std::optional<qint64> fileSize(const QString& path) const override
    {
        if (path == m_gated) {
            // wait() gives up the mutex while it sleeps, so open() can take it from the test's
            // thread. The flag outlasts the notification: a waitUntilReached() that starts late
            // still returns.
            std::unique_lock lock(m_mutex);
            m_waiting = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        }
        return LocalFileManager::fileSize(path);
    }

    void waitUntilReached() const
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting; });
    }

    void open() const
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    QString m_gated;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable bool m_waiting = false;
    mutable bool m_open = false;
};

class KillListTallyTest : public ::testing::Test {
public:
    QString file(const QString& name, qsizetype size)
    {
        // The local QFile closes on return, so the full size is on disk before a count reads it.
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(KillListTallyTest, CountsShotsFilesAndBytesOfEveryFile)
{
    const MediaItem pair("A", MediaKind::photo, file("A.DNG", 3000), file("A.JPG", 500), std::nullopt);
    const MediaItem clip("B", MediaKind::video, std::nullopt, std::nullopt, file("B.MP4", 20));
    // A file the card no longer holds counts no bytes, but is still a file of the shot.
    const MediaItem gone("C", MediaKind::photo, std::nullopt, dir.path() + "/C.JPG", std::nullopt);
    KillListTally tally(std::make_shared<LocalFileManager>());
    tally.recount({pair, clip, gone});
    EXPECT_FALSE(tally.current());
    ASSERT_TRUE(waitUntil([&] { return tally.current().has_value(); }));
    // Files: 2 for the pair, 1 for the clip, 1 for the missing one, so 4. Bytes: 3000 + 500 + 20 +
    // 0 = 3520.
    EXPECT_EQ(*tally.current(), (KillListTally::Count{3, 4, 3520}));
}

TEST_F(KillListTallyTest, ACountOvertakenByANewerOneIsDropped)
{
    const QString slow = file("SLOW.JPG", 700);
    auto files = std::make_shared<GatedFileManager>(slow);
    KillListTally tally(files);
    int arrivals = 0;
    QObject::connect(&tally, &KillListTally::counted, [&] { ++arrivals; });

    tally.recount({MediaItem("S", MediaKind::photo, std::nullopt, slow, std::nullopt)});
    // Without this wait the second recount could start before the first has read anything, and the
    // two might not overlap.
    files->waitUntilReached();
    tally.recount({MediaItem("F", MediaKind::photo, std::nullopt, file("FAST.JPG", 40), std::nullopt)});
    ASSERT_TRUE(waitUntil([&] { return tally.current().has_value(); }));
    EXPECT_EQ(*tally.current(), (KillListTally::Count{1, 1, 40}));

    // The slow count lands after the newer one and must not replace it.
    files->open();
    // First the released worker must end, then the event loop must run whatever it queued for this
    // thread. Without both, the checks below could pass before the late result had its chance to
    // arrive.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(*tally.current(), (KillListTally::Count{1, 1, 40}));
    // The dropped count must not emit counted() either.
    EXPECT_EQ(arrivals, 1);
}

}
