/*
 * Scrolls, loads and paints the filmstrip for the session held by AppState. Cell positions and the
 * visible range are both derived from m_offset, the content position under the middle of the
 * widget, and changing it schedules a repaint. Painting first calls loadVisibleCells, which
 * requests missing thumbnails and drops distant cells; a thumbnail that arrives is stored in its
 * cell and repaints only that cell. Session changes, showing and resizing recentre the strip on
 * the current shot, while the wheel moves the offset directly. A click moves the session's cursor
 * and reports it to the state.
 */
#include "screens/cull/FilmstripView.h"

#include "screens/common/OnArrival.h"
#include "screens/common/Style.h"
#include "screens/cull/BurstPosition.h"
#include "screens/cull/FilmstripThumb.h"
#include "state/AppState.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr int counterFontSize = 11;
constexpr int counterPaddingX = 12;
constexpr int counterPaddingBottom = 6;
// The distance from one cell's left edge to the next: 56 + 4 = 60.
constexpr int pitch = FilmstripView::thumbSize + FilmstripView::cellSpacing;
// Loaded thumbnails are kept this many cells beyond either edge of the view.
constexpr qint64 keptBeyondView = 40;

QFont counterFont() { return Style::monospaced(counterFontSize); }

// The ease-out curve: a cubic Bézier through (0.58, 1).
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}

FilmstripView::FilmstripView(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_glide.setDuration(glideMilliseconds);
    m_glide.setEasingCurve(easeOut());
    connect(&m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        setOffset(value.toDouble());
    });
    // Every session change brings the current shot back to the middle, also when the cursor stayed.
    connect(&m_state, &AppState::changeCountChanged, this, [this] {
        update();
        centreOnCurrent(true);
    });
    // Cells are keyed by index, so those of the old session go before the strip jumps, without a
    // glide, to the new current shot.
    connect(&m_state, &AppState::sessionReplaced, this, [this] {
        clearCells();
        centreOnCurrent(false);
    });
}

FilmstripView::~FilmstripView() { clearCells(); }

// Removing the entries also disarms late arrivals: their handler looks for its ticket and finds no
// match. m_nextTicket runs on, so an old ticket can't match a new cell.
void FilmstripView::clearCells()
{
    for (Cell& cell : m_cells)
        cell.request.cancel();
    m_cells.clear();
}

qint64 FilmstripView::count() const
{
    const CullSession* session = m_state.session();
    return session ? qint64(session->items().size()) : 0;
}

double FilmstripView::contentWidth() const
{
    const qint64 n = count();
    // n cells have n - 1 gaps, so one spacing comes off: 10 shots take 16 + 600 - 4 = 612.
    return n == 0 ? 2.0 * endPadding : 2.0 * endPadding + double(n) * pitch - cellSpacing;
}

double FilmstripView::clampedOffset(double offset) const
{
    // Keeps the view within the content. With 612 of content, a view 400 wide may move between 200
    // and 412. A view 1000 wide has both limits at 500, so a short strip stays at the left edge
    // and does not scroll. The max also keeps low <= high, which std::clamp requires.
    const double low = width() / 2.0;
    const double high = std::max(low, contentWidth() - width() / 2.0);
    return std::clamp(offset, low, high);
}

double FilmstripView::offsetFor(qint64 index) const
{
    // The middle of the cell: index 5 lies at 8 + 300 + 28 = 336 before clamping.
    return clampedOffset(endPadding + double(index) * pitch + thumbSize / 2.0);
}

void FilmstripView::setOffset(double offset)
{
    offset = clampedOffset(offset);
    if (offset == m_offset)
        return;
    m_offset = offset;
    // The counters below do not depend on the offset, so only the strip is repainted.
    update(0, 0, width(), stripHeight);
}

QRect FilmstripView::cellRect(qint64 index) const
{
    const double left = endPadding + double(index) * pitch - (m_offset - width() / 2.0);
    // Floor, not a plain cast, because left is negative for cells past the left edge: -0.5 must
    // become -1, where a cast would give 0 and make the cell jitter against its neighbours.
    return {int(std::floor(left)), (stripHeight - thumbSize) / 2, thumbSize, thumbSize};
}

std::pair<qint64, qint64> FilmstripView::visibleRange() const
{
    const qint64 n = count();
    const double viewLeft = m_offset - width() / 2.0;
    // The first cell whose right edge lies beyond the view's left edge, and the last that starts
    // by its right edge. For a view 400 wide starting at 100, first is floor(36 / 60) + 1 = 1, as
    // cell 0 ends at 64, and last is floor(492 / 60) = 8, which starts at 488. With no shots last
    // is -1, so loops over the range do nothing.
    const qint64 first = std::max<qint64>(0, qint64(std::floor((viewLeft - endPadding - thumbSize) / pitch)) + 1);
    const qint64 last = std::min<qint64>(n - 1, qint64(std::floor((viewLeft + width() - endPadding) / pitch)));
    return {first, last};
}

