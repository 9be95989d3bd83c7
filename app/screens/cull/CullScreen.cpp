#include "screens/cull/CullScreen.h"

#include "screens/common/DamagedLabel.h"
#include "screens/common/ExifBar.h"
#include "screens/common/OnArrival.h"
#include "screens/common/RatingStars.h"
#include "screens/common/Spinner.h"
#include "screens/common/Style.h"
#include "screens/common/UnshowableNotice.h"
#include "screens/common/FocusOverlay.h"
#include "screens/common/ZoomView.h"
#include "screens/compare/CompareView.h"
#include "screens/compare/SharpnessMark.h"
#include "screens/cull/FilmstripAccessible.h"
#include "screens/cull/FilmstripView.h"
#include "screens/cull/FittedImageCache.h"
#include "screens/cull/FittedImageView.h"
#include "screens/cull/RejectedBadge.h"
#include "screens/cull/SharpestMark.h"
#include "screens/video/VideoPlayerView.h"
#include "decode/ScreenFit.h"
#include "state/AppState.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>

namespace {

constexpr int markGap = 8;
// Asking the cache for the neighbours' screen images: every 3 ms, for at most 2 s after a step.
constexpr int neighbourProbeInterval = 3;
constexpr int neighbourProbeLimit = 660;
constexpr int linePaddingX = 16;
constexpr int linePaddingY = 6;

QLabel* overlayLabel(const QFont& font, const QColor& color, const QString& background, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setStyleSheet(Style::colorRule(color) + background);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    return label;
}

}

