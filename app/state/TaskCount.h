#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

// How many tasks of a kind are running, to wait for them all. Any thread.
class TaskCount {
public:
    // Counts one task for as long as it lives, and keeps the count alive as long.
    class Running {
    public:
        explicit Running(std::shared_ptr<TaskCount> count) : m_count(std::move(count))
        {
            const std::lock_guard lock(m_count->m_mutex);
            ++m_count->m_running;
        }
        ~Running()
        {
            const std::lock_guard lock(m_count->m_mutex);
            if (--m_count->m_running == 0)
                m_count->m_idle.notify_all();
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        std::shared_ptr<TaskCount> m_count;
    };

    void waitUntilNoneRuns()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_running == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
};
