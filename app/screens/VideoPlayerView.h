#pragma once

#include "media/MediaItem.h"

#include <QOpenGLWidget>
#include <QPointer>

#include <optional>

class AppState;
class VideoPlayer;
class VideoTimeline;
struct mpv_render_context;

// Shows the clip of AppState::videoPlayer(), drawn by mpv's render API into this OpenGL widget:
// fitted into the view keeping its aspect ratio on black, turned upright as the clip asks. No
// controls of mpv's own; while the pointer is over the view a VideoTimeline lies 24 points in from
// the sides and 70 from the bottom, a fresh one on every entry. Without a clip the view is black.
//
// The clip plays from its start whenever the view appears and whenever its item changes
// (AppState::playVideo). mpv allows one render context per player, and the state keeps one
// player for the run, so a window keeps ONE VideoPlayerView for the run and the screens take
// turns hosting it:
//
//     // the cull screen, when its current item is a video (the review's enlarged reject alike):
//     videoView->showIn(imageArea, item);   // fills imageArea, beneath its other children
//     // when it is not:
//     videoView->hide();
class VideoPlayerView : public QOpenGLWidget {
    Q_OBJECT

public:
    explicit VideoPlayerView(AppState& state, QWidget* parent = nullptr);
    ~VideoPlayerView() override;

    // Moves the view into area (it then follows area's size, and lies beneath area's other
    // children so a badge or bar drawn there stays on top), shows it and sets its item.
    void showIn(QWidget* area, const MediaItem& item);
    // The clip to show; a new item id starts it while the view is shown.
    void setItem(const MediaItem& item);
    const std::optional<MediaItem>& item() const { return m_item; }

    // The slider over the clip while the pointer is over the view; null otherwise.
    VideoTimeline* timeline() const { return m_timeline; }

signals:
    // A new frame of the clip was drawn.
    void frameRendered();

protected:
    void initializeGL() override;
    void paintGL() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Called on one of mpv's threads: only posts a repaint to the interface thread.
    static void renderUpdate(void* self);
    void playerChanged();
    void createRenderContext();
    void freeRenderContext();
    void showTimeline();
    void removeTimeline();
    void placeTimeline();

    AppState& m_state;
    std::optional<MediaItem> m_item;
    bool m_hovering = false;
    // The player the render context was made for; the state keeps it for the run.
    QPointer<VideoPlayer> m_engine;
    mpv_render_context* m_renderContext = nullptr;
    VideoTimeline* m_timeline = nullptr;
};
