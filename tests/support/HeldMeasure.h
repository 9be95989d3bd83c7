#pragma once

#include "media/MediaItem.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>

// A sharpness measure for scorer tests: each shot scores what the test gave its file name (none when
// it gave nothing), and a shot can be held back until released. Calls are counted. Shared between
// the test and the scorer's thread.
class HeldMeasure {
public:
    void give(const QString& filename, double score)
    {
        const std::lock_guard lock(m_mutex);
        m_scores.insert(filename, score);
    }
    // The file cannot be measured.
    void withhold(const QString& filename)
    {
        const std::lock_guard lock(m_mutex);
        m_scores.remove(filename);
    }
    void hold(const QString& filename)
    {
        const std::lock_guard lock(m_mutex);
        m_held.insert(filename);
    }
    void release(const QString& filename)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_held.remove(filename);
        }
        m_released.notify_all();
    }
    void releaseAll()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_held.clear();
        }
        m_released.notify_all();
    }
    int calls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    bool isWaiting(const QString& filename) const
    {
        const std::lock_guard lock(m_mutex);
        return m_waiting.contains(filename);
    }

    std::optional<double> operator()(const MediaItem& item)
    {
        std::unique_lock lock(m_mutex);
        ++m_calls;
        m_waiting.insert(item.filename());
        m_released.wait(lock, [&] { return !m_held.contains(item.filename()); });
        m_waiting.remove(item.filename());
        const auto found = m_scores.constFind(item.filename());
        return found == m_scores.constEnd() ? std::nullopt : std::optional<double>(*found);
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    QHash<QString, double> m_scores;
    QSet<QString> m_held;
    QSet<QString> m_waiting;
    int m_calls = 0;
};
