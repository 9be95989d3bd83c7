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
// image is decoded. A view that goes before its picture has arrived withdraws the decode.
//
// A view of its own (the cull screen, the enlarged reject) resets the pan when it opens, frames the
// focus areas when asked and moves the pan once a drag ends. Views sharing the pan (the compare
// view's shots) leave it as it is when they open and move it while the drag goes on, so every shot
// follows the pointer.
class ZoomView : public QWidget {
    Q_OBJECT

public:
    static constexpr double dragThreshold = 10;

    enum class Pan { own, shared };

    ZoomView(AppState& state, const MediaItem& item, QWidget* parent = nullptr, Pan pan = Pan::own);
    ~ZoomView() override;

    const MediaItem& item() const { return m_item; }
    const QImage& fullImage() const { return m_fullImage; }
    // The point of the upright picture in the middle before any pan; none until it is known.
    const std::optional<QPointF>& anchor() const { return m_anchor; }
    // Null for a view sharing the pan.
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
    Pan m_pan;
    QFuture<std::optional<QImage>> m_fullRequest;
    QImage m_fullImage;
    std::optional<QPointF> m_anchor;
    QSizeF m_dragOffset{0, 0};
    std::optional<QPointF> m_pressedAt;
    QSizeF m_panAtPress;
    bool m_dragging = false;
    Spinner* m_spinner;
    FocusOverlay* m_overlay = nullptr;
};
