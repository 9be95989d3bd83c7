#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Runs jobs on threads of its own, at most maxThreads at once, the highest priority first (in the order
// queued among equals). Unlike a thread pool it can set a running job aside: the job goes on to its end,
// but it no longer counts against maxThreads and runs at idle scheduling priority, on cores nobody else
// wants; its thread ends with it. A thread whose priority was lowered could not raise it again without
// privileges, which is why no thread outlives a job set aside.
//
// A band of priorities can be given a limit of its own: its jobs then take at most that many threads,
// however many are free, and wait in the queue for one of the band's own to end, while jobs above it
// pass them by. That keeps threads free for what comes later at a higher priority.
class PriorityWorkers {
public:
    using Job = std::shared_ptr<std::function<void()>>;

    // At most maxSetAside jobs are set aside at once, which bounds the threads at
    // maxThreads + maxSetAside.
    PriorityWorkers(int maxThreads, int maxSetAside);
    // Waits for every job running and every job queued.
    ~PriorityWorkers();
    PriorityWorkers(const PriorityWorkers&) = delete;
    PriorityWorkers& operator=(const PriorityWorkers&) = delete;

    // True when the job got a thread at once, false when it waits in the queue.
    bool start(Job job, int priority);
    // Takes the job out of the queue if no thread has taken it yet; false otherwise.
    bool tryTake(const Job& job);
    // Sets the job aside if it is running and the bound allows; false otherwise.
    bool setAside(const Job& job);
    // Jobs with a priority from lowest to highest take at most maxRunning threads at once (jobs set aside
    // not counted); replaces the limit given before for the same band. A raised limit starts queued jobs
    // at once; a lowered one lets running jobs finish.
    void limit(int lowest, int highest, int maxRunning);
    void waitForDone();

private:
    struct Queued {
        Job job;
        int priority;
    };
    struct Band {
        int lowest;
        int highest;
        int maxRunning;
    };
    struct Worker;
    bool allows(int priority) const;
    bool takeNext(Worker& worker);
    void spawnWhileAllowed();
    void spawn(Job first, int priority);
    void work(Worker& worker);

    const int m_maxThreads;
    const int m_maxSetAside;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::vector<Queued> m_queue;  // highest priority first
    std::vector<Band> m_bands;
    std::vector<Worker*> m_running;
    int m_counted = 0;            // threads that count against maxThreads
    int m_setAside = 0;
    int m_threads = 0;
};
