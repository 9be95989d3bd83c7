#include "screens/cull/FittedImageCache.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

FittedImageCache::FittedImageCache(QObject* parent)
    : QObject(parent)
    , m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(2);
}

FittedImageCache::~FittedImageCache() { m_pool->waitForDone(); }

namespace {

// The raster backing store is RGB32 (premultiplied ARGB where there is alpha): from that format a
// paint is a straight copy, with no conversion per paint.
QImage::Format paintableFormat(const QImage& image)
{
    return image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

}

QImage FittedImageCache::fit(const QImage& source, QSize size)
{
    if (source.size() == size)
        return paintable(source);
    // Down to half size, bilinear filtering by the painter already weighs in every source pixel; it is
    // done on this one thread. Smaller than that it would skip pixels, and the area-averaging
    // resample (spread over Qt's own threads) takes over.
    if (size.width() * 2 < source.width() || size.height() * 2 < source.height())
        return paintable(source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QImage fitted(size, paintableFormat(source));
    if (fitted.hasAlphaChannel())
        fitted.fill(Qt::transparent);
    QPainter painter(&fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(fitted.rect(), source);
    return fitted;
}

QImage FittedImageCache::paintable(const QImage& image) { return image.convertToFormat(paintableFormat(image)); }

std::optional<QImage> FittedImageCache::value(const QImage& source, QSize size) const
{
    if (!source.isNull() && source.size() == size && source.format() == paintableFormat(source))
        return source;
    const auto found = m_fitted.constFind(Key{source.cacheKey(), size});
    if (found == m_fitted.cend())
        return std::nullopt;
    return *found;
}

void FittedImageCache::prepare(const QImage& source, QSize size)
{
    const Key key{source.cacheKey(), size};
    if (source.isNull() || size.isEmpty() || value(source, size) || m_underWay.contains(key))
        return;
    m_underWay.insert(key);
    auto* job = new QFutureWatcher<QImage>(this);
    connect(job, &QFutureWatcherBase::finished, this, [this, job, key] {
        job->deleteLater();
        m_underWay.remove(key);
        if (job->future().resultCount() == 0)
            return;
        m_fitted.insert(key, job->result());
        m_order.append(key);
        while (m_order.size() > cap)
            m_fitted.remove(m_order.takeFirst());
        emit ready(key.source, key.size);
    });
    job->setFuture(QtConcurrent::run(m_pool.get(), [source, size] { return fit(source, size); }));
}
