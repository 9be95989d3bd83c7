#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

// Images keyed by item id, evicted in order of first insertion once more than `cap` keys are held.
// Reading never changes the order. Not thread-safe: it belongs to the thread of its owner.
class FifoImageCache {
public:
    explicit FifoImageCache(int cap);

    std::optional<QImage> value(const QString& key) const;
    bool contains(const QString& key) const { return m_images.contains(key); }
    // A new key goes to the back of the order; a known key keeps its place and gets the new image.
    void insert(const QString& key, const QImage& image);

    // The keys, oldest insertion first.
    const QStringList& order() const { return m_order; }
    int cap() const { return m_cap; }

private:
    QHash<QString, QImage> m_images;
    QStringList m_order;
    int m_cap;
};
