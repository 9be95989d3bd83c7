/*
 * Paints one picture fitted and centred in its widget. setImage() only stores the picture and asks
 * for a repaint; paintEvent() does the resampling and keeps the result with the key, size and
 * quality it was made for.
 */
#include "screens/FittedImageView.h"

#include <QPainter>

FittedImageView::FittedImageView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FittedImageView::setImage(const QImage& image, bool rough)
{
    // The cache key identifies the pixel data, so a copy of the same image causes no repaint.
    if (image.cacheKey() == m_image.cacheKey() && rough == m_rough)
        return;
    m_image = image;
    m_rough = rough;
    if (m_image.isNull())
        m_scaled = QPixmap();
    update();
}

QRect FittedImageView::pictureRect() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    // A 6000 x 4000 picture in a 900 x 900 widget becomes 900 x 600 at (0, 150).
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void FittedImageView::paintEvent(QPaintEvent*)
{
    const QRect target = pictureRect();
    if (target.isEmpty())
        return;
    const qreal scale = devicePixelRatioF();
    // At a ratio of 2, a 900 x 600 target is resampled to 1800 x 1200 and still drawn 900 x 600.
    const QSize devicePixels = (QSizeF(target.size()) * scale).toSize();
    if (m_scaled.isNull() || m_scaledKey != m_image.cacheKey() || m_scaledFor != devicePixels
        || m_scaledRough != m_rough) {
        const QImage scaled = m_image.size() == devicePixels
            ? m_image
            : m_image.scaled(devicePixels, Qt::IgnoreAspectRatio,
                             m_rough ? Qt::FastTransformation : Qt::SmoothTransformation);
        m_scaled = QPixmap::fromImage(scaled);
        m_scaled.setDevicePixelRatio(scale);
        m_scaledKey = m_image.cacheKey();
        m_scaledFor = devicePixels;
        m_scaledRough = m_rough;
        ++m_scaleCount;
    }
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), m_scaled);
}
