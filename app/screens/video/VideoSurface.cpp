#include "screens/video/VideoSurface.h"

#include "media/MpvModule.h"
#include "media/VideoPlayer.h"
#include "state/AppState.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOffscreenSurface>

#include <mpv/render_gl.h>

namespace {

void* procAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

}

bool VideoSurface::isAvailable()
{
    static const bool available = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext probe;
        if (!probe.create() || !probe.makeCurrent(&surface))
            return false;
        probe.doneCurrent();
        return true;
    }();
    return available;
}

VideoSurface::VideoSurface(AppState& state, QWidget* parent) : QOpenGLWidget(parent), m_state(state)
{
    connect(&state, &AppState::videoPlayerChanged, this, &VideoSurface::playerChanged);
    playerChanged();
}

VideoSurface::~VideoSurface()
{
    // mpv calls renderUpdate() until the context is freed.
    freeRenderContext();
    // ~QOpenGLWidget destroys the OpenGL context, whose last signal must not reach this part of the object.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
}

void VideoSurface::playerChanged()
{
    VideoPlayer* player = m_state.videoPlayer();
    if (player && player != m_engine) {
        freeRenderContext();
        m_engine = player;
        connect(player, &VideoPlayer::aboutToTerminate, this, &VideoSurface::freeRenderContext);
        connect(player, &VideoPlayer::loaded, this, qOverload<>(&QWidget::update));
        connect(player, &VideoPlayer::failed, this, qOverload<>(&QWidget::update));
    }
    if (player)
        createRenderContext();
    update();
}

void VideoSurface::initializeGL()
{
    // The context goes with the widget's window; mpv's objects in it must go first.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VideoSurface::freeRenderContext,
            Qt::DirectConnection);
    createRenderContext();
}

void VideoSurface::createRenderContext()
{
    if (m_renderContext || !m_engine || !m_engine->handle() || m_engine->hasRenderContext() || !context())
        return;
    const MpvFunctions* mpv = MpvModule::functions();
    if (!mpv)
        return;
    makeCurrent();
    mpv_opengl_init_params gl{.get_proc_address = &procAddress, .get_proc_address_ctx = nullptr};
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv->renderContextCreate(&m_renderContext, m_engine->handle(), params) < 0)
        m_renderContext = nullptr;
    else
        mpv->renderContextSetUpdateCallback(m_renderContext, &VideoSurface::renderUpdate, this);
    doneCurrent();
    if (m_renderContext)
        m_engine->renderContextAttached();
}

void VideoSurface::freeRenderContext()
{
    if (!m_renderContext)
        return;
    makeCurrent();
    MpvModule::functions()->renderContextFree(m_renderContext);
    m_renderContext = nullptr;
    doneCurrent();
    if (m_engine)
        m_engine->renderContextDetached();
}

void VideoSurface::renderUpdate(void* self)
{
    auto* view = static_cast<VideoSurface*>(self);
    QMetaObject::invokeMethod(view, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void VideoSurface::paintGL()
{
    QOpenGLFunctions* gl = context()->functions();
    VideoPlayer* player = m_state.videoPlayer();
    if (m_renderContext) {
        const MpvFunctions* mpv = MpvModule::functions();
        const uint64_t flags = mpv->renderContextUpdate(m_renderContext);
        const qreal ratio = devicePixelRatioF();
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
        // Rendered whenever mpv asks, shown or not: mpv's output waits for each frame it hands
        // over to be rendered before it moves on to the next clip.
        mpv->renderContextRender(m_renderContext, params);
        const bool shown = player && player == m_engine && player->isLoaded();
        if (shown && (flags & MPV_RENDER_UPDATE_FRAME))
            emit frameRendered();
        if (shown)
            return;
    }
    // Until the clip asked for is loaded, mpv may still hold a picture of the one before.
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

