/*
 * Looks images up in a hash and evicts by a separate key list; insert changes both together so
 * they hold the same keys.
 */
#include "decode/FifoImageCache.h"

FifoImageCache::FifoImageCache(int cap) : m_cap(cap) {}

std::optional<QImage> FifoImageCache::value(const QString& key) const
{
    const auto it = m_images.constFind(key);
    if (it == m_images.constEnd())
        return std::nullopt;
    return *it;
}

void FifoImageCache::insert(const QString& key, const QImage& image)
{
    if (!m_images.contains(key))
        m_order.append(key);
    m_images.insert(key, image);
    // With cap 2, inserting a, b, then c drops a; with cap 0 the new image itself goes at once.
    while (m_order.size() > m_cap)
        m_images.remove(m_order.takeFirst());
}
