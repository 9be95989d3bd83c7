#include "screens/common/ZoomView.h"

#include "metadata/ExifReader.h"
#include "metadata/FocusAnchor.h"
#include "screens/common/FocusOverlay.h"
#include "screens/common/OnArrival.h"
#include "screens/common/Spinner.h"
#include "state/AppState.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

ZoomView::ZoomView(AppState& state, const MediaItem& item, QWidget* parent, Pan pan)
    : QWidget(parent)
    , m_state(state)
    , m_item(item)
    , m_pan(pan)
    , m_spinner(new Spinner(this))
{
    if (m_pan == Pan::own)
        m_overlay = new FocusOverlay(state, [this] { return pictureRect(); }, this);
    setAccessibleName(tr("%1 at 100 %").arg(item.filename()));
    connect(&m_state, &AppState::zoomPanChanged, this, qOverload<>(&QWidget::update));
    load();
}

// A zoom view closed before its picture arrived (Z pressed and the shot left at once) no longer wants
// it: a decode still queued is dropped, one running ends in the cache.
ZoomView::~ZoomView() { m_fullRequest.cancel(); }

void ZoomView::load()
{
    if (m_pan == Pan::own)
        m_state.setZoomPan(QSizeF(0, 0));
    m_anchor.reset();
    // The focus point is read while the picture decodes; the picture lands first, then the point.
    QFuture<std::optional<ImageMetadata>> meta =
        QtConcurrent::run([url = m_item.displayURL()] { return ExifReader().metadata(url); });
    // Through watchers owned by this view, so nothing lands once it has gone.
    m_fullRequest = m_state.pipeline().fullImage(m_item);
    onArrival(m_fullRequest, this, [this, meta](std::optional<QImage> image) {
        m_fullImage = image.value_or(QImage());
        m_spinner->setVisible(m_fullImage.isNull());
        update();
        onArrival(meta, this, [this](std::optional<ImageMetadata> read) {
            // The picture here is upright; the metadata counts in stored pixels.
            if (read && !m_fullImage.isNull())
                m_anchor = FocusAnchor::zoomCentre(*read, m_fullImage.size());
            if (m_overlay)
                m_overlay->setMetadata(read);
            update();
        });
    });
}

double ZoomView::backingScale() const
{
    const QScreen* shown = screen();
    return shown ? shown->devicePixelRatio() : 2.0;
}

QRectF ZoomView::pictureRect() const
{
    if (m_fullImage.isNull())
        return {};
    const double s = backingScale();
    const QPointF a = m_anchor.value_or(QPointF(m_fullImage.width() / 2.0, m_fullImage.height() / 2.0));
    const QSizeF pan = m_state.zoomPan();
    const QPointF topLeft(width() * 0.5 - a.x() / s + pan.width() + m_dragOffset.width(),
                          height() * 0.5 - a.y() / s + pan.height() + m_dragOffset.height());
    return {topLeft, QSizeF(m_fullImage.width() / s, m_fullImage.height() / s)};
}

void ZoomView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRectF target = pictureRect();
    if (target.isEmpty())
        return;
    // Only the part in view is drawn; at one image pixel per device pixel nothing is resampled.
    const QRectF shown = target.intersected(QRectF(event->rect()));
    if (shown.isEmpty())
        return;
    const double s = backingScale();
    const QRectF source((shown.topLeft() - target.topLeft()) * s, shown.size() * s);
    painter.drawImage(shown, m_fullImage, source);
}

void ZoomView::resizeEvent(QResizeEvent*)
{
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void ZoomView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressedAt = event->position();
    m_panAtPress = m_state.zoomPan();
}

void ZoomView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressedAt)
        return;
    const QPointF translation = event->position() - *m_pressedAt;
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < dragThreshold)
        return;
    m_dragging = true;
    if (m_pan == Pan::shared) {
        m_state.setZoomPan(m_panAtPress + QSizeF(translation.x(), translation.y()));
        return;
    }
    m_dragOffset = QSizeF(translation.x(), translation.y());
    update();
}

void ZoomView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressedAt)
        return;
    if (m_pan == Pan::shared) {
        mouseMoveEvent(event);
    } else if (m_dragging) {
        const QPointF translation = event->position() - *m_pressedAt;
        const QSizeF pan = m_state.zoomPan();
        m_dragOffset = QSizeF(0, 0);
        m_state.setZoomPan(QSizeF(pan.width() + translation.x(), pan.height() + translation.y()));
        update();
    }
    m_pressedAt.reset();
    m_dragging = false;
}
