#include "state/SessionSaver.h"
#include "TestApplication.h"

#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class SessionSaverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        store = SessionStore::create(temp.path() + "/sessions");
        ASSERT_TRUE(store.has_value());
    }

    static SessionSnapshot snapshot(qint64 index, QSet<QString> rejected = {})
    {
        return SessionSnapshot("0000-TEST", QString(64, u'0'), std::move(rejected), index, QDateTime::currentDateTimeUtc());
    }

    qint64 indexOnDisk() const
    {
        const auto saved = store->load("0000-TEST");
        return saved ? saved->currentIndex : -1;
    }

    QTemporaryDir temp;
    std::optional<SessionStore> store;
};

// Changes 200 ms apart never leave the 300 ms quiet the debounce waits for; the bound writes them
// anyway, and counts afresh from the first change after each write.
TEST_F(SessionSaverTest, SteadyStreamOfChangesIsWrittenWhileItLasts)
{
    constexpr int streamLength = 25; // 5 s: several times the bound
    SessionSaver saver;
    qint64 scheduled = 0;
    std::vector<qint64> scheduledAtWrite;
    QObject::connect(&saver, &SessionSaver::saved, [&] { scheduledAtWrite.push_back(scheduled); });
    QTimer stream;
    stream.setInterval(200);
    QObject::connect(&stream, &QTimer::timeout, [&] {
        if (scheduled < streamLength)
            saver.schedule(*store, snapshot(scheduled++));
    });
    saver.schedule(*store, snapshot(scheduled++));
    stream.start();
    waitUntil([&] { return scheduledAtWrite.size() >= 2 || scheduled >= streamLength; });
    stream.stop();

    ASSERT_EQ(scheduledAtWrite.size(), 2u) << "changes kept coming 200 ms apart for " << scheduled * 200
                                           << " ms and were written " << scheduledAtWrite.size() << " times";
    EXPECT_LT(scheduledAtWrite.back(), streamLength);
    // What was still waiting goes out with the next flush.
    saver.flush();
    EXPECT_EQ(indexOnDisk(), scheduled - 1);
}

// A read goes behind the writes asked before it, a waiting save included, without waiting for its
// debounce; a removal asked before it leaves nothing to read.
TEST_F(SessionSaverTest, LoadSeesEverySaveAskedBeforeIt)
{
    struct Case {
        const char* name;
        std::function<void(SessionSaver&, SessionStore&)> before;
        std::optional<qint64> index;
    };
    const std::vector<Case> cases{
        {"waiting save", [](SessionSaver& s, SessionStore& st) { s.schedule(st, snapshot(7)); }, 7},
        {"save under way", [](SessionSaver& s, SessionStore& st) { s.saveNow(st, snapshot(8)); }, 8},
        {"removal", [](SessionSaver& s, SessionStore& st) {
             s.saveNow(st, snapshot(9));
             s.removeNow(st, "0000-TEST");
         }, std::nullopt},
        {"removal, then a waiting save", [](SessionSaver& s, SessionStore& st) {
             s.removeNow(st, "0000-TEST");
             s.schedule(st, snapshot(10));
         }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSaver saver;
        saver.saveNow(*store, snapshot(1));
        c.before(saver, *store);
        std::optional<std::optional<SessionSnapshot>> loaded;
        saver.load(*store, "0000-TEST", [&](std::optional<SessionSnapshot> s, const QString&) { loaded = std::move(s); });
        EXPECT_FALSE(saver.hasPending());
        ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }));
        ASSERT_EQ(loaded->has_value(), c.index.has_value());
        if (c.index) {
            EXPECT_EQ((*loaded)->currentIndex, *c.index);
        }
    }
}

}
