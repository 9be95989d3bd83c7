#pragma once

#include "media/MediaItem.h"

#include <QFuture>
#include <QImage>
#include <QWidget>
#include <optional>

class AppState;
class FittedImageCache;
class FittedImageView;
class QLabel;
class RatingStars;
class RejectedBadge;
class Spinner;
class UnshowableNotice;
class ZoomView;

// One shot of the compare view: its picture fitted (or at 100 % while the view is zoomed), the
// "Rejected" badge when it is rejected, its name and a mark line under the picture, and an outline
// while it is the active shot.
//
// The pane loads its shot once, as the cull screen does: the cached screen image if there is one,
// else the thumbnail and the screen image asked for together, the thumbnail standing in roughly
// until the screen image is fitted.
class ComparePane : public QWidget {
    Q_OBJECT

public:
    static constexpr int frame = 3;
    static constexpr int captionHeight = 26;

    // The fitted pictures are made off the interface thread by `fits`, which the view shares.
    ComparePane(AppState& state, const MediaItem& item, FittedImageCache& fits, QWidget* parent = nullptr);
    ~ComparePane() override;

    const MediaItem& item() const { return m_item; }
    // Where the shot stands: `position` of `count` (from 1), its reject state, its stars (0: none) and
    // whether it is active.
    void setPlace(int position, int count, bool rejected, int stars, bool active);
    bool isActive() const { return m_active; }
    // A line beside the name (a score, a note); empty hides it.
    void setMark(const QString& mark);
    void setZoomed(bool zoomed);

    FittedImageView* picture() const { return m_picture; }
    // The 100 % view while zoomed; null otherwise.
    ZoomView* zoom() const { return m_zoom; }
    RejectedBadge* badge() const { return m_badge; }
    RatingStars* stars() const { return m_stars; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* markLabel() const { return m_mark; }
    // What a pane takes besides its picture: the frame and the caption.
    static QSize chrome() { return {2 * frame, 2 * frame + captionHeight}; }
    // The picture's place inside the pane.
    QRect pictureArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A click on a fitted pane makes its shot the active one (zoomed, a press starts a pan instead).
    void mousePressEvent(QMouseEvent* event) override;

private:
    void load();
    void showSharp(const QImage& image);
    void fitReady(qint64 sourceKey, QSize size);
    void placeChildren();
    void refresh();

    AppState& m_state;
    MediaItem m_item;
    FittedImageCache& m_fits;
    FittedImageView* m_picture;
    ZoomView* m_zoom = nullptr;
    Spinner* m_spinner;
    UnshowableNotice* m_failure;
    RejectedBadge* m_badge;
    RatingStars* m_stars;
    QLabel* m_name;
    QLabel* m_mark;
    bool m_active = false;
    bool m_rejected = false;
    QFuture<std::optional<QImage>> m_thumbnailRequest;
    QFuture<std::optional<QImage>> m_screenRequest;
    std::optional<QImage> m_awaitingFit;
    bool m_sharpArrived = false;
    bool m_thumbnailFailed = false;
    bool m_screenFailed = false;
};
