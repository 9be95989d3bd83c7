/*
 * Lays out, paints and scrolls the rejects with arithmetic on indices instead of a widget per
 * cell. Painting drives loading: paintEvent works out the visible range, asks for those
 * thumbnails, and each arrival schedules another paint. Decoded thumbnails and their scaled copies
 * are held by item id, so both survive a change of the item list. The selection lives in AppState;
 * a click only writes it there, and the resulting signal repaints the grid and scrolls to the
 * cell.
 */
#include "screens/review/ReviewGrid.h"

#include "screens/common/OnArrival.h"
#include "screens/review/ReviewCell.h"
#include "state/AppState.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <cmath>

namespace {

// The platform's ease-out: a cubic Bézier through (0.58, 1).
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

double columnWidth(int viewportWidth)
{
    // Five columns have four gaps between them. A viewport 1064 wide leaves 1064 − 32 − 32 = 1000,
    // so each column is 200 wide. The minimum keeps the width positive in a very narrow viewport,
    // which indexAt and visibleRange need because they divide by sizes derived from it.
    const double free = viewportWidth - 2.0 * ReviewGrid::sidePadding - (ReviewGrid::columns - 1) * ReviewGrid::spacing;
    return std::max<double>(ReviewGrid::minimumColumnWidth, free / ReviewGrid::columns);
}

}

ReviewGrid::ReviewGrid(AppState& state, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_state(state)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);

    // The animation writes the scroll bar's value, so every step repaints through scrollContentsBy
    // just as a manual scroll does.
    m_scroll = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_scroll->setDuration(scrollMilliseconds);
    m_scroll->setEasingCurve(easeOut());

    connect(&m_state, &AppState::reviewSelectionChanged, this, &ReviewGrid::selectionChanged);
    // Another session may be another card whose shots have the same ids.
    connect(&m_state, &AppState::sessionReplaced, this, &ReviewGrid::forgetPictures);
}

void ReviewGrid::forgetPictures()
{
    // Thumbnails already asked for can still arrive after this. They carry the old generation
    // number and are dropped, while clearing m_requested lets the same ids be asked for again.
    ++m_pictureGeneration;
    m_thumbs.clear();
    m_requested.clear();
    m_scaled.clear();
}

void ReviewGrid::setItems(std::vector<MediaItem> items)
{
    // The thumbnails stay, so cells that merely move to another index need no new request.
    m_items = std::move(items);
    updateScrollRange();
    viewport()->update();
}

qint64 ReviewGrid::selectedIndex() const { return m_state.reviewSelection(); }

void ReviewGrid::scrollToTop()
{
    // Stopped first, because a running animation would overwrite the zero with its next step.
    m_scroll->stop();
    m_scrollTarget = 0;
    verticalScrollBar()->setValue(0);
}

QRectF ReviewGrid::cellRect(qsizetype index, int viewportWidth)
{
    // Index 7 in a viewport 1064 wide is row 1, column 2: x = 16 + 2 × 208 = 432 and y = 133.33 +
    // 8 = 141.33.
    const double width = columnWidth(viewportWidth);
    const double height = width / ReviewCell::aspectRatio;
    const qsizetype row = index / columns, column = index % columns;
    return {sidePadding + double(column) * (width + spacing), double(row) * (height + spacing), width, height};
}

double ReviewGrid::contentHeight(qsizetype count, int viewportWidth)
{
    if (count <= 0)
        return 0;
    // Rounds up so that a partly filled last row counts: 11 items make 3 rows with 2 gaps between
    // them.
    const qsizetype rows = (count + columns - 1) / columns;
    const double height = columnWidth(viewportWidth) / ReviewCell::aspectRatio;
    return double(rows) * height + double(rows - 1) * spacing;
}

qsizetype ReviewGrid::indexAt(QPoint viewportPoint) const
{
    const QPointF content(viewportPoint.x(), viewportPoint.y() + verticalScrollBar()->value());
    const int width = viewport()->width();
    const QRectF first = cellRect(0, width);
    // Tested before the casts below, which truncate toward zero and would put a point just left of
    // the grid in column 0.
    if (content.y() < 0 || content.x() < first.left())
        return -1;
    const qsizetype column = qsizetype((content.x() - first.left()) / (first.width() + spacing));
    const qsizetype row = qsizetype(content.y() / (first.height() + spacing));
    if (column >= columns)
        return -1;
    const qsizetype index = row * columns + column;
    // The division assigns a gap to the cell before it, so the rectangle test is what rejects
    // points between cells.
    if (index >= qsizetype(m_items.size()) || !cellRect(index, width).contains(content))
        return -1;
    return index;
}

std::pair<qsizetype, qsizetype> ReviewGrid::visibleRange() const
{
    const qsizetype count = qsizetype(m_items.size());
    if (count == 0)
        return {0, 0};
    const QRectF first = cellRect(0, viewport()->width());
    // With a pitch of 141.33, a scroll value of 300 and a viewport 400 high, the first row is
    // floor(2.12) = 2 and the last is ceil(4.95) − 1 = 4. That gives indices 10 up to but not
    // including 25, cut to the item count.
    const double pitch = first.height() + spacing;
    const double top = verticalScrollBar()->value(), bottom = top + viewport()->height();
    const qsizetype firstRow = qsizetype(std::max(0.0, std::floor(top / pitch)));
    // A row that starts exactly at the bottom edge is not on screen.
    const qsizetype lastRow = qsizetype(std::max(0.0, std::ceil(bottom / pitch) - 1));
    return {std::min(count, firstRow * columns), std::min(count, (lastRow + 1) * columns)};
}

void ReviewGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const int width = viewport()->width();
    const int offset = verticalScrollBar()->value();
    const auto [begin, end] = visibleRange();
    const qint64 selection = m_state.reviewSelection();
    QSet<QString> shown;
    for (qsizetype index = begin; index < end; ++index) {
        const MediaItem& item = m_items[size_t(index)];
        const QRectF cell = cellRect(index, width).translated(0, -offset);
        // A row counts as visible even when only the gap below it is on screen. Its cells are
        // skipped here, so they ask for no thumbnail.
        if (cell.bottom() < 0 || cell.top() > viewport()->height())
            continue;
        requestThumbnail(item);
        shown.insert(item.id());
        ReviewCell{item.filename(), scaledThumb(item.id(), cell.size()), selection == index}.paint(painter, cell);
    }
    // Scaled pictures of cells long off screen go; the decoded ones stay with the pipeline's cache.
    if (m_scaled.size() > 4 * std::max<qsizetype>(shown.size(), columns)) {
        // The limit is 60 entries with 15 cells shown and never below 20, so scrolling back a
        // little finds its pictures still scaled. erase returns the next iterator, which keeps the
        // loop valid.
        for (auto it = m_scaled.begin(); it != m_scaled.end();)
            it = shown.contains(it.key()) ? std::next(it) : m_scaled.erase(it);
    }
}

QPixmap ReviewGrid::scaledThumb(const QString& id, QSizeF cell)
{
    // All cells share one size, so a different size makes every scaled copy useless at once.
    if (cell != m_scaledFor) {
        m_scaled.clear();
        m_scaledFor = cell;
    }
    if (const auto found = m_scaled.constFind(id); found != m_scaled.constEnd())
        return *found;
    const auto thumb = m_thumbs.constFind(id);
    if (thumb == m_thumbs.constEnd())
        return {};
    const qreal ratio = devicePixelRatioF();
    const QSize size = ReviewCell::coverSize(thumb->size(), cell, ratio);
    if (size.isEmpty())
        return {};
    // The aspect ratio can be ignored because coverSize has already kept it. The pixmap then gets
    // the device pixel ratio so that ReviewCell measures it in the same units as the cell.
    QPixmap scaled = QPixmap::fromImage(thumb->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    scaled.setDevicePixelRatio(ratio);
    m_scaled.insert(id, scaled);
    return scaled;
}

void ReviewGrid::requestThumbnail(const MediaItem& item)
{
    if (m_requested.contains(item.id()))
        return;
    // Recorded before the answer comes, so repaints in the meantime do not ask again. An id whose
    // thumbnail fails also stays here and keeps its gray fill until forgetPictures clears the set.
    m_requested.insert(item.id());
    onArrival(m_state.pipeline().thumbnail(item), this,
              [this, id = item.id(), generation = m_pictureGeneration](std::optional<QImage> image) {
        if (generation != m_pictureGeneration || !image || image->isNull())
            return;
        m_thumbs.insert(id, *image);
        m_scaled.remove(id);
        viewport()->update();
    });
}

void ReviewGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void ReviewGrid::updateScrollRange()
{
    // Rounded up so that the last fraction of a point can still be scrolled into view. Content
    // that fits the viewport gets the range 0 to 0.
    const int content = int(std::ceil(contentHeight(qsizetype(m_items.size()), viewport()->width())));
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, content - viewport()->height()));
}

// paintEvent reads the offset from the scroll bar, so a repaint is all a scroll needs; it also
// requests the thumbnails of cells that have just come into view.
void ReviewGrid::scrollContentsBy(int, int) { viewport()->update(); }

void ReviewGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype index = indexAt(event->position().toPoint());
    // A click in a gap or past the last cell leaves the selection as it is.
    if (index >= 0)
        m_state.setReviewSelection(index);
}

void ReviewGrid::selectionChanged()
{
    viewport()->update();
    const qint64 selection = m_state.reviewSelection();
    if (selection < 0 || selection >= qint64(m_items.size()))
        return;
    // Measured from where a scroll under way is going, so quick steps do not fall behind.
    QScrollBar* bar = verticalScrollBar();
    const int from = m_scroll->state() == QAbstractAnimation::Running ? m_scrollTarget : bar->value();
    // With a viewport 400 high at offset 0, cell 20 spans 565.33 to 698.67, so the target is 699 −
    // 400 = 299, which puts its bottom edge at the bottom of the viewport. A cell already fully in
    // view leaves the target unchanged.
    const QRectF cell = cellRect(selection, viewport()->width());
    int to = from;
    if (cell.top() < from)
        to = int(std::floor(cell.top()));
    else if (cell.bottom() > from + viewport()->height())
        to = int(std::ceil(cell.bottom())) - viewport()->height();
    to = std::clamp(to, bar->minimum(), bar->maximum());
    // Returning here also lets a scroll already heading to this target run to its end.
    if (to == from)
        return;
    m_scroll->stop();
    m_scrollTarget = to;
    // Starts from the current position, not the old target, so a redirected scroll does not jump.
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(to);
    m_scroll->start();
}
