#pragma once

#include "media/MediaItem.h"
#include "metadata/ImageMetadata.h"

#include <QRectF>
#include <QWidget>
#include <functional>
#include <vector>

class AppState;

// Thin frames around the places the camera focused, laid over a view of a photo: the areas in focus
// bright, the others faint. It covers its host and lets the mouse through; it shows while the focus
// frames are switched on and the shot records at least one area.
class FocusOverlay : public QWidget {
    Q_OBJECT

public:
    // One area as a part of the upright picture (0…1 on both axes); a point has an empty size.
    struct Frame {
        QRectF unit;
        bool inFocus = true;
        friend bool operator==(const Frame&, const Frame&) = default;
    };

    // The side of the square drawn around an area that is a point, in points.
    static constexpr double pointSide = 28;

    // pictureRect: where the host draws the upright picture, in its coordinates.
    FocusOverlay(AppState& state, std::function<QRectF()> pictureRect, QWidget* host);

    // The frames of this shot, read from its file in the background.
    void setItem(const MediaItem& item);
    // The frames of metadata already read.
    void setMetadata(const std::optional<ImageMetadata>& meta);
    void clear();
    const std::vector<Frame>& frames() const { return m_frames; }

    // The areas of the metadata as parts of its upright picture; none without a pixel size.
    static std::vector<Frame> framesOf(const ImageMetadata& meta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    AppState& m_state;
    std::function<QRectF()> m_pictureRect;
    QString m_itemId;
    quint64 m_request = 0;
    std::vector<Frame> m_frames;
};