qsizetype FilmstripView::loadedThumbnails() const
{
    qsizetype loaded = 0;
    for (const Cell& cell : m_cells)
        loaded += cell.thumb.isNull() ? 0 : 1;
    return loaded;
}

void FilmstripView::centreOnCurrent(bool glide)
{
    const CullSession* session = m_state.session();
    const std::optional<MediaItem> current = session ? session->currentItem() : std::nullopt;
    // Names the goal at once, before a glide has reached it.
    m_centeredID = current ? std::optional<QString>(current->id()) : std::nullopt;
    m_glide.stop();
    if (!current) {
        setOffset(width() / 2.0);
        return;
    }
    const double target = offsetFor(session->currentIndex());
    if (!glide || !isVisible()) {
        setOffset(target);
        return;
    }
    // A glide cut short by the next step continues from where the strip is now, not from the old
    // goal.
    m_glide.setStartValue(m_offset);
    m_glide.setEndValue(target);
    m_glide.start();
}

void FilmstripView::loadVisibleCells()
{
    const CullSession* session = m_state.session();
    if (!session)
        return;
    const auto [first, last] = visibleRange();
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        // A cell far out of view goes and withdraws its load: a held arrow key would otherwise leave
        // a decode queued for every cell it passed. One already decoding still ends in the cache.
        if (it.key() < first - keptBeyondView || it.key() > last + keptBeyondView) {
            it->request.cancel();
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    for (qint64 index = first; index <= last; ++index) {
        const MediaItem& item = session->items()[size_t(index)];
        auto found = m_cells.find(index);
        // A cell whose thumbnail is still pending or came back empty also stops here, so repaints
        // do not ask for it again while the cell is kept.
        if (found != m_cells.end() && found->id == item.id())
            continue;
        // A cell of another shot at this index (the session changed under it) no longer wants its load.
        if (found != m_cells.end())
            found->request.cancel();
        // The ticket tells this request from an earlier one for the same index, whose answer may
        // still arrive after the cell was dropped or replaced.
        const quint64 ticket = ++m_nextTicket;
        QFuture<std::optional<QImage>> request = m_state.pipeline().thumbnail(item);
        m_cells.insert(index, Cell{item.id(), ticket, request, {}});
        ++m_thumbnailRequests;
        onArrival(request, this, [this, index, ticket](std::optional<QImage> thumb) {
            // Looked up afresh by index, since the table may have changed while the load ran and
            // an iterator or reference kept from then could be invalid.
            const auto cell = m_cells.find(index);
            if (cell == m_cells.end() || cell->ticket != ticket || !thumb)
                return;
            cell->thumb = FilmstripThumb::cellPicture(*thumb, thumbSize, devicePixelRatioF());
            update(cellRect(index));
        });
    }
}

// One line under each burst in view, from its first cell's left edge to its last cell's right edge,
// in the gap between the cells and the counters: quiet enough to leave the thumbnails in front.
void FilmstripView::paintBurstLines(QPainter& painter, qint64 first, qint64 last) const
{
    const CullSession* session = m_state.session();
    if (!session || first > last)
        return;
    const std::vector<Burst>& bursts = session->bursts();
    // The first burst that ends after the first cell in view.
    auto burst = std::lower_bound(bursts.begin(), bursts.end(), first, [](const Burst& b, qint64 index) {
        return qint64(b.first + b.count) <= index;
    });
    QColor colour = Style::primary();
    colour.setAlphaF(0.45f);
    for (; burst != bursts.end() && qint64(burst->first) <= last; ++burst) {
        // cellRect also works for cells out of view, so the line of a burst that is only partly
        // visible runs on to the widget's edge.
        const QRect start = cellRect(qint64(burst->first));
        const QRect end = cellRect(qint64(burst->first + burst->count) - 1);
        // A QRect built from two points includes both, hence the - 1: the line covers rows 61 and
        // 62.
        painter.fillRect(QRect(QPoint(start.left(), burstLineTop), QPoint(end.right(), burstLineTop + burstLineHeight - 1)),
                         colour);
    }
}

std::optional<qint64> FilmstripView::indexAt(const QPoint& position) const
{
    const auto [first, last] = visibleRange();
    for (qint64 index = first; index <= last; ++index) {
        if (cellRect(index).contains(position))
            return index;
    }
    // A point in a gap between cells or on the counters hits no cell.
    return std::nullopt;
}

const CullSession* FilmstripView::session() const { return m_state.session(); }

QString FilmstripView::positionText() const
{
    const CullSession* session = m_state.session();
    return session ? QStringLiteral("%1 / %2").arg(session->currentIndex() + 1).arg(session->items().size())
                   : QString();
}

QString FilmstripView::burstText() const
{
    const CullSession* session = m_state.session();
    return session ? BurstPosition::text(*session, session->currentIndex()) : QString();
}

QString FilmstripView::rejectedText() const
{
    const CullSession* session = m_state.session();
    return tr("%1 rejected").arg(session ? session->rejectedCount() : 0);
}

QColor FilmstripView::rejectedColor() const
{
    const CullSession* session = m_state.session();
    return session && session->rejectedCount() > 0 ? Style::red() : Style::secondary();
}

QSize FilmstripView::sizeHint() const
{
    return {2 * counterPaddingX, stripHeight + rowSpacing + QFontMetrics(counterFont()).height() + counterPaddingBottom};
}

void FilmstripView::paintEvent(QPaintEvent*)
{
    const CullSession* session = m_state.session();
    if (!session)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.9 * 255)));

    // Loading hangs on painting, so whatever scrolls or changes the strip only has to schedule a
    // repaint to get its thumbnails requested.
    loadVisibleCells();
    const auto [first, last] = visibleRange();
    const qint64 current = session->currentIndex();
    for (qint64 index = first; index <= last; ++index) {
        const MediaItem& item = session->items()[size_t(index)];
        const auto cell = m_cells.constFind(index);
        FilmstripThumb::paint(painter, cellRect(index), cell == m_cells.constEnd() ? QPixmap() : cell->thumb,
                              session->isRejected(item), item.kind() == MediaKind::video, index == current,
                              session->rating(item));
    }

    paintBurstLines(painter, first, last);

    painter.setFont(counterFont());
    const QFontMetrics metrics(counterFont());
    const QRect counters(counterPaddingX, stripHeight + rowSpacing, width() - 2 * counterPaddingX, metrics.height());
    painter.setPen(Style::primary());
    const QString position = positionText();
    painter.drawText(counters, Qt::AlignLeft | Qt::AlignVCenter, position);
    if (const QString burst = burstText(); !burst.isEmpty()) {
        painter.setPen(Style::secondary());
        // Starts the burst text after the position, three spaces on, measured in the font both are
        // drawn with.
        painter.drawText(counters.adjusted(metrics.horizontalAdvance(position + QStringLiteral("   ")), 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, burst);
    }
    painter.setPen(rejectedColor());
    painter.drawText(counters, Qt::AlignRight | Qt::AlignVCenter, rejectedText());
}

