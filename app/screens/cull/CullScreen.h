#pragma once

#include "media/MediaItem.h"

#include <QFuture>
#include <QImage>
#include <QPointer>
#include <functional>
#include <QWidget>
#include <optional>
#include <vector>

class AppState;
class CompareView;
class CullSession;
class DamagedLabel;
class ExifBar;
class FilmstripView;
class FittedImageCache;
class FittedImageView;
class FocusOverlay;
class QLabel;
class QTimer;
class RatingStars;
class RejectedBadge;
class SharpestMark;
class Spinner;
class UnshowableNotice;
class ZoomView;

// The screen of the cull: the current shot as large as the window allows on black, the exposure bar
// over its top, the "Rejected" badge, and the filmstrip underneath. Commands arrive through the key
// map; the screen only follows the state.
//
// One load job runs per cursor position: the cached screen image if there is one, else the thumbnail
// and the screen image asked for together, the thumbnail shown rough as a stand-in only while the
// screen image has not arrived. While the cursor races (AppState::riffling) the job asks for the
// screen image alone; if it has not arrived when the cursor rests, the job starts again with the
// thumbnail standing in. A result that lands after the cursor has moved on is dropped. The previous picture stays until the new one arrives, except when nothing of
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
    FocusOverlay* focusOverlay() const { return m_focus; }
    ExifBar* exifBar() const { return m_exifBar; }
    RejectedBadge* badge() const { return m_badge; }
    // Shown on the sharpest shot of a burst once every shot of it has been scored.
    SharpestMark* sharpestMark() const { return m_sharpest; }
    RatingStars* stars() const { return m_stars; }
    QLabel* damagedMark() const;
    QLabel* saveErrorLine() const { return m_saveError; }
    Spinner* spinner() const { return m_spinner; }
    FilmstripView* filmstrip() const { return m_filmstrip; }
    FittedImageCache* fittedImages() const { return m_fits; }
    // The shots compared side by side, in the image area while the state compares.
    CompareView* compareView() const { return m_compare; }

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
    void loadRacing(quint64 job, const MediaItem& item);
    void standInCachedThumbnail(quint64 job, const MediaItem& item);
    void followRiffle();
    void followPictureArea();
    void reportPictureArea();
    void cancelLoad();
    void prepareNeighbours();
    void probeNeighbours();
    void showSharp(const QImage& image);
    void fitReady(qint64 sourceKey, QSize size);
    void setPicture(const QImage& image, bool stale, const QImage& fitted = {});
    void showUnshowable(const MediaItem& item);
    void showVideo(const MediaItem& item);
    void refresh();
    void placeChildren();

    AppState& m_state;
    FittedImageView* m_picture;
    FocusOverlay* m_focus;
    // A clip's place. Until the clips play here, it shows the clip's poster frame.
    FittedImageView* m_videoPlace;
    std::function<VideoPlayerView*()> m_videoViewSource;
    QPointer<VideoPlayerView> m_videoView;
    Spinner* m_spinner;
    UnshowableNotice* m_failure;
    ZoomView* m_zoom = nullptr;
    RejectedBadge* m_badge;
    SharpestMark* m_sharpest;
    RatingStars* m_stars;
    DamagedLabel* m_damaged;
    ExifBar* m_exifBar = nullptr;
    QLabel* m_saveError;
    FilmstripView* m_filmstrip;
    FittedImageCache* m_fits;
    CompareView* m_compare;
    QTimer* m_neighbourPoll;

    std::optional<LoadKey> m_loadKey;
    // Bumped whenever the load job is cancelled; a result carrying another number is late.
    quint64 m_load = 0;
    // The current job's progress: its screen image waiting to be fitted, and what has come back.
    std::optional<QImage> m_awaitingFit;
    bool m_sharpArrived = false;
    bool m_thumbnailFailed = false;
    bool m_screenFailed = false;
    // The current job asked for the screen image with no thumbnail standing in.
    bool m_jobRaces = false;
    // The pipeline's answers the current job waits for, withdrawn when it is cancelled.
    QFuture<std::optional<QImage>> m_thumbnailRequest;
    QFuture<std::optional<QImage>> m_screenRequest;
    // The shots a step away whose screen images are not yet cached, and how often the cache was asked.
    std::vector<MediaItem> m_unfitted;
    int m_neighbourProbes = 0;
};
