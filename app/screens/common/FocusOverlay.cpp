/*
 * Draws focus areas as frames over the picture its host shows. setItem() reads the metadata in the
 * background and setMetadata() takes it ready-made; both fill m_frames through framesOf() and end
 * in follow(), which settles visibility and repaints. Frames are fractions of the upright picture,
 * so paintEvent() scales them to whatever rectangle m_pictureRect returns at that moment.
 * m_request numbers the requests, so an overtaken read is dropped.
 */
#include "screens/common/FocusOverlay.h"

#include "decode/Orientation.h"
#include "metadata/ExifReader.h"
#include "metadata/FocusAnchor.h"
#include "screens/common/OnArrival.h"
#include "state/AppState.h"

#include <QEvent>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

// The state is held by reference and must outlive the overlay; the host must not be null, as it is
// used at once.
FocusOverlay::FocusOverlay(AppState& state, std::function<QRectF()> pictureRect, QWidget* host)
    : QWidget(host)
    , m_state(state)
    , m_pictureRect(std::move(pictureRect))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tr("Focus points"));
    host->installEventFilter(this);
    setGeometry(host->rect());
    connect(&m_state, &AppState::showFocusAreasChanged, this, &FocusOverlay::follow);
    follow();
}

void FocusOverlay::setItem(const MediaItem& item)
{
    if (item.id() == m_itemId)
        return;
    // Hides the previous shot's frames while the new read runs. It also empties m_itemId, so the
    // id has to be set after it.
    clear();
    m_itemId = item.id();
    const quint64 request = ++m_request;
    onArrival(QtConcurrent::run([url = item.displayURL()] { return ExifReader().metadata(url); }), this,
              [this, request](std::optional<ImageMetadata> meta) {
                  if (request != m_request)
                      return;
                  m_frames = meta ? framesOf(*meta) : std::vector<Frame>();
                  follow();
              });
}

void FocusOverlay::setMetadata(const std::optional<ImageMetadata>& meta)
{
    // Drops a read still under way, and the emptied id lets a later setItem() for the same shot
    // read again.
    ++m_request;
    m_itemId.clear();
    m_frames = meta ? framesOf(*meta) : std::vector<Frame>();
    follow();
}

void FocusOverlay::clear()
{
    ++m_request;
    m_itemId.clear();
    m_frames.clear();
    follow();
}

std::vector<FocusOverlay::Frame> FocusOverlay::framesOf(const ImageMetadata& meta)
{
    // Guards the divisions below against a missing or zero size.
    if (!meta.pixelWidth || !meta.pixelHeight || *meta.pixelWidth <= 0 || *meta.pixelHeight <= 0)
        return {};
    const QSize oriented =
        Orientation::uprightSize(QSize(*meta.pixelWidth, *meta.pixelHeight), meta.orientation.value_or(1));
    std::vector<Frame> frames;
    for (const FocusArea& area : meta.focusAreas) {
        const QRectF r = FocusAnchor::uprightRect(area, meta, oriented);
        // In an upright picture of 6000 by 4000, an area at (3000, 1000) sized 600 by 400 becomes
        // (0.5, 0.25) sized 0.1 by 0.1.
        frames.push_back({QRectF(r.x() / oriented.width(), r.y() / oriented.height(), r.width() / oriented.width(),
                                 r.height() / oriented.height()),
                          area.inFocus});
    }
    return frames;
}

void FocusOverlay::follow()
{
    setVisible(m_state.showFocusAreas() && !m_frames.empty());
    raise();
    update();
}

bool FocusOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void FocusOverlay::paintEvent(QPaintEvent*)
{
    const QRectF picture = m_pictureRect ? m_pictureRect() : QRectF();
    if (picture.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The faint ones first, so a bright frame is never drawn over.
    for (const bool inFocus : {false, true}) {
        QColor colour = inFocus ? QColor(255, 214, 10) : QColor(255, 255, 255);
        colour.setAlphaF(inFocus ? 1.0f : 0.4f);
        painter.setPen(QPen(colour, inFocus ? 2.0 : 1.0));
        for (const Frame& frame : m_frames) {
            if (frame.inFocus != inFocus)
                continue;
            QRectF r(picture.x() + frame.unit.x() * picture.width(), picture.y() + frame.unit.y() * picture.height(),
                     frame.unit.width() * picture.width(), frame.unit.height() * picture.height());
            // A point, or a frame under 4 pixels on either side, becomes a square around the same
            // centre: a point at x = 500 gets a square from 486 to 514.
            if (r.width() < 4 || r.height() < 4)
                r = QRectF(r.center() - QPointF(pointSide / 2, pointSide / 2), QSizeF(pointSide, pointSide));
            painter.drawRect(r);
        }
    }
}
