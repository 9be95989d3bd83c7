#pragma once

#include "media/MediaItem.h"

#include <QImage>
#include <QPointer>
#include <functional>
#include <QWidget>
#include <optional>

class AppState;
class CullSession;
class ExifBar;
class FilmstripView;
class FittedImageView;
class QLabel;
class RejectedBadge;
class Spinner;
class ZoomView;

// The screen of the cull: the current shot as large as the window allows on black, the exposure bar
// over its top, the "Rejected" badge, and the filmstrip underneath. Commands arrive through the key
// map; the screen only follows the state.
//
// One load job runs per cursor position: the cached screen image if there is one, else the thumbnail
// (shown rough, as a stand-in) and then the screen image. A result that lands after the cursor has
// moved on is dropped. The previous picture stays until the new one arrives, except when nothing of
// the new shot can be shown: then the screen says so rather than keep another shot's picture.
class VideoPlayerView;

class CullScreen : public QWidget {
    Q_OBJECT

public:
    explicit CullScreen(AppState& state, QWidget* parent = nullptr);
    ~CullScreen() override;

    // The picture shown for the current photo, and whether it is a thumbnail standing in.
    const QImage& currentImage() const;
    bool isStale() const;
    // The line shown when the current shot cannot be shown at all; empty otherwise.
    QString failureText() const;
    // Where the shot is shown: everything above the filmstrip.
    QRect imageArea() const;

    FittedImageView* picture() const { return m_picture; }
    FittedImageView* videoPlace() const { return m_videoPlace; }

    // Where the window's one video view comes from, shown in the clip's place while the current shot
    // is a clip. It is asked for at the first clip: the view brings OpenGL into the window.
    void setVideoView(std::function<VideoPlayerView*()> view);
    ZoomView* zoomView() const { return m_zoom; }
    ExifBar* exifBar() const { return m_exifBar; }
    RejectedBadge* badge() const { return m_badge; }
    QLabel* damagedMark() const { return m_damaged; }
    QLabel* saveErrorLine() const { return m_saveError; }
    Spinner* spinner() const { return m_spinner; }
    FilmstripView* filmstrip() const { return m_filmstrip; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct LoadKey {
        const CullSession* session = nullptr;
        qint64 index = -1;
        friend bool operator==(const LoadKey&, const LoadKey&) = default;
    };

    LoadKey currentKey() const;
    std::optional<MediaItem> currentItem() const;
    // Restarts the load job when the cursor position differs from the one it runs for.
    void followCursor();
    void startLoad();
    void cancelLoad();
    void setPicture(const QImage& image, bool stale);
    void showUnshowable(const MediaItem& item, quint64 job);
    void showVideo(const MediaItem& item);
    void refresh();
    void placeChildren();

    AppState& m_state;
    FittedImageView* m_picture;
    // A clip's place. Until the clips play here, it shows the clip's poster frame.
    FittedImageView* m_videoPlace;
    std::function<VideoPlayerView*()> m_videoViewSource;
    QPointer<VideoPlayerView> m_videoView;
    Spinner* m_spinner;
    QLabel* m_failure;
    ZoomView* m_zoom = nullptr;
    RejectedBadge* m_badge;
    QLabel* m_damaged;
    ExifBar* m_exifBar = nullptr;
    QLabel* m_saveError;
    FilmstripView* m_filmstrip;

    std::optional<LoadKey> m_loadKey;
    // Bumped whenever the load job is cancelled; a result carrying another number is late.
    quint64 m_load = 0;
};
