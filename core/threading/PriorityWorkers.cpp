#include "threading/PriorityWorkers.h"

#include <algorithm>
#include <sched.h>
#include <thread>
#include <unistd.h>

struct PriorityWorkers::Worker {
    pid_t thread = 0;  // 0 until the thread has started
    Job job;
    int priority = 0;
    bool setAside = false;
};

namespace {

// Lowering a thread's priority needs no privilege. Should it fail all the same, the job still steps
// out of the count: the bound on jobs set aside keeps the threads in check.
void runIdle(pid_t thread)
{
    sched_param param{};
    param.sched_priority = 0;
    sched_setscheduler(thread, SCHED_IDLE, &param);
}

}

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
    // threads that are all busy, or for its band's own.
    if (m_counted < m_maxThreads && allows(priority)) {
        spawn(std::move(job), priority);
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
    // A thread not started yet lowers its own priority as it starts.
    if (worker.thread != 0)
        runIdle(worker.thread);
    spawnWhileAllowed();
    return true;
}

void PriorityWorkers::limit(int lowest, int highest, int maxRunning)
{
    std::lock_guard lock(m_mutex);
    const auto same = std::find_if(m_bands.begin(), m_bands.end(),
                                   [&](const Band& band) { return band.lowest == lowest && band.highest == highest; });
    if (same != m_bands.end())
        same->maxRunning = std::max(0, maxRunning);
    else
        m_bands.push_back(Band{lowest, highest, std::max(0, maxRunning)});
    spawnWhileAllowed();
}

void PriorityWorkers::waitForDone()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_threads == 0; });
}

// Whether every band the priority falls in has a thread left. Called with the lock held.
bool PriorityWorkers::allows(int priority) const
{
    return std::all_of(m_bands.begin(), m_bands.end(), [&](const Band& band) {
        if (priority < band.lowest || priority > band.highest)
            return true;
        const auto inBand = std::count_if(m_running.begin(), m_running.end(), [&](const Worker* worker) {
            return !worker->setAside && worker->priority >= band.lowest && worker->priority <= band.highest;
        });
        return inBand < band.maxRunning;
    });
}

// Gives the worker the first queued job its bands allow. Called with the lock held.
bool PriorityWorkers::takeNext(Worker& worker)
{
    const auto next =
        std::find_if(m_queue.begin(), m_queue.end(), [&](const Queued& queued) { return allows(queued.priority); });
    if (next == m_queue.end())
        return false;
    worker.job = std::move(next->job);
    worker.priority = next->priority;
    m_queue.erase(next);
    m_running.push_back(&worker);
    return true;
}

// Starts queued jobs while threads are free and their bands allow. Called with the lock held.
void PriorityWorkers::spawnWhileAllowed()
{
    while (m_counted < m_maxThreads) {
        const auto next =
            std::find_if(m_queue.begin(), m_queue.end(), [&](const Queued& queued) { return allows(queued.priority); });
        if (next == m_queue.end())
            return;
        Queued queued = std::move(*next);
        m_queue.erase(next);
        spawn(std::move(queued.job), queued.priority);
    }
}

// Counted as running from here, before its thread starts, so the bands see it at once.
void PriorityWorkers::spawn(Job first, int priority)
{
    ++m_counted;
    ++m_threads;
    auto worker = std::make_unique<Worker>();
    worker->job = std::move(first);
    worker->priority = priority;
    m_running.push_back(worker.get());
    std::thread([this, worker = std::move(worker)] { work(*worker); }).detach();
}

// Runs the worker's job, then queued ones while it counts and the queue holds any its bands allow.
void PriorityWorkers::work(Worker& worker)
{
    std::unique_lock lock(m_mutex);
    worker.thread = gettid();
    if (worker.setAside)
        runIdle(worker.thread);
    while (worker.job) {
        lock.unlock();
        (*worker.job)();
        lock.lock();
        // Let go of outside the lock: whatever the job holds is its owner's business. The worker stays
        // listed as running meanwhile, so a job started in that time cannot take its band's place ahead
        // of those queued before it.
        Job finished = std::move(worker.job);
        lock.unlock();
        finished.reset();
        lock.lock();
        std::erase(m_running, &worker);
        if (worker.setAside) {
            --m_setAside;
            break;
        }
        takeNext(worker);
    }
    if (!worker.setAside)
        --m_counted;
    --m_threads;
    // Notified under the lock: once it is released, this thread touches nothing of the object.
    m_idle.notify_all();
}
