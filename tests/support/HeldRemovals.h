#pragma once

#include "delete/FileManager.h"

#include <condition_variable>
#include <mutex>

// The real file system, whose first removal waits until released: a delete run that a test can
// catch under way, with files still to go.
class HeldRemovals : public LocalFileManager {
public:
    std::optional<QString> removeItem(const QString& path, const Removal& expected) override
    {
        std::unique_lock lock(m_mutex);
        m_holding = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
        lock.unlock();
        return LocalFileManager::removeItem(path, expected);
    }
    bool isHolding()
    {
        std::lock_guard lock(m_mutex);
        return m_holding;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_released = false;
};