CullScreen::CullScreen(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_picture(new FittedImageView(this))
    , m_focus(new FocusOverlay(state, [this] { return QRectF(m_picture->pictureRect()); }, m_picture))
    , m_videoPlace(new FittedImageView(this))
    , m_spinner(new Spinner(this))
    , m_badge(new RejectedBadge(this))
    , m_sharpest(new SharpestMark(this))
    , m_stars(new RatingStars(this))
    , m_filmstrip(new FilmstripView(state, this))
    , m_fits(new FittedImageCache(this))
    , m_compare(new CompareView(state, this))
    , m_neighbourPoll(new QTimer(this))
{
    m_neighbourPoll->setSingleShot(true);
    m_neighbourPoll->setInterval(neighbourProbeInterval);
    connect(m_neighbourPoll, &QTimer::timeout, this, &CullScreen::probeNeighbours);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    m_failure = new UnshowableNotice(this);
    m_damaged = new DamagedLabel(this);
    m_saveError = overlayLabel(Style::callout(), Style::secondary(),
                               QStringLiteral("background: rgba(0, 0, 0, 0.6); padding: %1px %2px;")
                                   .arg(linePaddingY)
                                   .arg(linePaddingX),
                               this);
    m_badge->hide();
    m_compare->hide();
    m_sharpest->hide();
    m_stars->hide();
    m_videoPlace->hide();
    // The clip's place takes the pointer, unlike the still picture: a widget transparent to the
    // mouse hides its children from it too, and the video view inside shows its slider only while
    // the pointer is over it. Clicks it does not use still go on to the screen.
    m_videoPlace->setAttribute(Qt::WA_TransparentForMouseEvents, false);

    connect(m_failure, &UnshowableNotice::explained, this, &CullScreen::refresh);
    connect(m_fits, &FittedImageCache::ready, this, &CullScreen::fitReady);
    connect(&m_state, &AppState::changeCountChanged, this, &CullScreen::followCursor);
    connect(&m_state, &AppState::sessionReplaced, this, &CullScreen::followCursor);
    connect(&m_state, &AppState::riffleChanged, this, &CullScreen::followRiffle);
    connect(&m_state, &AppState::pictureAreaSettled, this, &CullScreen::followPictureArea);
    connect(&m_state, &AppState::zoomedChanged, this, &CullScreen::refresh);
    connect(&m_state, &AppState::comparingChanged, this, &CullScreen::followCursor);
    connect(&m_state, &AppState::showExifBarChanged, this, &CullScreen::refresh);
    connect(&m_state, &AppState::saveErrorChanged, this, &CullScreen::refresh);
    connect(&m_state.sharpness(), &SharpnessScorer::scoreKnown, this, &CullScreen::refresh);
    m_compare->setMarks([this](const MediaItem& item) { return SharpnessMark::text(m_state, item); });
    connect(&m_state.sharpness(), &SharpnessScorer::scoreKnown, m_compare, &CompareView::refreshMarks);
    refresh();
}

CullScreen::~CullScreen() = default;

const QImage& CullScreen::currentImage() const { return m_picture->image(); }
bool CullScreen::isStale() const { return m_picture->isRough(); }
QLabel* CullScreen::damagedMark() const { return m_damaged; }
QString CullScreen::failureText() const { return m_failure->isVisible() ? m_failure->text() : QString(); }

QRect CullScreen::imageArea() const
{
    const int strip = m_state.session() ? m_filmstrip->sizeHint().height() : 0;
    return QRect(0, 0, width(), std::max(0, height() - strip));
}

std::optional<MediaItem> CullScreen::currentItem() const
{
    const CullSession* session = m_state.session();
    return session ? session->currentItem() : std::nullopt;
}

CullScreen::LoadKey CullScreen::currentKey() const
{
    const CullSession* session = m_state.session();
    return session ? LoadKey{session, session->currentIndex()} : LoadKey{};
}

// While the compare view covers the image area its panes load the shots; the screen loads the
// active one again when the compare ends.
void CullScreen::followCursor()
{
    if (m_state.comparing())
        cancelLoad();
    else if (isVisible() && m_loadKey != currentKey())
        startLoad();
    refresh();
}

void CullScreen::cancelLoad()
{
    ++m_load;
    m_loadKey.reset();
    m_thumbnailRequest.cancel();
    m_screenRequest.cancel();
    m_thumbnailRequest = {};
    m_screenRequest = {};
    m_awaitingFit.reset();
    m_unfitted.clear();
    m_neighbourPoll->stop();
    m_sharpArrived = false;
    m_thumbnailFailed = false;
    m_screenFailed = false;
    m_jobRaces = false;
}

// The cursor has come to rest on a shot whose screen image has not arrived. A racing request that
// got none starts the job again, with the thumbnail standing in meanwhile. One still waiting for a
// decode under way keeps waiting: withdrawn, that decode could be set aside, before the resting
// prefetch claims the shot, and the shot decoded a second time. A cached thumbnail stands in.
void CullScreen::followRiffle()
{
    if (!isVisible() || !m_loadKey || !m_jobRaces || m_state.riffling() || m_sharpArrived)
        return;
    const std::optional<MediaItem> item = currentItem();
    if (!item || m_screenRequest.isFinished()) {
        startLoad();
        return;
    }
    standInCachedThumbnail(m_load, *item);
}

// The shot's thumbnail, if one is cached, stands in until its screen image arrives; nothing is decoded.
void CullScreen::standInCachedThumbnail(quint64 job, const MediaItem& item)
{
    onArrival(m_state.pipeline().cachedThumbnail(item), this, [this, job](std::optional<QImage> thumb) {
        if (job == m_load && thumb && !m_sharpArrived)
            setPicture(*thumb, true);
    });
}

void CullScreen::startLoad()
{
    cancelLoad();
    m_loadKey = currentKey();
    const quint64 job = m_load;
    m_failure->withdraw();
    m_videoPlace->setImage({}, false);

    const std::optional<MediaItem> item = currentItem();
    const bool video = item && item->kind() == MediaKind::video;
    if (video && !m_videoView && m_videoViewSource)
        m_videoView = m_videoViewSource();
    if (m_videoView && video)
        m_videoView->showIn(m_videoPlace, *item);
    else if (m_videoView && m_videoView->parentWidget() == m_videoPlace)
        m_videoView->hide();
    if (!item || video) {
        setPicture({}, false);
        if (item)
            showVideo(*item);
        return;
    }
    if (m_state.riffling()) {
        loadRacing(job, *item);
        return;
    }
    prepareNeighbours();
    DecodePipeline& pipeline = m_state.pipeline();
    onArrival(pipeline.cachedScreenImage(*item, m_state.pictureAreaPixelSize()), this,
              [this, job, item = *item](std::optional<QImage> cached) {
        if (job != m_load)
            return;
        if (cached) {
            showSharp(*cached);
            return;
        }
        // Both at once: the thumbnail stands in only while the screen image has not arrived. Both are
        // withdrawn when the cursor moves on, so a held key leaves no decodes queued for passed shots.
        // The screen image is asked for first, so the thumbnail is cut from it rather than decoded again.
        m_screenRequest = m_state.pipeline().screenImage(item, m_state.pictureAreaPixelSize());
        m_state.sharpness().yieldTo(m_screenRequest);
        m_thumbnailRequest = m_state.pipeline().thumbnail(item);
        onArrival(m_thumbnailRequest, this, [this, job, item](std::optional<QImage> thumb) {
            if (job != m_load)
                return;
            m_thumbnailFailed = !thumb;
            if (thumb && !m_sharpArrived)
                setPicture(*thumb, true);
            else if (!thumb && m_screenFailed)
                showUnshowable(item);
        });
        onArrival(m_screenRequest, this, [this, job, item](std::optional<QImage> screen) {
            if (job != m_load)
                return;
            m_screenFailed = !screen;
            if (screen)
                showSharp(*screen);
            else if (m_thumbnailFailed)
                showUnshowable(item);
        });
    });
}

// While the cursor races, the previous picture stays until the shot's screen image is there: a
// thumbnail flashing up at every step would show less than the picture it replaced, and asking for
// one would decode it apart from the screen image for a shot the prefetch could not reach. Nor is a
// screen decode started that cannot land before the cursor moves on: once it rests, followRiffle
// starts the job again. Only when no screen image is coming does a thumbnail already cached stand
// in, so that the picture up is at least of the shot the counter names.
void CullScreen::loadRacing(quint64 job, const MediaItem& item)
{
    m_jobRaces = true;
    m_screenRequest = m_state.pipeline().racingScreenImage(item, m_state.pictureAreaPixelSize());
    m_state.sharpness().yieldTo(m_screenRequest);
    onArrival(m_screenRequest, this, [this, job, item](std::optional<QImage> picture) {
        if (job != m_load)
            return;
        if (picture) {
            showSharp(*picture);
            return;
        }
        // Failed after the cursor came to rest: the whole job runs, and says so if the shot cannot be shown.
        if (!m_state.riffling()) {
            startLoad();
            return;
        }
        standInCachedThumbnail(job, item);
    });
}

// The screen images of the shots a step away are fitted ahead, so that stepping onto one resamples
// nothing. The prefetch may still be decoding them: the cache is asked again shortly until each has
// arrived, for a while.
void CullScreen::prepareNeighbours()
{
    m_unfitted.clear();
    m_neighbourProbes = 0;
    const CullSession* session = m_state.session();
    const qint64 count = qint64(session->items().size());
    for (const int offset : {1, 2, -1}) {
        const qint64 index = session->currentIndex() + offset;
        if (index >= 0 && index < count && session->items()[size_t(index)].kind() == MediaKind::photo)
            m_unfitted.push_back(session->items()[size_t(index)]);
    }
    probeNeighbours();
}

// The cache is asked through watchers rather than continuations: these answers come back at once and
// often, and Qt 6.4 can run a continuation attached just as its future finishes twice.
void CullScreen::probeNeighbours()
{
    const quint64 job = m_load;
    for (const MediaItem& neighbour : m_unfitted) {
        auto* probe = new QFutureWatcher<std::optional<QImage>>(this);
        connect(probe, &QFutureWatcherBase::finished, this, [this, probe, job, id = neighbour.id()] {
            probe->deleteLater();
            if (job != m_load || probe->future().resultCount() == 0)
                return;
            const std::optional<QImage> cached = probe->result();
            if (!cached)
                return;
            m_fits->prepare(*cached, m_picture->fittedPixels(cached->size()));
            std::erase_if(m_unfitted, [&](const MediaItem& item) { return item.id() == id; });
        });
        probe->setFuture(m_state.pipeline().cachedScreenImage(neighbour, m_state.pictureAreaPixelSize()));
    }
    if (!m_unfitted.empty() && ++m_neighbourProbes <= neighbourProbeLimit)
        m_neighbourPoll->start();
}

// The sharp picture goes up once it is fitted for the area, so the interface thread never resamples
// it; until then the picture on screen stays.
void CullScreen::showSharp(const QImage& image)
{
    m_sharpArrived = true;
    const QSize size = m_picture->fittedPixels(image.size());
    if (const std::optional<QImage> fitted = m_fits->value(image, size); fitted || size.isEmpty()) {
        setPicture(image, false, fitted.value_or(QImage()));
        return;
    }
    m_awaitingFit = image;
    m_fits->prepare(image, size);
}

void CullScreen::fitReady(qint64 sourceKey, QSize size)
{
    if (!m_awaitingFit || m_awaitingFit->cacheKey() != sourceKey)
        return;
    const QImage image = *m_awaitingFit;
    if (size != m_picture->fittedPixels(image.size())) {
        // The area changed size meanwhile: fit again for the new one.
        showSharp(image);
        return;
    }
    m_awaitingFit.reset();
    setPicture(image, false, m_fits->value(image, size).value_or(QImage()));
}

void CullScreen::setPicture(const QImage& image, bool stale, const QImage& fitted)
{
    m_picture->setImage(image, stale, fitted);
    refresh();
}

// Neither picture of the shot decoded: the previous shot's picture must not stand for it, or a
// reject would land on a shot the user never saw. The notice drops its reason when the load job
// that asked for it is cancelled.
void CullScreen::showUnshowable(const MediaItem& item)
{
    setPicture({}, false);
    m_failure->explain(item);
}

void CullScreen::setVideoView(std::function<VideoPlayerView*()> view)
{
    m_videoViewSource = std::move(view);
    m_videoView = nullptr;
    if (isVisible())
        startLoad();
}

// The clip's place shows its poster frame until the video view draws the clip over it (and where
// the platform gives the view no OpenGL).
void CullScreen::showVideo(const MediaItem& item)
{
    const quint64 job = m_load;
    onArrival(m_state.pipeline().thumbnail(item), this, [this, job](std::optional<QImage> poster) {
        if (job != m_load || !poster)
            return;
        m_videoPlace->setImage(*poster, false);
    });
}

void CullScreen::refresh()
{
    const CullSession* session = m_state.session();
    const std::optional<MediaItem> item = currentItem();
    const bool video = item && item->kind() == MediaKind::video;
    const bool comparing = session && m_state.comparing();
    const bool zoomed = item && !video && m_state.zoomed() && !comparing;

    // A zoom view opens fresh for each shot it shows.
    if (m_zoom && (!zoomed || m_zoom->item().id() != item->id())) {
        delete m_zoom;
        m_zoom = nullptr;
    }
    if (zoomed && !m_zoom) {
        m_zoom = new ZoomView(m_state, *item, this);
        m_zoom->show();
    }

    const bool failed = item && !video && !m_failure->text().isEmpty();
    m_compare->setVisible(comparing);
    m_picture->setVisible(item && !video && !zoomed && !comparing);
    m_videoPlace->setVisible(video && !comparing);
    m_failure->setVisible(failed && !zoomed && !comparing);
    m_spinner->setVisible(item && !video && !zoomed && !comparing && !failed && currentImage().isNull());
    m_badge->setVisible(item && !comparing && session->isRejected(*item));
    if (item && !video && !zoomed && !comparing)
        m_focus->setItem(*item);
    else
        m_focus->clear();
    const std::optional<Burst> burst =
        item ? BurstGrouping::burstAt(session->bursts(), std::size_t(session->currentIndex())) : std::nullopt;
    m_sharpest->setVisible(burst && !comparing && m_state.sharpness().sharpestOf(*burst) == item->id());
    m_stars->setStars(item ? session->rating(*item) : 0);
    m_stars->setVisible(!comparing && m_stars->stars() > 0);
    // What assistive technology says of the shot shown.
    const QString shotName = item ? FilmstripAccessible::shotName(*session, session->currentIndex()) : QString();
    m_picture->setAccessibleName(shotName);
    m_videoPlace->setAccessibleName(shotName);
    const QImage& shown = video ? m_videoPlace->image() : currentImage();
    m_damaged->follow(item && !comparing ? shown : QImage());

    // Each compared shot is named in its pane.
    const bool bar = item && m_state.showExifBar() && !comparing;
    if (bar && !m_exifBar) {
        m_exifBar = new ExifBar(*item, {}, this);
        m_exifBar->show();
    } else if (bar) {
        m_exifBar->setItem(*item);
    } else {
        delete m_exifBar;
        m_exifBar = nullptr;
    }

    const QString saveError = m_state.saveError();
    m_saveError->setText(tr("The cull is not being saved: %1").arg(saveError));
    m_saveError->setVisible(session && !saveError.isEmpty());
    m_filmstrip->setVisible(session != nullptr);
    placeChildren();
}

void CullScreen::placeChildren()
{
    const QRect area = imageArea();
    reportPictureArea();
    m_picture->setGeometry(area);
    m_videoPlace->setGeometry(area);
    if (m_zoom)
        m_zoom->setGeometry(area);
    m_compare->setGeometry(area);
    m_spinner->move(area.center() - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
    m_failure->setGeometry(area.adjusted(linePaddingX * 2, 0, -linePaddingX * 2, 0));

    // The badge keeps its inset below the bar, which would otherwise cover half of it.
    const int badgeTop = area.top() + RejectedBadge::inset + (m_exifBar ? m_exifBar->sizeHint().height() : 0);
    const QSize badge = m_badge->sizeHint();
    m_badge->setGeometry(QRect(QPoint(area.left() + RejectedBadge::inset, badgeTop), badge));
    // The stars, then the damaged mark, follow the badge on its line, each where it is shown.
    int markLeft = area.left() + RejectedBadge::inset + (m_badge->isVisible() ? badge.width() + markGap : 0);
    const QSize stars = m_stars->sizeHint();
    m_stars->setGeometry(QRect(QPoint(markLeft, badgeTop + (badge.height() - stars.height()) / 2), stars));
    if (m_stars->isVisible())
        markLeft += stars.width() + markGap;
    const QSize mark = m_damaged->sizeHint();
    m_damaged->setGeometry(QRect(QPoint(markLeft, badgeTop + (badge.height() - mark.height()) / 2), mark));
    const QSize sharpest = m_sharpest->sizeHint();
    const int sharpestLeft = markLeft + (m_damaged->isVisible() ? mark.width() + markGap : 0);
    m_sharpest->setGeometry(QRect(QPoint(sharpestLeft, badgeTop + (badge.height() - sharpest.height()) / 2), sharpest));

    if (m_exifBar)
        m_exifBar->setGeometry(area.left(), area.top(), area.width(), m_exifBar->sizeHint().height());
    const int line = m_saveError->sizeHint().height();
    m_saveError->setGeometry(area.left(), area.bottom() + 1 - line, area.width(), line);
    const int strip = m_filmstrip->sizeHint().height();
    m_filmstrip->setGeometry(0, height() - strip, width(), strip);

    // Back to front: the picture or its stand-ins, the badge and mark, the bar, the save line.
    m_badge->raise();
    m_stars->raise();
    m_damaged->raise();
    m_sharpest->raise();
    if (m_exifBar)
        m_exifBar->raise();
    m_saveError->raise();
}

void CullScreen::resizeEvent(QResizeEvent*) { placeChildren(); }

// Only a shown screen says where pictures are shown: a hidden one has not been laid out for the window.
void CullScreen::reportPictureArea()
{
    if (isVisible())
        m_state.setPictureAreaPixelSize((QSizeF(imageArea().size()) * devicePixelRatioF()).toSize());
}

// A picture decoded for a smaller area than the one now shown is asked for again; the picture on
// screen stays until the new one has arrived.
void CullScreen::followPictureArea()
{
    if (!isVisible() || !m_loadKey || m_state.comparing() || m_state.riffling())
        return;
    if (!m_sharpArrived) {
        // The load still under way asked for the old area.
        if (!m_screenRequest.isFinished())
            startLoad();
        return;
    }
    const std::optional<MediaItem> item = currentItem();
    const QImage shown = currentImage();
    if (!item || item->kind() != MediaKind::photo || shown.isNull() ||
        ScreenFit::answersScreen(shown, m_state.pictureAreaPixelSize()))
        return;
    const quint64 job = m_load;
    m_screenRequest.cancel();
    m_screenRequest = m_state.pipeline().screenImage(*item, m_state.pictureAreaPixelSize());
    onArrival(m_screenRequest, this, [this, job](std::optional<QImage> screen) {
        if (job == m_load && screen)
            showSharp(*screen);
    });
}

void CullScreen::showEvent(QShowEvent* event)
{
    if (event->spontaneous())
        return;
    // The size the screen was given while hidden becomes the picture area before anything is asked for.
    reportPictureArea();
    startLoad();
    refresh();
}

// Leaving the screen ends its load job and lets go of its picture.
void CullScreen::hideEvent(QHideEvent* event)
{
    if (event->spontaneous())
        return;
    cancelLoad();
    m_picture->setImage({}, false);
    m_videoPlace->setImage({}, false);
    m_failure->withdraw();
}
