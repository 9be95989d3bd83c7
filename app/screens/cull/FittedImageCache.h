#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QThreadPool>
#include <memory>
#include <optional>

// Pictures already resampled to the size they are painted at, made off the interface thread so that
// showing a new screen image costs the interface thread a blit and no resampling. Keyed by the source
// image (its cache key) and the size in device pixels; a few are kept, oldest dropped first.
class FittedImageCache : public QObject {
    Q_OBJECT

public:
    static constexpr int cap = 4;

    explicit FittedImageCache(QObject* parent = nullptr);
    // Waits for the fits under way.
    ~FittedImageCache() override;

    // `source` smoothly resampled to `size`, in a format the screen paints without converting.
    static QImage fit(const QImage& source, QSize size);
    // `image` in that format.
    static QImage paintable(const QImage& image);

    // The fitted picture, if it is made; `source` itself when it is already that size and paintable, as
    // a screen image decoded for the area is, so that showing it waits for no thread.
    std::optional<QImage> value(const QImage& source, QSize size) const;
    // Starts making the fitted picture unless it is made or under way; ready() tells when it is.
    void prepare(const QImage& source, QSize size);

signals:
    void ready(qint64 sourceKey, QSize size);

private:
    struct Key {
        qint64 source = 0;
        QSize size;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.source, key.size.width(), key.size.height()); }
    };

    // Two threads of its own: enough for a step's fits, and few arenas holding freed pictures.
    std::unique_ptr<QThreadPool> m_pool;
    QHash<Key, QImage> m_fitted;
    QList<Key> m_order;
    QSet<Key> m_underWay;
};
