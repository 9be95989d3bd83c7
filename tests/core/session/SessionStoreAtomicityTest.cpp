#include "session/SessionStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kCard = QStringLiteral("ATOMIC-CARD");

// Snapshot number k, different from every other in each member and in size (up to about 9 kB, so
// that a torn write would span several pages and show).
SessionSnapshot numbered(const QString& card, qint64 k)
{
    QSet<QString> rejected;
    for (qint64 i = 0; i < (k * 37) % 300; ++i)
        rejected.insert(QStringLiteral("DCIM/100_FUJI/DSCF%1-%2").arg(i, 4, 10, QLatin1Char('0')).arg(k));
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::number(k), QCryptographicHash::Sha256).toHex());
    const QDateTime savedAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(k);
    return SessionSnapshot(card, hash, std::move(rejected), k, savedAt);
}

// Every acknowledgement the child wrote before it died.
std::optional<qint64> lastAcknowledged(int fd)
{
    std::optional<qint64> last;
    qint64 k = 0;
    while (::read(fd, &k, sizeof k) == ssize_t(sizeof k))
        last = k;
    return last;
}

}

// A saver killed at random moments leaves either the snapshot it last finished or the one it
// was writing, each whole; once one save has finished there is always a file that loads.
TEST(SessionStoreAtomicity, killedSaverLeavesOneWholeSnapshot)
{
    QTemporaryDir temp;
    const auto store = SessionStore::create(temp.path());
    ASSERT_TRUE(store);

    // Kill delays are scaled to this machine's save time, from before the first save ends to
    // several saves in.
    const auto t0 = std::chrono::steady_clock::now();
    for (qint64 k = 0; k < 5; ++k)
        ASSERT_EQ(store->save(numbered(kCard, 300 + k)), std::nullopt);
    const auto perSave = (std::chrono::steady_clock::now() - t0) / 5;
    store->remove(kCard);
    const auto maxDelay = std::chrono::duration_cast<std::chrono::microseconds>(perSave * 6)
                          + std::chrono::microseconds(300);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delay(0, maxDelay.count());

    qint64 next = 1;
    std::optional<qint64> onDisk;
    int kills = 0;
    int killsWithSaves = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (; kills < 300 && std::chrono::steady_clock::now() < deadline; ++kills) {
        int pipeFds[2];
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            for (qint64 k = next;; ++k) {
                if (store->save(numbered(kCard, k)))
                    ::_exit(3);
                if (::write(pipeFds[1], &k, sizeof k) != ssize_t(sizeof k))
                    ::_exit(4);
            }
        }
        ::close(pipeFds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "saver ended by itself: " << status;
        const auto acknowledged = lastAcknowledged(pipeFds[0]);
        ::close(pipeFds[0]);

        // The last finished save, or the one after it that was under way.
        const std::optional<qint64> finished = acknowledged ? acknowledged : onDisk;
        const qint64 underWay = acknowledged ? *acknowledged + 1 : next;
        const auto loaded = store->load(kCard);
        if (finished) {
            ASSERT_TRUE(loaded) << "kill " << kills << ": no snapshot after save " << *finished;
        }
        if (loaded) {
            const qint64 k = loaded->currentIndex;
            ASSERT_TRUE((finished && k == *finished) || k == underWay)
                << "kill " << kills << ": found " << k << ", finished " << finished.value_or(-1);
            ASSERT_EQ(*loaded, numbered(kCard, k)) << "kill " << kills << ": a mixture of snapshots";
            onDisk = k;
        }
        killsWithSaves += acknowledged ? 1 : 0;
        next = underWay + 1;
    }
    RecordProperty("kills", kills);
    RecordProperty("killsAfterASave", killsWithSaves);
    EXPECT_GT(killsWithSaves, 0) << "no save ever finished before a kill; nothing was tested";
}

// Savers on worker threads, each with its own copy of the store, against a reader of the same
// card: the reader only ever sees whole snapshots.
TEST(SessionStoreAtomicity, concurrentSaversAndReaderSeeWholeSnapshots)
{
    QTemporaryDir temp;
    const auto store = SessionStore::create(temp.path());
    ASSERT_TRUE(store);
    ASSERT_EQ(store->save(numbered(kCard, 0)), std::nullopt);

    // Plain threads: the synchronisation stays visible to ThreadSanitizer, unlike a thread pool
    // inside the uninstrumented Qt library.
    std::atomic<bool> done = false;
    std::atomic<int> failedSaves = 0;
    std::atomic<int> badReads = 0;
    auto saver = [&failedSaves](SessionStore own, qint64 first) {
        for (qint64 k = first; k < first + 40; ++k)
            if (own.save(numbered(kCard, k)) || own.save(numbered(QStringLiteral("card %1").arg(first), k)))
                ++failedSaves;
    };
    std::thread reader([own = *store, &done, &badReads] {
        while (!done.load()) {
            const auto loaded = own.load(kCard);
            if (!loaded || *loaded != numbered(kCard, loaded->currentIndex))
                ++badReads;
        }
    });
    std::thread a(saver, *store, qint64(1000));
    std::thread b(saver, *store, qint64(2000));
    a.join();
    b.join();
    done = true;
    reader.join();
    EXPECT_EQ(failedSaves.load(), 0);
    EXPECT_EQ(badReads.load(), 0);
    for (qint64 first : {1000, 2000})
        EXPECT_EQ(store->load(QStringLiteral("card %1").arg(first)),
                  numbered(QStringLiteral("card %1").arg(first), first + 39));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporaries left";
}
