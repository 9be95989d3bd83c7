#pragma once

#include <QPointer>
#include <QWidget>

class MediaItem;
class VideoPlayerView;

// A place that lends the window's one video view for as long as it exists: the view is shown in it
// for the item, and handed back to its home, hidden, before the place goes (a view deleted with
// its borrower would take the run's render context with it).
class VideoHost : public QWidget {
    Q_OBJECT

public:
    VideoHost(VideoPlayerView* view, const MediaItem& item, QWidget* parent = nullptr);
    ~VideoHost() override;

private:
    QPointer<VideoPlayerView> m_view;
    QPointer<QWidget> m_home;
};
