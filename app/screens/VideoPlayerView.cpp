/*
 * Draws the state's current player into an OpenGL widget through mpv's render API. A render
 * context needs both a player with a handle and the widget's own OpenGL context, and these can
 * come in either order, so playerChanged() and initializeGL() each try to create it. Once it
 * exists, mpv asks for repaints through renderUpdate() and paintGL() draws them. The render
 * context has to be freed before the player, the OpenGL context or the view goes away. Showing the
 * view or giving it a new item only asks the state to play; the picture follows from the player's
 * signals.
 */
#include "screens/VideoPlayerView.h"

#include "media/MpvModule.h"
#include "media/VideoPlayer.h"
#include "screens/VideoTimeline.h"
#include "state/AppState.h"

#include <QEnterEvent>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QResizeEvent>

#include <mpv/render_gl.h>

namespace {

// mpv looks up its OpenGL functions through this while the render context is created. The lookup
// uses whichever context is current, so makeCurrent() has to come first; with none current it
// returns null.
void* procAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

constexpr int kTimelineSideInset = 24;
constexpr int kTimelineBottomInset = 70;

}

VideoPlayerView::VideoPlayerView(AppState& state, QWidget* parent) : QOpenGLWidget(parent), m_state(state)
{
    connect(&state, &AppState::videoPlayerChanged, this, &VideoPlayerView::playerChanged);
    // Picks up a player that existed before the connection. There is no OpenGL context yet, so the
    // render context waits for initializeGL().
    playerChanged();
}

VideoPlayerView::~VideoPlayerView()
{
    // mpv calls renderUpdate() until the context is freed.
    freeRenderContext();
    // ~QOpenGLWidget destroys the OpenGL context, whose last signal must not reach this part of the object.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
    // The pointer is already null if the player was destroyed first.
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
}

void VideoPlayerView::showIn(QWidget* area, const MediaItem& item)
{
    // Staying in the same area skips the reparenting, which would hide the view and so restart the
    // clip.
    if (parentWidget() != area) {
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        setParent(area);
        area->installEventFilter(this);
    }
    setGeometry(area->rect());
    lower();
    // Set before show(): a hidden view only stores the item and showEvent() starts it, so the clip
    // is started once. A view already visible gets no show event, and setItem() starts a new clip
    // itself.
    setItem(item);
    show();
}

void VideoPlayerView::setItem(const MediaItem& item)
{
    // Clips are compared by id: setting the same id again replaces the stored item but does not
    // restart playback.
    const bool changed = !m_item || m_item->id() != item.id();
    m_item = item;
    if (changed && isVisible())
        m_state.playVideo(item);
}

void VideoPlayerView::showEvent(QShowEvent* event)
{
    QOpenGLWidget::showEvent(event);
    // A window coming back from being minimised is not the view appearing.
    if (!event->spontaneous() && m_item)
        m_state.playVideo(*m_item);
}

void VideoPlayerView::hideEvent(QHideEvent* event)
{
    QOpenGLWidget::hideEvent(event);
    if (!event->spontaneous()) {
        // Cleared so that a player change while the view is hidden does not build a timeline.
        m_hovering = false;
        removeTimeline();
    }
}

bool VideoPlayerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The area's resize is only observed here and still reaches the area itself.
    return QOpenGLWidget::eventFilter(watched, event);
}

void VideoPlayerView::playerChanged()
{
    VideoPlayer* player = m_state.videoPlayer();
    if (player && player != m_engine) {
        // Must run before m_engine changes, since it reports the detachment to the player m_engine
        // points to.
        freeRenderContext();
        m_engine = player;
        connect(player, &VideoPlayer::aboutToTerminate, this, &VideoPlayerView::freeRenderContext);
        // paintGL() chooses between black and the picture by isLoaded(), so both outcomes of
        // loading need a repaint.
        connect(player, &VideoPlayer::loaded, this, qOverload<>(&QWidget::update));
        connect(player, &VideoPlayer::failed, this, qOverload<>(&QWidget::update));
    }
    if (player)
        createRenderContext();
    // Each clip gets a timeline of its own.
    removeTimeline();
    // A pointer resting on the view sends no new enter event, so the timeline is brought back
    // here.
    if (m_hovering)
        showTimeline();
    update();
}

