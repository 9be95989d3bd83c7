/*
 * Lends malloc'd blocks to QImages and takes them back through the image's cleanup function, so a
 * block is either under a picture or in m_kept, and m_keptBytes counts only the latter. When the
 * last copy of a picture goes, release() finds the pool through the block's record and keep()
 * files it again, evicting from the front. The mutex guards the list and its count alone; memory
 * is allocated and freed outside it.
 */
#include "decode/PictureBufferPool.h"

#include <algorithm>
#include <cstdlib>
#include <new>

struct PictureBufferPool::Buffer {
    PictureBufferPool* pool;
    void* data;
    std::size_t bytes;
    Clock::time_point keptSince;
};

PictureBufferPool::PictureBufferPool(std::size_t maxBytes, int maxBuffers)
    : m_maxBytes(maxBytes), m_maxBuffers(std::max(0, maxBuffers))
{
}

PictureBufferPool::~PictureBufferPool()
{
    // Frees the listed buffers only; one still under a picture would later call keep() on a
    // destroyed pool.
    trim();
}

PictureBufferPool& PictureBufferPool::shared()
{
    // Enough for the pictures a few workers decode at once at the sizes a screen needs (a 24 MP JPEG
    // at half scale is 24 MiB), and never destroyed: pictures may outlive every static.
    static auto* const pool = new PictureBufferPool(std::size_t(128) << 20, 8);
    return *pool;
}

QImage PictureBufferPool::image(QSize size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Qt's own layout: each line padded to 32 bits.
    const qsizetype bytesPerLine = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
    // Shape and format do not matter for a match: 100 x 50 and 50 x 100 at 32 bits both need
    // 20,000 bytes.
    const auto bytes = std::size_t(bytesPerLine) * std::size_t(size.height());
    Buffer* buffer = nullptr;
    {
        std::lock_guard lock(m_mutex);
        const auto same =
            std::find_if(m_kept.rbegin(), m_kept.rend(), [&](const Buffer* kept) { return kept->bytes == bytes; });
        if (same != m_kept.rend()) {
            buffer = *same;
            // base() points one past the element a reverse iterator names, so the iterator is
            // advanced first to erase the match itself.
            m_kept.erase(std::next(same).base());
            m_keptBytes -= bytes;
        }
    }
    if (!buffer) {
        void* data = std::malloc(bytes);
        if (!data)
            return {};
        buffer = new (std::nothrow) Buffer{this, data, bytes, {}};
        if (!buffer) {
            std::free(data);
            return {};
        }
    }
    QImage image(static_cast<uchar*>(buffer->data), size.width(), size.height(), bytesPerLine, format,
                 &PictureBufferPool::release, buffer);
    // A null image will not call the cleanup function, so the buffer is handed back here.
    if (image.isNull())
        release(buffer);
    return image;
}

void PictureBufferPool::release(void* buffer)
{
    auto* kept = static_cast<Buffer*>(buffer);
    kept->pool->keep(kept);
}

// The newest are kept: they are the sizes being decoded now. Older ones beyond the bounds go.
void PictureBufferPool::keep(Buffer* buffer)
{
    std::vector<Buffer*> surplus;
    {
        std::lock_guard lock(m_mutex);
        // Stamped under the lock, so the list stays in time order, which trim() relies on.
        buffer->keptSince = Clock::now();
        m_kept.push_back(buffer);
        m_keptBytes += buffer->bytes;
        // With shared()'s 128 MiB, a sixth buffer of 24 MiB makes 144, so the oldest goes and 120
        // stay. A buffer over the byte bound by itself empties the list, itself included.
        while (!m_kept.empty() && (int(m_kept.size()) > m_maxBuffers || m_keptBytes > m_maxBytes)) {
            surplus.push_back(m_kept.front());
            m_keptBytes -= m_kept.front()->bytes;
            m_kept.erase(m_kept.begin());
        }
    }
    for (Buffer* old : surplus) {
        std::free(old->data);
        delete old;
    }
}

void PictureBufferPool::trim(Clock::time_point before)
{
    std::vector<Buffer*> stale;
    {
        std::lock_guard lock(m_mutex);
        // Times never fall along the list, so the stale buffers are a prefix; one kept exactly at
        // `before` stays.
        const auto fresh = std::find_if(m_kept.begin(), m_kept.end(), [&](const Buffer* kept) { return kept->keptSince >= before; });
        stale.assign(m_kept.begin(), fresh);
        m_kept.erase(m_kept.begin(), fresh);
        for (const Buffer* old : stale)
            m_keptBytes -= old->bytes;
    }
    for (Buffer* old : stale) {
        std::free(old->data);
        delete old;
    }
}

std::size_t PictureBufferPool::keptBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_keptBytes;
}

int PictureBufferPool::keptBuffers() const
{
    std::lock_guard lock(m_mutex);
    return int(m_kept.size());
}
