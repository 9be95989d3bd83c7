#include "screens/review/EnlargedReject.h"

#include "screens/common/DamagedLabel.h"
#include "screens/common/FocusOverlay.h"
#include "screens/common/OnArrival.h"
#include "screens/common/Style.h"
#include "screens/common/UnshowableNotice.h"
#include "decode/ScreenFit.h"
#include "decode/ScreenImageMark.h"
#include "state/AppState.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

namespace {

// The damaged label's inset from the top-left corner, and the failure line's from the sides.
constexpr int markInset = 16;
constexpr int lineInset = 32;

}

EnlargedReject::EnlargedReject(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    m_spinner = new QProgressBar(this);
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(160, 8);
    m_spinner->hide();
    m_failure = new UnshowableNotice(this);
    m_damaged = new DamagedLabel(this);
    m_hint = new QLabel(tr("Space to close · X to rescue · Z to zoom · F focus points · 1–5 to rate"), this);
    m_hint->setFont(Style::caption());
    m_hint->setStyleSheet(Style::colorRule(Style::secondary()));
    m_hint->setContentsMargins(8, 8, 8, 8);
    m_hint->adjustSize();
    m_focus = new FocusOverlay(state, [this] { return pictureRect(); }, this);

    m_areaSettle = new QTimer(this);
    m_areaSettle->setSingleShot(true);
    m_areaSettle->setInterval(AppState::pictureAreaSettleMs);
    connect(m_areaSettle, &QTimer::timeout, this, &EnlargedReject::followArea);
    connect(m_failure, &UnshowableNotice::explained, this, &EnlargedReject::refreshViews);
    connect(&m_state, &AppState::zoomedChanged, this, &EnlargedReject::refreshViews);
    connect(&m_state, &AppState::showExifBarChanged, this, &EnlargedReject::refreshViews);
}

void EnlargedReject::setItem(const std::optional<MediaItem>& item)
{
    if (!item) {
        m_item.reset();
        m_image.reset();
        m_scaled = {};
        m_failure->withdraw();
        refreshViews();
        return;
    }
    const bool changed = !m_item || m_item->id() != item->id();
    m_item = item;
    setAccessibleName(tr("%1, enlarged").arg(item->filename()));
    if (changed)
        loadImage();
    refreshViews();
}

void EnlargedReject::loadImage()
{
    m_failure->withdraw();
    // A clip shows its video view; no picture is loaded for it.
    if (m_item->kind() == MediaKind::video)
        return;
    const MediaItem item = *m_item;
    onArrival(m_state.pipeline().cachedScreenImage(item), this, [this, item](std::optional<QImage> cached) {
        // Late: the selection has moved on, or the enlargement was closed.
        if (!m_item || m_item->id() != item.id())
            return;
        // What the cache holds goes up at once; a picture decoded for this area follows when the cached
        // one is smaller. With nothing cached the previous picture stays until the decode lands.
        const bool cachedUp = cached && !cached->isNull();
        if (cachedUp) {
            showImage(std::move(*cached));
            if (ScreenFit::answersScreen(*m_image, decodeArea()))
                return;
        }
        decodeForArea(item, cachedUp);
    });
}

void EnlargedReject::decodeForArea(const MediaItem& item, bool cachedUp)
{
    onArrival(m_state.pipeline().screenImage(item, decodeArea()), this, [this, item, cachedUp](std::optional<QImage> image) {
        if (!m_item || m_item->id() != item.id())
            return;
        if (image && !image->isNull()) {
            showImage(std::move(*image));
            return;
        }
        // The shot's smaller picture, already up, stays.
        if (cachedUp)
            return;
        // The thumbnail stands in where it still decodes; with neither, the previous reject's
        // picture must not stand for this one.
        onArrival(m_state.pipeline().thumbnail(item), this, [this, item](std::optional<QImage> thumb) {
            if (!m_item || m_item->id() != item.id())
                return;
            if (thumb && !thumb->isNull()) {
                showImage(std::move(*thumb));
                return;
            }
            m_image.reset();
            m_scaled = {};
            m_failure->explain(item);
            refreshViews();
        });
    });
}

void EnlargedReject::showImage(QImage image)
{
    m_image = std::move(image);
    m_scaled = {};
    refreshViews();
}

void EnlargedReject::setExifBar(ItemView make)
{
    m_makeExifBar = std::move(make);
    m_exifBarFor.clear();
    delete m_exifBar;
    m_exifBar = nullptr;
    refreshViews();
}

void EnlargedReject::setZoomView(ItemView make)
{
    m_makeZoomView = std::move(make);
    m_contentKind.reset();
    refreshViews();
}

