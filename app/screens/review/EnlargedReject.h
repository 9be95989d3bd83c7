#pragma once

#include "media/MediaItem.h"

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class AppState;
class DamagedLabel;
class FocusOverlay;
class QLabel;
class QProgressBar;
class UnshowableNotice;

// The selected reject over the review grid: its screen-size picture on black at 0.95, the exposure
// bar over the top edge while it is switched on, the zoom view in place of the picture while
// zoomed, the video view for a clip, and the hint line at the bottom. The previous reject's picture
// stays until the new one has arrived; a picture that arrives for a reject no longer shown is dropped.
// A reject of which nothing decodes says so in the picture's place, as the cull screen does, and a
// picture the decoder marked damaged carries the same mark as there.
class EnlargedReject : public QWidget {
    Q_OBJECT

public:
    // Makes one of the views that other screens share (exposure bar, zoom view, video view) for an
    // item; the enlargement owns what it returns and makes a new one whenever the item changes.
    using ItemView = std::function<QWidget*(AppState& state, const MediaItem& item, QWidget* parent)>;

    static constexpr double backdropOpacity = 0.95;

    explicit EnlargedReject(AppState& state, QWidget* parent = nullptr);

    // The reject to show; none clears the picture (the enlargement is closed).
    void setItem(const std::optional<MediaItem>& item);
    const std::optional<MediaItem>& item() const { return m_item; }
    // The picture shown; none until the first one arrives.
    const std::optional<QImage>& image() const { return m_image; }

    // Where the shared views plug in. Without one, its place stays empty (the picture shows while
    // zoomed, black for a clip, no bar).
    void setExifBar(ItemView make);
    void setZoomView(ItemView make);
    void setVideoView(ItemView make);

    // The view in the exposure bar's slot and in the picture's place; none when empty.
    QWidget* exifBar() const { return m_exifBar; }
    QWidget* contentView() const { return m_content; }
    FocusOverlay* focusOverlay() const { return m_focus; }
    // Where the picture this widget paints lies; empty without one.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Content { picture, zoom, video };
    Content contentKind() const;
    void loadImage();
    void decodeForArea(const MediaItem& item, bool cachedUp);
    QSize decodeArea() const;
    void followArea();
    void showImage(QImage image);
    void refreshViews();
    void placeChildren();
    QSize fittedPixels() const;

    AppState& m_state;
    std::optional<MediaItem> m_item;
    std::optional<QImage> m_image;
    // The picture scaled once for the size it is shown at.
    QPixmap m_scaled;
    ItemView m_makeExifBar, m_makeZoomView, m_makeVideoView;
    QWidget* m_exifBar = nullptr;
    QWidget* m_content = nullptr;
    // What the plugged views were made for, so they are made again only when that changes.
    QString m_exifBarFor, m_contentFor;
    std::optional<Content> m_contentKind;
    QProgressBar* m_spinner;
    // Restarted at every resize: the picture follows a new size once it has held for a moment.
    QTimer* m_areaSettle;
    UnshowableNotice* m_failure;
    DamagedLabel* m_damaged;
    QLabel* m_hint;
    FocusOverlay* m_focus;
};
