/*
 * Paints one picture centred on black from a resampled copy that is kept between repaints.
 * setImage stores the picture and asks for a repaint; paintEvent then compares the copy with the
 * picture's cache key, the rough flag and the size in device pixels, and resamples on the
 * interface thread when one of them differs. The setImage that takes a fitted picture fills the
 * copy beforehand, so a matching one spares that work.
 */
#include "screens/cull/FittedImageView.h"

#include "screens/cull/FittedImageCache.h"

#include <QPainter>

FittedImageView::FittedImageView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The view paints every pixel of itself (the picture and black around it), so nothing behind it
    // is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FittedImageView::setImage(const QImage& image, bool rough)
{
    if (image.cacheKey() == m_image.cacheKey() && rough == m_rough)
        return;
    m_image = image;
    m_rough = rough;
    if (m_image.isNull())
        m_scaled = QImage();
    update();
}

void FittedImageView::setImage(const QImage& image, bool rough, const QImage& fitted)
{
    // Runs first because the key and rough flag recorded below are read from the members it sets.
    // Its update() only schedules the paint, so the fitted copy is in place by then.
    setImage(image, rough);
    if (fitted.isNull())
        return;
    m_scaled = fitted;
    m_scaled.setDevicePixelRatio(devicePixelRatioF());
    m_scaledKey = m_image.cacheKey();
    m_scaledRough = m_rough;
}

QRect FittedImageView::pictureRect() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    // A 6000 × 4000 picture in a 900 × 900 widget becomes 900 × 600, placed at y = 150.
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QSize FittedImageView::fittedPixels(QSize imageSize) const
{
    if (imageSize.isEmpty() || width() <= 0 || height() <= 0)
        return {};
    // Must round as paintEvent does: a fitted picture one pixel off fails the size check there and
    // is resampled.
    return (QSizeF(imageSize.scaled(size(), Qt::KeepAspectRatio)) * devicePixelRatioF()).toSize();
}

void FittedImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect target = pictureRect();
    for (const QRect& band : QRegion(rect()).subtracted(target))
        painter.fillRect(band, Qt::black);
    if (target.isEmpty())
        return;
    const qreal scale = devicePixelRatioF();
    const QSize devicePixels = (QSizeF(target.size()) * scale).toSize();
    if (m_scaled.isNull() || m_scaledKey != m_image.cacheKey() || m_scaled.size() != devicePixels
        || m_scaledRough != m_rough) {
        m_scaled = m_rough ? FittedImageCache::paintable(
                                 m_image.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::FastTransformation))
                           : FittedImageCache::fit(m_image, devicePixels);
        m_scaled.setDevicePixelRatio(scale);
        m_scaledKey = m_image.cacheKey();
        m_scaledRough = m_rough;
        ++m_scaleCount;
    }
    painter.drawImage(target.topLeft(), m_scaled);
}