void EnlargedReject::setVideoView(ItemView make)
{
    m_makeVideoView = std::move(make);
    m_contentKind.reset();
    refreshViews();
}

EnlargedReject::Content EnlargedReject::contentKind() const
{
    if (m_item && m_item->kind() == MediaKind::video)
        return Content::video;
    return m_state.zoomed() ? Content::zoom : Content::picture;
}

void EnlargedReject::refreshViews()
{
    // The bar: made for the item while the exposure bar is on, gone otherwise.
    const QString barFor = m_item && m_state.showExifBar() && m_makeExifBar ? m_item->id() : QString();
    if (barFor != m_exifBarFor) {
        delete m_exifBar;
        m_exifBar = barFor.isEmpty() ? nullptr : m_makeExifBar(m_state, *m_item, this);
        m_exifBarFor = barFor;
        if (m_exifBar)
            m_exifBar->show();
    }

    // The picture's place: the zoom view, the video view, or the picture this widget paints.
    const Content kind = contentKind();
    const QString contentFor = m_item ? m_item->id() : QString();
    if (kind != m_contentKind || contentFor != m_contentFor) {
        delete m_content;
        m_content = nullptr;
        const ItemView& make = kind == Content::zoom ? m_makeZoomView
            : kind == Content::video                 ? m_makeVideoView
                                                     : ItemView();
        if (m_item && make)
            m_content = make(m_state, *m_item, this);
        if (m_content)
            m_content->show();
        m_contentKind = kind;
        m_contentFor = contentFor;
    }

    // Nothing to show yet: the indeterminate indicator; nothing to show at all: why.
    const bool failed = m_item && kind != Content::video && !m_failure->text().isEmpty();
    m_failure->setVisible(failed && kind == Content::picture);
    m_spinner->setVisible(m_item && !m_content && kind != Content::video && !m_image && !failed);
    m_damaged->follow(m_item && kind != Content::video && m_image ? *m_image : QImage());
    // The zoom view frames the focus points itself.
    if (m_item && kind == Content::picture)
        m_focus->setItem(*m_item);
    else
        m_focus->clear();
    placeChildren();
    update();
}

void EnlargedReject::placeChildren()
{
    if (m_content)
        m_content->setGeometry(rect());
    if (m_exifBar) {
        m_exifBar->setGeometry(0, 0, width(), m_exifBar->sizeHint().height());
        m_exifBar->raise();
    }
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_failure->setGeometry(rect().adjusted(lineInset, 0, -lineInset, 0));
    const int markTop = markInset + (m_exifBar ? m_exifBar->height() : 0);
    m_damaged->setGeometry(QRect(QPoint(markInset, markTop), m_damaged->sizeHint()));
    m_damaged->raise();
    m_hint->adjustSize();
    m_hint->move((width() - m_hint->width()) / 2, height() - m_hint->height());
    m_hint->raise();
}

void EnlargedReject::resizeEvent(QResizeEvent*)
{
    m_scaled = {};
    placeChildren();
    m_areaSettle->start();
}

// Where the picture is shown here and where the cull shows it: a screen image decoded for both
// serves both, so going between the two decodes nothing again. The review lays this widget out over
// itself whether shown or not, so its size holds before it is shown.
QSize EnlargedReject::decodeArea() const
{
    return m_state.pictureAreaPixelSize().expandedTo((QSizeF(size()) * devicePixelRatioF()).toSize());
}

// A screen image decoded for a smaller area than this one now is asked for again; the thumbnail
// standing in for a screen image that failed is left as it is.
void EnlargedReject::followArea()
{
    if (m_item && m_image && ScreenImageMark::boundOf(*m_image) && !ScreenFit::answersScreen(*m_image, decodeArea()))
        loadImage();
}

QSize EnlargedReject::fittedPixels() const
{
    return m_image ? m_image->size().scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatio) : QSize();
}

QRectF EnlargedReject::pictureRect() const
{
    if (m_content || contentKind() == Content::video)
        return {};
    const QSizeF shown = QSizeF(fittedPixels()) / devicePixelRatioF();
    return {QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown};
}

void EnlargedReject::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor backdrop(Qt::black);
    backdrop.setAlphaF(float(backdropOpacity));
    painter.fillRect(rect(), backdrop);
    if (m_content || !m_image || contentKind() == Content::video)
        return;
    // Fitted inside the view, keeping its aspect ratio; scaled once per picture and size.
    const qreal ratio = devicePixelRatioF();
    const QSize fitted = fittedPixels();
    if (fitted.isEmpty())
        return;
    if (m_scaled.isNull() || m_scaled.size() != fitted) {
        m_scaled = QPixmap::fromImage(m_image->scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
    }
    const QSizeF shown = m_scaled.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), m_scaled);
}
