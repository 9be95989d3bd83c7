#include "threading/PriorityWorkers.h"

#include <algorithm>
#include <sched.h>
#include <thread>
#include <unistd.h>

struct PriorityWorkers::Worker {
    pid_t thread = 0;
    Job job;
    bool setAside = false;
};

PriorityWorkers::PriorityWorkers(int maxThreads, int maxSetAside)
    : m_maxThreads(std::max(1, maxThreads)), m_maxSetAside(std::max(0, maxSetAside))
{
}

PriorityWorkers::~PriorityWorkers()
{
    waitForDone();
}

bool PriorityWorkers::start(Job job, int priority)
{
    std::lock_guard lock(m_mutex);
    // With room, the job gets a thread at once, whatever waits in the queue: it only waits there for
    // threads that are all busy.
    if (m_counted < m_maxThreads) {
        spawn(std::move(job));
        return true;
    }
    const auto after = std::find_if(m_queue.begin(), m_queue.end(),
                                    [&](const Queued& queued) { return queued.priority < priority; });
    m_queue.insert(after, Queued{std::move(job), priority});
    return false;
}

bool PriorityWorkers::tryTake(const Job& job)
{
    std::lock_guard lock(m_mutex);
    const auto queued = std::find_if(m_queue.begin(), m_queue.end(), [&](const Queued& q) { return q.job == job; });
    if (queued == m_queue.end())
        return false;
    m_queue.erase(queued);
    return true;
}

bool PriorityWorkers::setAside(const Job& job)
{
    std::unique_lock lock(m_mutex);
    if (m_setAside >= m_maxSetAside)
        return false;
    const auto running =
        std::find_if(m_running.begin(), m_running.end(), [&](const Worker* worker) { return worker->job == job; });
    if (running == m_running.end() || (*running)->setAside)
        return false;
    Worker& worker = **running;
    worker.setAside = true;
    ++m_setAside;
    --m_counted;
    // Lowering a thread's priority needs no privilege. Should it fail all the same, the job still steps
    // out of the count: the bound on jobs set aside keeps the threads in check.
    sched_param param{};
    param.sched_priority = 0;
    sched_setscheduler(worker.thread, SCHED_IDLE, &param);
    if (!m_queue.empty()) {
        Job next = std::move(m_queue.front().job);
        m_queue.erase(m_queue.begin());
        spawn(std::move(next));
    }
    return true;
}

void PriorityWorkers::waitForDone()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_threads == 0; });
}

void PriorityWorkers::spawn(Job first)
{
    ++m_counted;
    ++m_threads;
    std::thread([this, first = std::move(first)]() mutable {
        Worker worker;
        worker.thread = gettid();
        worker.job = std::move(first);
        work(worker);
    }).detach();
}

// Runs the worker's job, then queued ones while it counts and the queue holds any.
void PriorityWorkers::work(Worker& worker)
{
    std::unique_lock lock(m_mutex);
    while (worker.job) {
        m_running.push_back(&worker);
        lock.unlock();
        (*worker.job)();
        lock.lock();
        std::erase(m_running, &worker);
        // Let go of outside the lock: whatever the job holds is its owner's business.
        Job finished = std::move(worker.job);
        lock.unlock();
        finished.reset();
        lock.lock();
        if (worker.setAside) {
            --m_setAside;
            break;
        }
        if (!m_queue.empty()) {
            worker.job = std::move(m_queue.front().job);
            m_queue.erase(m_queue.begin());
        }
    }
    if (!worker.setAside)
        --m_counted;
    --m_threads;
    // Notified under the lock: once it is released, this thread touches nothing of the object.
    m_idle.notify_all();
}
