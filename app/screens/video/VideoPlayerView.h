#pragma once

#include "media/MediaItem.h"

#include <QWidget>

#include <optional>

class AppState;
class VideoSurface;
class VideoTimeline;

// Shows the clip of AppState::videoPlayer(): its frames drawn by mpv into a VideoSurface, fitted
// keeping their aspect ratio on black and turned upright as the clip asks, with no controls of
// mpv's own. While the pointer is over the view a VideoTimeline lies 24 points in from the sides
// and 70 from the bottom, a fresh one on every entry. Without a clip the view is black, and so it
// is where the platform gives no OpenGL (the offscreen platform of widget tests).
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
class VideoPlayerView : public QWidget {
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
    // The OpenGL widget drawing the frames; null where the platform gives no OpenGL.
    VideoSurface* surface() const { return m_surface; }

signals:
    // A new frame of the clip was drawn.
    void frameRendered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void playerChanged();
    void showTimeline();
    void removeTimeline();
    void placeTimeline();

    AppState& m_state;
    std::optional<MediaItem> m_item;
    bool m_hovering = false;
    VideoSurface* m_surface = nullptr;
    VideoTimeline* m_timeline = nullptr;
};
