#include "threading/PriorityWorkers.h"

#include <algorithm>
#include <map>
#include <chrono>
#include <limits>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Jobs that wait at a gate until the test opens it, and note the order they ran in and the scheduling
// policy of their thread when they ended.
class Gate {
public:
    PriorityWorkers::Job job(int name, bool held = true)
    {
        return std::make_shared<std::function<void()>>([this, name, held] {
            std::unique_lock lock(m_mutex);
            m_started.push_back(name);
            m_changed.notify_all();
            if (held)
                m_changed.wait(lock, [&] { return m_open.count(name) > 0; });
            m_policies[name] = sched_getscheduler(0);
        });
    }
    void open(int name)
    {
        std::lock_guard lock(m_mutex);
        m_open.insert({name, true});
        m_changed.notify_all();
    }
    bool waitFor(const std::vector<int>& names)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] {
            return std::all_of(names.begin(), names.end(), [&](int name) {
                return std::find(m_started.begin(), m_started.end(), name) != m_started.end();
            });
        });
    }
    std::vector<int> started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    int policy(int name)
    {
        std::lock_guard lock(m_mutex);
        return m_policies.at(name);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, bool> m_open;
    std::vector<int> m_started;
    std::map<int, int> m_policies;
};

// One thread, one job to set aside; job 0 holds the thread until the test opens its gate.
class PriorityWorkersTest : public testing::Test {
protected:
    void SetUp() override
    {
        workers.start(first, 0);
        ASSERT_TRUE(gate.waitFor({0}));
    }

    Gate gate;
    const PriorityWorkers::Job first = gate.job(0);
    PriorityWorkers workers{1, 1};
};

TEST_F(PriorityWorkersTest, QueuedJobsRunHighestPriorityFirstInTheOrderQueued)
{
    const std::vector<std::pair<int, int>> queued{{1, 0}, {2, 5}, {3, 1}, {4, 5}};
    for (const auto& [name, priority] : queued)
        workers.start(gate.job(name, false), priority);
    gate.open(0);
    workers.waitForDone();
    EXPECT_EQ(gate.started(), (std::vector<int>{0, 2, 4, 3, 1}));
}

TEST_F(PriorityWorkersTest, ATakenJobNeverRuns)
{
    const PriorityWorkers::Job taken = gate.job(1, false);
    workers.start(taken, 0);
    EXPECT_TRUE(workers.tryTake(taken));
    EXPECT_FALSE(workers.tryTake(taken));
    EXPECT_FALSE(workers.tryTake(gate.job(2)));  // never started
    gate.open(0);
    workers.waitForDone();
    EXPECT_EQ(gate.started(), (std::vector<int>{0}));
}

// A job set aside gives its place to the next one and ends at idle priority; only so many may be.
TEST_F(PriorityWorkersTest, AJobSetAsideMakesRoomAndRunsAtIdlePriority)
{
    const PriorityWorkers::Job second = gate.job(1);
    workers.start(second, 0);
    workers.start(gate.job(2), 0);

    EXPECT_TRUE(workers.setAside(first));
    EXPECT_FALSE(workers.setAside(first));
    ASSERT_TRUE(gate.waitFor({1}));
    // The bound is reached: the second stays where it is, and the third waits for it.
    EXPECT_FALSE(workers.setAside(second));
    EXPECT_EQ(gate.started(), (std::vector<int>{0, 1}));

    gate.open(0);
    gate.open(1);
    gate.open(2);
    workers.waitForDone();
    EXPECT_EQ(gate.policy(0), SCHED_IDLE);
    EXPECT_EQ(gate.policy(1), SCHED_OTHER);
    EXPECT_EQ(gate.policy(2), SCHED_OTHER);
}

TEST_F(PriorityWorkersTest, AJobNotRunningCannotBeSetAside)
{
    const PriorityWorkers::Job queued = gate.job(1, false);
    workers.start(queued, 0);
    EXPECT_FALSE(workers.setAside(queued));
    gate.open(0);
    workers.waitForDone();
    EXPECT_FALSE(workers.setAside(queued));
}


