#pragma once

#include <QImage>
#include <QSize>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <vector>

// Pixel memory for decoded pictures, kept for the next picture of the same byte size once one is let
// go. Each large block the decoders ask for would otherwise be a fresh mapping of its own, which the
// kernel zeroes page by page as the decoder first writes it: on every step through a card, for memory
// the last picture of that size has just given back. A bounded few are kept, and those unused for a
// while are given back to the system, so eviction still returns memory.
//
// Safe to use from any thread: a picture's buffer comes back from whichever thread lets go of it last.
class PictureBufferPool {
public:
    using Clock = std::chrono::steady_clock;

    // Keeps at most maxBuffers buffers of at most maxBytes together.
    PictureBufferPool(std::size_t maxBytes, int maxBuffers);
    // Only once every picture made from it has been let go.
    ~PictureBufferPool();
    PictureBufferPool(const PictureBufferPool&) = delete;
    PictureBufferPool& operator=(const PictureBufferPool&) = delete;

    // The one the decoders share; it lives as long as the process.
    static PictureBufferPool& shared();

    // A picture of that size and format over a kept buffer of the same byte size if there is one, else
    // over fresh memory. Its pixels are undefined: the caller writes every one. Null when out of memory.
    QImage image(QSize size, QImage::Format format);

    // Gives back the buffers unused since before `before`; all of them by default.
    void trim(Clock::time_point before = Clock::time_point::max());

    std::size_t keptBytes() const;
    int keptBuffers() const;

private:
    struct Buffer;
    static void release(void* buffer);
    void keep(Buffer* buffer);

    const std::size_t m_maxBytes;
    const int m_maxBuffers;
    mutable std::mutex m_mutex;
    std::vector<Buffer*> m_kept;  // oldest first
    std::size_t m_keptBytes = 0;
};
