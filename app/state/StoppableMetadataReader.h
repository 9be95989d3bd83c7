#pragma once

#include "metadata/MetadataReading.h"

#include <atomic>
#include <memory>

// Passes every read on to another reader until stopped; from then on it reads nothing, so a scan
// nobody waits for any more runs through its remaining files at once.
class StoppableMetadataReader : public MetadataReading {
public:
    explicit StoppableMetadataReader(std::shared_ptr<const MetadataReading> inner) : m_inner(std::move(inner)) {}

    // Any thread.
    void stop() { m_stopped.store(true); }
    bool isStopped() const { return m_stopped.load(); }

    std::optional<ImageMetadata> metadata(const QString& url) const override
    {
        if (m_stopped.load())
            return std::nullopt;
        return m_inner->metadata(url);
    }

private:
    std::shared_ptr<const MetadataReading> m_inner;
    std::atomic<bool> m_stopped{false};
};
