#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>
#include <utility>

class AppState;
class CullSession;
class QPainter;

// The strip of thumbnails along the bottom of the cull screen, kept centred on the current shot, and
// the counters under it ("12 / 340", "burst 2 of 5", "N rejected"). A thin line under the cells
// of each burst groups them. A click on a cell moves the cursor there.
//
// The strip is lazy: cells are painted only where they are in view, and only cells in view ask the
// pipeline for their thumbnails, so a step costs the same on a card of ten shots as on one of ten
// thousand. Cells that have scrolled far out of view are let go, and with them their loaded thumbnails
// and the loads they still wait for.
class FilmstripView : public QWidget {
    Q_OBJECT

public:
    static constexpr int thumbSize = 56;
    static constexpr int stripHeight = thumbSize + 8;
    static constexpr int cellSpacing = 4;
    static constexpr int endPadding = 8;
    static constexpr int rowSpacing = 4;
    static constexpr int glideMilliseconds = 120;
    // The burst line: its top in the gap under the cells, and its thickness.
    static constexpr int burstLineTop = stripHeight - (stripHeight - thumbSize) / 2 + 1;
    static constexpr int burstLineHeight = 2;

    explicit FilmstripView(AppState& state, QWidget* parent = nullptr);
    ~FilmstripView() override;

    // The id of the cell the strip is scrolled to.
    const std::optional<QString>& centeredID() const { return m_centeredID; }
    // Where the cell of the shot at index lies now, in this widget's coordinates.
    QRect cellRect(qint64 index) const;
    // The first and last index with a cell (partly) in view; first > last when none.
    std::pair<qint64, qint64> visibleRange() const;
    bool isGliding() const { return m_glide.state() == QAbstractAnimation::Running; }
    // Thumbnails asked of the pipeline since the strip was made.
    qint64 thumbnailRequests() const { return m_thumbnailRequests; }
    // Cells holding a loaded thumbnail.
    qsizetype loadedThumbnails() const;

    // The session the strip shows; null while there is none.
    const CullSession* session() const;
    QString positionText() const;
    // "burst 2 of 5" beside the position on a shot of a burst; empty otherwise.
    QString burstText() const;
    QString rejectedText() const;
    QColor rejectedColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Cell {
        QString id;
        quint64 ticket = 0;
        // Cancelled when the cell goes, so a decode still queued for it is dropped.
        QFuture<std::optional<QImage>> request;
        QPixmap thumb;
    };

    qint64 count() const;
    double contentWidth() const;
    double clampedOffset(double offset) const;
    double offsetFor(qint64 index) const;
    void setOffset(double offset);
    // Scrolls to the current shot, gliding or at once.
    void centreOnCurrent(bool glide);
    // Starts the thumbnail loads of the cells in view and lets go of those far out of it.
    void loadVisibleCells();
    // Lets go of every cell, withdrawing the thumbnail loads still under way.
    void clearCells();
    std::optional<qint64> indexAt(const QPoint& position) const;
    void paintBurstLines(QPainter& painter, qint64 first, qint64 last) const;

    AppState& m_state;
    std::optional<QString> m_centeredID;
    // The content x at the middle of the strip.
    double m_offset = 0;
    QVariantAnimation m_glide;
    QHash<qint64, Cell> m_cells;
    quint64 m_nextTicket = 0;
    qint64 m_thumbnailRequests = 0;
};