void FilmstripView::mousePressEvent(QMouseEvent* event)
{
    CullSession* session = m_state.session();
    if (event->button() != Qt::LeftButton || !session)
        return;
    if (const std::optional<qint64> index = indexAt(event->position().toPoint())) {
        session->jump(*index);
        m_state.cursorMoved();
    }
}

void FilmstripView::wheelEvent(QWheelEvent* event)
{
    // Pixel deltas are used as they are when present. Otherwise a notch of 120 becomes 120 / 120 *
    // 2 * 60 = 120 pixels. The horizontal part wins when it is not zero.
    const QPoint pixels = event->pixelDelta();
    const QPoint degrees = event->angleDelta();
    // Either wheel direction scrolls the strip; a notch moves it by two cells.
    double delta = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                    : (degrees.x() != 0 ? degrees.x() : degrees.y()) / 120.0 * 2 * pitch;
    // A running glide would overwrite the scrolled offset at its next step.
    m_glide.stop();
    setOffset(m_offset - delta);
    // Scrolling by hand moves the centred id with it.
    const CullSession* session = m_state.session();
    if (session && count() > 0) {
        // The reverse of offsetFor: offset 336 gives floor(328 / 60) = 5. The clamp covers a
        // middle that lies beyond the last cell, as in a strip shorter than the view.
        const qint64 middle =
            std::clamp<qint64>(qint64(std::floor((m_offset - endPadding) / pitch)), 0, count() - 1);
        // Only the centred id follows the wheel; the session's current shot stays, and the next
        // session change glides back to it.
        m_centeredID = session->items()[size_t(middle)].id();
    }
    event->accept();
}

void FilmstripView::showEvent(QShowEvent*) { centreOnCurrent(false); }

void FilmstripView::resizeEvent(QResizeEvent*)
{
    m_glide.stop();
    // The limits of the offset depend on the width, so it is worked out again at once. At 400 wide
    // the reach reported below is ceil(200 / 60) + 1 = 5.
    centreOnCurrent(false);
    // The cells in view on either side of the centred one, a partly shown one included.
    m_state.setFilmstripReach(int(std::ceil(width() / 2.0 / pitch)) + 1);
}
