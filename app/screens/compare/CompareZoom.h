#pragma once

#include "media/MediaItem.h"

#include <QFuture>
#include <QImage>
#include <QPointF>
#include <QWidget>
#include <optional>

class AppState;
class Spinner;

// One shot of the compare view at 100 %: one image pixel on one device pixel, opened with the
// shot's own focus point in the middle (else the picture's centre). The pan is the state's, shared
// by every shot compared, so a drag here moves them all while it goes on.
class CompareZoom : public QWidget {
    Q_OBJECT

public:
    static constexpr double dragThreshold = 10;

    CompareZoom(AppState& state, const MediaItem& item, QWidget* parent = nullptr);
    // Withdraws a decode still queued.
    ~CompareZoom() override;

    const QImage& fullImage() const { return m_fullImage; }
    const std::optional<QPointF>& anchor() const { return m_anchor; }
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
    AppState& m_state;
    MediaItem m_item;
    QFuture<std::optional<QImage>> m_fullRequest;
    QImage m_fullImage;
    std::optional<QPointF> m_anchor;
    std::optional<QPointF> m_pressedAt;
    QSizeF m_panAtPress;
    bool m_dragging = false;
    Spinner* m_spinner;
};
