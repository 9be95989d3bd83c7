#pragma once

#include <QOpenGLWidget>
#include <QPointer>

class AppState;
class VideoPlayer;
struct mpv_render_context;

// The OpenGL widget of VideoPlayerView: draws the frames of AppState::videoPlayer() through mpv's
// render API, fitted keeping their aspect ratio on black and turned upright as the clip asks (mpv
// does both); black while no clip is loaded. It makes the player's one render context and frees it
// before its OpenGL context or the player goes.
class VideoSurface : public QOpenGLWidget {
    Q_OBJECT

public:
    // Whether this platform gives widgets OpenGL. Qt's offscreen platform does not, and a window
    // holding a QOpenGLWidget there fails as a whole.
    static bool isAvailable();

    explicit VideoSurface(AppState& state, QWidget* parent = nullptr);
    ~VideoSurface() override;

signals:
    // A new frame of the clip was drawn.
    void frameRendered();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    // Called on one of mpv's threads: only posts a repaint to the interface thread.
    static void renderUpdate(void* self);
    void playerChanged();
    void createRenderContext();
    void freeRenderContext();

    AppState& m_state;
    // The player the render context was made for; the state keeps it for the run.
    QPointer<VideoPlayer> m_engine;
    mpv_render_context* m_renderContext = nullptr;
};