void VideoPlayerView::initializeGL()
{
    // The context goes with the widget's window; mpv's objects in it must go first.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VideoPlayerView::freeRenderContext,
            Qt::DirectConnection);
    // Also restores the picture after Qt has replaced the OpenGL context, since initializeGL()
    // runs again for the new one.
    createRenderContext();
}

void VideoPlayerView::createRenderContext()
{
    // Makes repeated calls harmless. A player that already has a render context is left alone,
    // because mpv allows only one.
    if (m_renderContext || !m_engine || !m_engine->handle() || m_engine->hasRenderContext() || !context())
        return;
    const MpvFunctions* mpv = MpvModule::functions();
    if (!mpv)
        return;
    // A call from playerChanged() arrives with no guarantee that this widget's context is current.
    makeCurrent();
    mpv_opengl_init_params gl{.get_proc_address = &procAddress, .get_proc_address_ctx = nullptr};
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv->renderContextCreate(&m_renderContext, m_engine->handle(), params) < 0)
        m_renderContext = nullptr;
    else
        mpv->renderContextSetUpdateCallback(m_renderContext, &VideoPlayerView::renderUpdate, this);
    doneCurrent();
    if (m_renderContext)
        m_engine->renderContextAttached();
}

void VideoPlayerView::freeRenderContext()
{
    // Several signals and the destructor lead here; after the first call the rest do nothing.
    if (!m_renderContext)
        return;
    // mpv deletes its OpenGL objects while freeing, so the context they live in must be current.
    makeCurrent();
    MpvModule::functions()->renderContextFree(m_renderContext);
    m_renderContext = nullptr;
    doneCurrent();
    if (m_engine)
        m_engine->renderContextDetached();
}

void VideoPlayerView::renderUpdate(void* self)
{
    auto* view = static_cast<VideoPlayerView*>(self);
    // mpv forbids calling its API from this callback, and widgets may only be touched on the
    // interface thread, hence the queued call.
    QMetaObject::invokeMethod(view, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void VideoPlayerView::paintGL()
{
    const MpvFunctions* mpv = MpvModule::functions();
    VideoPlayer* player = m_state.videoPlayer();
    uint64_t flags = 0;
    // Asked even when the view will be painted black, so that mpv's update request is still
    // answered.
    if (m_renderContext)
        flags = mpv->renderContextUpdate(m_renderContext);
    // Until the clip asked for is loaded, mpv may still hold a picture of the one before.
    if (!m_renderContext || !player || player != m_engine || !player->isLoaded()) {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // mpv needs device pixels: a view 800 wide at a ratio of 1.5 gives a target 1200 wide.
    mpv_opengl_fbo fbo{.fbo = int(defaultFramebufferObject()),
                       .w = int(width() * ratio),
                       .h = int(height() * ratio),
                       .internal_format = 0};
    // The widget's framebuffer has its origin at the bottom left; never wait for a frame's time.
    int flipY = 1;
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv->renderContextRender(m_renderContext, params);
    // Repaints with no new frame, such as after a resize, draw the picture again without the
    // signal.
    if (flags & MPV_RENDER_UPDATE_FRAME)
        emit frameRendered();
}

void VideoPlayerView::enterEvent(QEnterEvent* event)
{
    QOpenGLWidget::enterEvent(event);
    m_hovering = true;
    showTimeline();
}

void VideoPlayerView::leaveEvent(QEvent* event)
{
    QOpenGLWidget::leaveEvent(event);
    m_hovering = false;
    removeTimeline();
}

void VideoPlayerView::resizeEvent(QResizeEvent* event)
{
    QOpenGLWidget::resizeEvent(event);
    placeTimeline();
}

void VideoPlayerView::showTimeline()
{
    VideoPlayer* player = m_state.videoPlayer();
    if (m_timeline || !player)
        return;
    m_timeline = new VideoTimeline(*player, this);
    placeTimeline();
    m_timeline->show();
}

void VideoPlayerView::removeTimeline()
{
    delete m_timeline;
    m_timeline = nullptr;
}

void VideoPlayerView::placeTimeline()
{
    if (!m_timeline)
        return;
    // In a view 800 by 600 with a timeline 30 high, the top is at 600 - 70 - 30 = 500 and the
    // width is 800 - 48 = 752.
    const int h = m_timeline->sizeHint().height();
    m_timeline->setGeometry(kTimelineSideInset, height() - kTimelineBottomInset - h,
                            width() - 2 * kTimelineSideInset, h);
}