// Three threads, background jobs (priority 0 and below) held to one of them.
class PriorityWorkersBandTest : public testing::Test {
protected:
    void SetUp() override { workers.limit(std::numeric_limits<int>::min(), 0, 1); }
    void TearDown() override
    {
        for (int name = 0; name < 10; ++name)
            gate.open(name);
        workers.waitForDone();
    }

    Gate gate;
    PriorityWorkers workers{3, 1};
};

// A band's job waits for one of its own to end even with threads free; jobs above the band pass it by,
// and the thread the band's job ends on goes to the next of the band before anything lower.
TEST_F(PriorityWorkersBandTest, ABandTakesNoMoreThanItsLimitWhileHigherJobsPassBy)
{
    EXPECT_TRUE(workers.start(gate.job(0), 0));
    EXPECT_FALSE(workers.start(gate.job(1), -1));
    EXPECT_FALSE(workers.start(gate.job(2), 0));
    EXPECT_TRUE(workers.start(gate.job(3), 5));
    ASSERT_TRUE(gate.waitFor({0, 3}));
    EXPECT_EQ(gate.started().size(), 2u);

    gate.open(0);
    ASSERT_TRUE(gate.waitFor({2}));
    EXPECT_EQ(gate.started().size(), 3u);
}

// Raising a band's limit starts what it held back; a job set aside no longer counts against it.
TEST_F(PriorityWorkersBandTest, RaisedLimitOrJobSetAsideStartsWhatTheBandHeldBack)
{
    const PriorityWorkers::Job first = gate.job(0);
    workers.start(first, 0);
    workers.start(gate.job(1), 0);
    workers.start(gate.job(2), 0);
    ASSERT_TRUE(gate.waitFor({0}));

    workers.limit(std::numeric_limits<int>::min(), 0, 2);
    ASSERT_TRUE(gate.waitFor({1}));
    EXPECT_TRUE(workers.setAside(first));
    ASSERT_TRUE(gate.waitFor({2}));
    EXPECT_EQ(gate.started(), (std::vector<int>{0, 1, 2}));
}

// A job started while the band's worker lets go of the one it ended queues behind the band's waiting
// jobs: the band's place passes to them in the order they came.
TEST_F(PriorityWorkersBandTest, AJobStartedWhileAWorkerLetsGoOfItsLastQueuesBehindTheWaitingOnes)
{
    // Held by the first job only: its release blocks until the test has started the third.
    struct Release {
        std::mutex mutex;
        std::condition_variable changed;
        bool letGo = false;
        bool proceed = false;
    };
    auto release = std::make_shared<Release>();
    auto holder = std::shared_ptr<void>(nullptr, [release](void*) {
        std::unique_lock lock(release->mutex);
        release->letGo = true;
        release->changed.notify_all();
        release->changed.wait(lock, [&] { return release->proceed; });
    });
    PriorityWorkers::Job first = std::make_shared<std::function<void()>>([holder = std::move(holder)] {});
    workers.start(std::move(first), 0);
    EXPECT_FALSE(workers.start(gate.job(1, false), 0));
    {
        std::unique_lock lock(release->mutex);
        ASSERT_TRUE(release->changed.wait_for(lock, 5s, [&] { return release->letGo; }));
    }
    EXPECT_FALSE(workers.start(gate.job(2, false), 0));
    {
        std::lock_guard lock(release->mutex);
        release->proceed = true;
        release->changed.notify_all();
    }
    ASSERT_TRUE(gate.waitFor({1, 2}));
    EXPECT_EQ(gate.started(), (std::vector<int>{1, 2}));
}

// A band within a band: each limit holds for the jobs it covers.
TEST_F(PriorityWorkersBandTest, NestedBandsEachHoldTheirOwnLimit)
{
    workers.limit(std::numeric_limits<int>::min(), 0, 2);
    workers.limit(0, 0, 1);
    workers.start(gate.job(0), 0);
    workers.start(gate.job(1), 0);
    workers.start(gate.job(2), -1);
    workers.start(gate.job(3), -1);
    ASSERT_TRUE(gate.waitFor({0, 2}));
    EXPECT_EQ(gate.started().size(), 2u);

    gate.open(2);
    ASSERT_TRUE(gate.waitFor({3}));
    EXPECT_EQ(gate.started().size(), 3u);
}

}
