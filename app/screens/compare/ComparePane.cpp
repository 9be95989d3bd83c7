/*
 * Takes one shot from loading to a framed, captioned picture. Answers from the pipeline set
 * pictures or flags; refresh() derives from that state which children are visible, and
 * placeChildren() lays them out. A sharp picture goes a longer way: showSharp() asks the shared
 * cache for a copy fitted to the pane and, when there is none, waits for fitReady() to call it
 * again. A resize enters the same path, so a change of layout can start a new fit.
 */
#include "screens/compare/ComparePane.h"

#include "screens/common/OnArrival.h"
#include "screens/common/Spinner.h"
#include "screens/common/Style.h"
#include "screens/common/UnshowableNotice.h"
#include "screens/common/ZoomView.h"
#include "screens/cull/FittedImageCache.h"
#include "screens/cull/FittedImageView.h"
#include "screens/common/RatingStars.h"
#include "screens/cull/RejectedBadge.h"
#include "state/AppState.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

// Thinner than ComparePane::frame (3), so the outline stays clear of the picture.
constexpr int outlineWidth = 2;
constexpr int captionPaddingX = 6;

QLabel* captionLabel(const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setStyleSheet(Style::colorRule(colour));
    // Clicks on the caption fall through to the pane, which makes its shot active.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}

ComparePane::ComparePane(AppState& state, const MediaItem& item, FittedImageCache& fits, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_item(item)
    , m_fits(fits)
    , m_picture(new FittedImageView(this))
    , m_spinner(new Spinner(this))
    , m_failure(new UnshowableNotice(this))
    , m_badge(new RejectedBadge(this))
    , m_stars(new RatingStars(this))
    , m_name(captionLabel(Style::headline(), Style::primary(), this))
    , m_mark(captionLabel(Style::callout(), Style::green(), this))
{
    // paintEvent() fills the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_name->setText(item.filename());
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_mark->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_mark->hide();
    m_badge->hide();
    m_stars->hide();
    m_failure->hide();
    m_picture->setAccessibleName(item.filename());
    connect(&m_fits, &FittedImageCache::ready, this, &ComparePane::fitReady);
    connect(m_failure, &UnshowableNotice::explained, this, &ComparePane::refresh);
    load();
    refresh();
}

// A pane scrolled out of view no longer wants its pictures: decodes still queued are dropped.
ComparePane::~ComparePane()
{
    m_thumbnailRequest.cancel();
    m_screenRequest.cancel();
}

void ComparePane::load()
{
    DecodePipeline& pipeline = m_state.pipeline();
    onArrival(pipeline.cachedScreenImage(m_item), this, [this](std::optional<QImage> cached) {
        if (cached) {
            showSharp(*cached);
            return;
        }
        m_thumbnailRequest = m_state.pipeline().thumbnail(m_item);
        onArrival(m_thumbnailRequest, this, [this](std::optional<QImage> thumb) {
            // Thumbnail and screen image may land in either order, so each records its failure and
            // the second to fail asks for the explanation. While one can still succeed, no notice
            // appears.
            m_thumbnailFailed = !thumb;
            if (thumb && !m_sharpArrived)
                m_picture->setImage(*thumb, true);
            else if (!thumb && m_screenFailed)
                m_failure->explain(m_item);
            refresh();
        });
        // The area the cull screen asks for, which holds every pane: the screen image it caches serves both.
        m_screenRequest = m_state.pipeline().screenImage(m_item, m_state.pictureAreaPixelSize());
        onArrival(m_screenRequest, this, [this](std::optional<QImage> screen) {
            m_screenFailed = !screen;
            if (screen)
                showSharp(*screen);
            else if (m_thumbnailFailed)
                m_failure->explain(m_item);
            refresh();
        });
    });
}

// The sharp picture goes up once it is fitted for the pane, so the interface thread never
// resamples it; the thumbnail stays meanwhile.
void ComparePane::showSharp(const QImage& image)
{
    // Set before the fit is ready, so a thumbnail landing from now on no longer replaces anything.
    m_sharpArrived = true;
    const QSize size = m_picture->fittedPixels(image.size());
    // An empty size leaves nothing to fit, so the picture is set without a fitted copy;
    // placeChildren() tries again when the picture's geometry changes.
    if (const std::optional<QImage> fitted = m_fits.value(image, size); fitted || size.isEmpty()) {
        m_awaitingFit.reset();
        m_picture->setImage(image, false, fitted.value_or(QImage()));
        refresh();
        return;
    }
    m_awaitingFit = image;
    m_fits.prepare(image, size);
}

void ComparePane::fitReady(qint64 sourceKey, QSize)
{
    // The cache is shared, so fits made for other panes are announced here too; the key picks out
    // the image this pane waits for.
    if (!m_awaitingFit || m_awaitingFit->cacheKey() != sourceKey)
        return;
    // A copy: showSharp lets go of the picture it waited for.
    const QImage image = *m_awaitingFit;
    // The size is measured again, so if the pane was resized meanwhile, a fit for the new size is
    // requested instead.
    showSharp(image);
}

void ComparePane::setPlace(int position, int count, bool rejected, int stars, bool active)
{
    QStringList parts{m_item.filename(), tr("%1 of %2").arg(position).arg(count)};
    if (rejected)
        parts.append(tr("rejected"));
    if (stars > 0)
        parts.append(RatingStars::spoken(stars));
    if (active)
        parts.append(tr("active"));
    setAccessibleName(parts.join(QStringLiteral(", ")));
    // The spoken name is already updated, as position or count may change alone; nothing drawn
    // depends on those two.
    if (rejected == m_rejected && active == m_active && stars == m_stars->stars())
        return;
    m_rejected = rejected;
    m_active = active;
    m_stars->setStars(stars);
    refresh();
}

void ComparePane::setMark(const QString& mark)
{
    m_mark->setText(mark);
    m_mark->setVisible(!mark.isEmpty());
    placeChildren();
}

void ComparePane::setZoomed(bool zoomed)
{
    if (zoomed == (m_zoom != nullptr))
        return;
    if (zoomed) {
        // Pan::shared keeps the new view from resetting the pan the other panes are using.
        m_zoom = new ZoomView(m_state, m_item, this, ZoomView::Pan::shared);
        m_zoom->show();
    } else {
        // The view's destructor cancels its full image request. The pointer must be cleared before
        // refresh(), which takes non-null to mean zoomed.
        delete m_zoom;
        m_zoom = nullptr;
    }
    refresh();
}

QRect ComparePane::pictureArea() const
{
    // A pane of 400 × 300 leaves 394 × 268 at (3, 3); the lower bound of 0 keeps a tiny pane from
    // giving negative sizes.
    return QRect(frame, frame, std::max(0, width() - 2 * frame), std::max(0, height() - 2 * frame - captionHeight));
}

void ComparePane::refresh()
{
    // The notice's text doubles as the failure flag: it is filled just before explained() brings
    // control here.
    const bool failed = !m_failure->text().isEmpty();
    m_picture->setVisible(!m_zoom);
    m_failure->setVisible(failed && !m_zoom);
    m_spinner->setVisible(!m_zoom && !failed && m_picture->image().isNull());
    m_badge->setVisible(m_rejected);
    m_stars->setVisible(m_stars->stars() > 0);
    placeChildren();
    update();
}

void ComparePane::placeChildren()
{
    const QRect area = pictureArea();
    // A resized pane fits its sharp picture again, off the interface thread.
    if (m_picture->geometry() != area) {
        // Must come before showSharp(), which measures the picture and can re-enter here through
        // refresh(); with the geometry already equal, the inner call starts no further fit.
        m_picture->setGeometry(area);
        if (m_sharpArrived && !m_picture->image().isNull() && !m_picture->isRough())
            showSharp(m_picture->image());
    }
    if (m_zoom)
        m_zoom->setGeometry(area);
    m_spinner->move(area.center() - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
    m_failure->setGeometry(area.adjusted(captionPaddingX, 0, -captionPaddingX, 0));
    // In the picture's corner, as on the cull screen, not out in the bars beside it.
    const QRect shown = m_picture->pictureRect();
    // At 100 % or without a picture there is no fitted rectangle to follow, so the badge sits in
    // the area's own corner.
    const QPoint corner = area.topLeft() + (m_zoom || shown.isEmpty() ? QPoint() : shown.topLeft());
    const QPoint badgeAt = corner + QPoint(RejectedBadge::inset, RejectedBadge::inset);
    const QSize badge = m_badge->sizeHint();
    m_badge->setGeometry(QRect(badgeAt, badge));
    m_badge->raise();
    // The stars beside the badge, as on the cull screen; in its place when the shot is kept.
    const QSize stars = m_stars->sizeHint();
    // Depends on the badge's visibility, which refresh() therefore sets before placing.
    const int starsLeft = badgeAt.x() + (m_badge->isVisible() ? badge.width() + RejectedBadge::inset : 0);
    m_stars->setGeometry(QRect(QPoint(starsLeft, badgeAt.y() + (badge.height() - stars.height()) / 2), stars));
    m_stars->raise();

    const QRect caption(frame + captionPaddingX, area.bottom() + 1, area.width() - 2 * captionPaddingX, captionHeight);
    // The mark gets at most half the caption, so a long one cannot squeeze out the name: of 382
    // pixels it takes up to 191.
    const int markWidth = m_mark->isVisible() ? std::min(m_mark->sizeHint().width(), caption.width() / 2) : 0;
    // QRect::right() is left + width - 1, hence the added 1.
    m_mark->setGeometry(caption.right() + 1 - markWidth, caption.top(), markWidth, caption.height());
    m_name->setGeometry(caption.left(), caption.top(), caption.width() - markWidth, caption.height());
}

void ComparePane::resizeEvent(QResizeEvent*) { placeChildren(); }

void ComparePane::mousePressEvent(QMouseEvent* event)
{
    CullSession* session = m_state.session();
    if (event->button() != Qt::LeftButton || !session || m_active)
        return;
    // The pane does not mark itself active: it moves the session's cursor, and the outline changes
    // only when setPlace() is called.
    if (const std::optional<qint64> index = session->indexOf(m_item.id())) {
        session->jump(*index);
        m_state.cursorMoved();
    }
}

void ComparePane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_active)
        return;
    painter.setPen(QPen(Qt::white, outlineWidth));
    // A pen is centred on its path, so insetting by half its width keeps the whole line inside the
    // pane.
    painter.drawRect(QRectF(rect()).adjusted(outlineWidth / 2.0, outlineWidth / 2.0, -outlineWidth / 2.0,
                                             -outlineWidth / 2.0));
}
