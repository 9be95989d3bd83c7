/*
 * Decodes one shot at full size and draws it pixel for pixel around an anchor, shifted by a pan
 * held in AppState. The constructor starts the decode and the metadata read; their arrival fills
 * the image first, then the anchor. pictureRect turns image, anchor and pan into a rectangle that
 * paintEvent clips and draws. Mouse drags write the pan back to the state, whose zoomPanChanged
 * signal repaints the widget.
 */
#include "screens/compare/CompareZoom.h"

#include "metadata/ExifReader.h"
#include "screens/common/OnArrival.h"
#include "screens/common/Spinner.h"
#include "metadata/FocusAnchor.h"
#include "state/AppState.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

CompareZoom::CompareZoom(AppState& state, const MediaItem& item, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_item(item)
    , m_spinner(new Spinner(this))
{
    // Qt no longer clears the background, so paintEvent has to fill the whole exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("%1 at 100 %").arg(item.filename()));
    connect(&m_state, &AppState::zoomPanChanged, this, qOverload<>(&QWidget::update));
    // The focus point is read while the picture decodes: it needs the picture's size to land.
    QFuture<std::optional<ImageMetadata>> meta
        = QtConcurrent::run([url = m_item.displayURL()] { return ExifReader().metadata(url); });
    m_fullRequest = m_state.pipeline().fullImage(m_item);
    onArrival(m_fullRequest, this, [this, meta](std::optional<QImage> image) {
        // A failed decode leaves the image null, so the spinner stays up and pictureRect stays
        // empty.
        m_fullImage = image.value_or(QImage());
        m_spinner->setVisible(m_fullImage.isNull());
        update();
        onArrival(meta, this, [this](std::optional<ImageMetadata> read) {
            if (read && !m_fullImage.isNull())
                m_anchor = FocusAnchor::zoomCentre(*read, m_fullImage.size());
            update();
        });
    });
}

CompareZoom::~CompareZoom() { m_fullRequest.cancel(); }

double CompareZoom::backingScale() const
{
    const QScreen* shown = screen();
    return shown ? shown->devicePixelRatio() : 2.0;
}

QRectF CompareZoom::pictureRect() const
{
    if (m_fullImage.isNull())
        return {};
    const double s = backingScale();
    const QPointF a = m_anchor.value_or(QPointF(m_fullImage.width() / 2.0, m_fullImage.height() / 2.0));
    const QSizeF pan = m_state.zoomPan();
    // The anchor falls on the widget's centre while the pan is zero. At a scale of 2, with a width
    // of 800 points and an anchor at x 3000, the left edge is 400 - 1500 = -1100.
    const QPointF topLeft(width() * 0.5 - a.x() / s + pan.width(), height() * 0.5 - a.y() / s + pan.height());
    return {topLeft, QSizeF(m_fullImage.width() / s, m_fullImage.height() / s)};
}

void CompareZoom::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
    const QRectF target = pictureRect();
    const QRectF shown = target.intersected(QRectF(event->rect()));
    if (shown.isEmpty())
        return;
    // Only the part in view is drawn; at one image pixel per device pixel nothing is resampled.
    const double s = backingScale();
    painter.drawImage(shown, m_fullImage, QRectF((shown.topLeft() - target.topLeft()) * s, shown.size() * s));
}

void CompareZoom::resizeEvent(QResizeEvent*)
{
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void CompareZoom::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressedAt = event->position();
    m_panAtPress = m_state.zoomPan();
}

// The drag moves the shared pan as it goes, so every shot follows the pointer, not only this one.
void CompareZoom::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressedAt)
        return;
    const QPointF translation = event->position() - *m_pressedAt;
    // Once past the threshold the drag is latched, so moving back near the press point still pans.
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < dragThreshold)
        return;
    m_dragging = true;
    m_state.setZoomPan(m_panAtPress + QSizeF(translation.x(), translation.y()));
}

void CompareZoom::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressedAt)
        return;
    // The last position is applied while m_pressedAt is still set; a press that never reached the
    // threshold leaves the pan alone.
    mouseMoveEvent(event);
    m_pressedAt.reset();
    m_dragging = false;
}
