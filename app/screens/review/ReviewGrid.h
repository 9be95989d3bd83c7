#pragma once

#include "media/MediaItem.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <vector>

class AppState;
class QPropertyAnimation;

// The rejects as a grid of exactly five columns that builds only what is on screen: the visible
// cells are painted and only they ask the pipeline for their thumbnails, so thousands of rejects
// cost no more than a screenful. A click selects a cell; a new selection scrolls, with a short
// ease-out, just far enough to show its cell.
class ReviewGrid : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int columns = 5;
    static constexpr int spacing = 8;
    static constexpr int sidePadding = 16;
    static constexpr int minimumColumnWidth = 10;
    static constexpr int scrollMilliseconds = 150;

    explicit ReviewGrid(AppState& state, QWidget* parent = nullptr);

    // The rejects shown, in grid order; the selection is read from the state.
    void setItems(std::vector<MediaItem> items);
    const std::vector<MediaItem>& items() const { return m_items; }
    // The index of the selected cell: the state's review selection.
    qint64 selectedIndex() const;
    // Back to the top, with no scroll under way.
    void scrollToTop();

    // Where the cell at index lies in the content (0, 0 = top-left of the first row), for a
    // viewport of this width.
    static QRectF cellRect(qsizetype index, int viewportWidth);
    static double contentHeight(qsizetype count, int viewportWidth);
    // The cell at a point of the content; -1 between cells and past the last.
    qsizetype indexAt(QPoint viewportPoint) const;
    // Indices of the cells that the viewport shows at least in part.
    std::pair<qsizetype, qsizetype> visibleRange() const;
    // The thumbnails that have arrived, by item id.
    const QHash<QString, QImage>& thumbnails() const { return m_thumbs; }
    // The ids whose thumbnails have been asked for.
    const QSet<QString>& requestedThumbnails() const { return m_requested; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollRange();
    void selectionChanged();
    void requestThumbnail(const MediaItem& item);
    void forgetPictures();
    QPixmap scaledThumb(const QString& id, QSizeF cell);

    AppState& m_state;
    std::vector<MediaItem> m_items;
    QHash<QString, QImage> m_thumbs;
    QSet<QString> m_requested;
    // Thumbnails scaled for the current cell size, for the cells recently on screen.
    QHash<QString, QPixmap> m_scaled;
    QSizeF m_scaledFor;
    // Counts the sessions seen, so that a thumbnail asked for in an earlier one is dropped.
    quint64 m_pictureGeneration = 0;
    QPropertyAnimation* m_scroll;
    int m_scrollTarget = 0;
};
