/*
 * Starts clips through the shared state and keeps two children laid out over itself: a surface
 * that fills it and a slider that exists only under the pointer. An item set while the view is
 * hidden is just stored, and the show event plays it, so showIn() sets the item before showing and
 * the clip starts once. The hover flag outlives the slider, which lets a player change replace it
 * under a resting pointer.
 */
#include "screens/video/VideoPlayerView.h"

#include "screens/video/VideoSurface.h"
#include "screens/video/VideoTimeline.h"
#include "state/AppState.h"

#include <QEnterEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {

constexpr int kTimelineSideInset = 24;
constexpr int kTimelineBottomInset = 70;

}

VideoPlayerView::VideoPlayerView(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    // paintEvent() fills the whole rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (VideoSurface::isAvailable()) {
        m_surface = new VideoSurface(state, this);
        m_surface->setGeometry(rect());
        // The pointer over the picture is the pointer over the view.
        m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(m_surface, &VideoSurface::frameRendered, this, &VideoPlayerView::frameRendered);
    }
    connect(&state, &AppState::videoPlayerChanged, this, &VideoPlayerView::playerChanged);
}

VideoPlayerView::~VideoPlayerView()
{
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
}

void VideoPlayerView::showIn(QWidget* area, const MediaItem& item)
{
    if (parentWidget() != area) {
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        // Reparenting hides the widget, so show() below brings a fresh show event and plays the
        // clip again, even for an unchanged item.
        setParent(area);
        area->installEventFilter(this);
    }
    setGeometry(area->rect());
    lower();
    setItem(item);
    show();
}

void VideoPlayerView::setItem(const MediaItem& item)
{
    // Only the id decides: an item with the same id replaces the stored one without restarting the
    // clip.
    const bool changed = !m_item || m_item->id() != item.id();
    m_item = item;
    setAccessibleName(tr("%1, clip").arg(item.filename()));
    if (changed && isVisible())
        m_state.playVideo(item);
}

void VideoPlayerView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void VideoPlayerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from being minimised is not the view appearing.
    if (!event->spontaneous() && m_item)
        m_state.playVideo(*m_item);
}

void VideoPlayerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        m_hovering = false;
        removeTimeline();
    }
}

bool VideoPlayerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is observed, not consumed, so the area still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void VideoPlayerView::playerChanged()
{
    // Each clip gets a timeline of its own; without a clip there is none.
    removeTimeline();
    if (m_hovering)
        showTimeline();
}

void VideoPlayerView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    showTimeline();
}

void VideoPlayerView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    removeTimeline();
}

void VideoPlayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_surface)
        m_surface->setGeometry(rect());
    placeTimeline();
}

void VideoPlayerView::showTimeline()
{
    VideoPlayer* player = m_state.videoPlayer();
    // With no player yet the hover flag stays set, and playerChanged() tries again.
    if (m_timeline || !player)
        return;
    m_timeline = new VideoTimeline(*player, this);
    placeTimeline();
    m_timeline->show();
    m_timeline->raise();
}

void VideoPlayerView::removeTimeline()
{
    delete m_timeline;
    // showTimeline() and placeTimeline() test this pointer, so it must not outlive the slider.
    m_timeline = nullptr;
}

void VideoPlayerView::placeTimeline()
{
    if (!m_timeline)
        return;
    // In a view of 800 by 600 with a hint 20 high, the slider sits at (24, 510) and is 752 wide.
    const int h = m_timeline->sizeHint().height();
    m_timeline->setGeometry(kTimelineSideInset, height() - kTimelineBottomInset - h,
                            width() - 2 * kTimelineSideInset, h);
}
