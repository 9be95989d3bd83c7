#pragma once

#include "media/MediaItem.h"

#include <QFuture>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <optional>

class AppState;
class FocusOverlay;
class Spinner;

// A photo at 100 %: one image pixel on one device pixel, opened with the camera's focus point in
// the middle when the file records one, else the picture's centre. Dragging
// pans it (the state keeps the pan, so the arrow keys pan it too); a spinner turns while the full
// image is decoded. Each view loads its item once, resetting the pan; a view that goes before its
// picture has arrived withdraws the decode.
class ZoomView : public QWidget {
    Q_OBJECT

public:
    static constexpr double dragThreshold = 10;

    ZoomView(AppState& state, const MediaItem& item, QWidget* parent = nullptr);
    ~ZoomView() override;

    const MediaItem& item() const { return m_item; }
    const QImage& fullImage() const { return m_fullImage; }
    // The point of the upright picture in the middle before any pan; none until it is known.
    const std::optional<QPointF>& anchor() const { return m_anchor; }
    FocusOverlay* focusOverlay() const { return m_overlay; }
    QSizeF dragOffset() const { return m_dragOffset; }
    // Device pixels per point: the window's screen's ratio, 2.0 without a screen.
    double backingScale() const;
    // Where the picture lies, in points; empty without one.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void load();

    AppState& m_state;
    MediaItem m_item;
    QFuture<std::optional<QImage>> m_fullRequest;
    QImage m_fullImage;
    std::optional<QPointF> m_anchor;
    QSizeF m_dragOffset{0, 0};
    std::optional<QPointF> m_pressedAt;
    bool m_dragging = false;
    Spinner* m_spinner;
    FocusOverlay* m_overlay;
};
