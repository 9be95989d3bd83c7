/*
 * Paints one row of metadata text over a translucent band. The constructor and setItem() start
 * read(), whose result arrives on the widget's thread, lands in m_meta and triggers a repaint.
 * Each paint rebuilds the row with entries(), measures the free width with usableWidth() and trims
 * the row with fitted(). Measuring and painting share entryFont() and the spacing constant, so the
 * widths agree.
 */
#include "screens/common/ExifBar.h"

#include "metadata/ExifReader.h"
#include "screens/ProcessNav.h"
#include "screens/common/OnArrival.h"
#include "screens/common/Style.h"

#include <QFontMetrics>
#include <QFuture>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int fontSize = 12;
constexpr int spacing = 14;
constexpr int paddingX = 16;
constexpr int paddingY = 8;

QFont entryFont(bool semibold) { return Style::monospaced(fontSize, semibold ? QFont::DemiBold : QFont::Normal); }

int advanceOf(const ExifBar::Entry& entry)
{
    return QFontMetrics(entryFont(entry.semibold)).horizontalAdvance(entry.text);
}

}

// The reader falls back to an ExifReader when null, so read() can use m_reader unchecked.
ExifBar::ExifBar(const MediaItem& item, std::shared_ptr<const MetadataReading> reader, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_reader(reader ? std::move(reader) : std::make_shared<const ExifReader>())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    read();
}

ExifBar::~ExifBar() = default;

void ExifBar::setItem(const MediaItem& item)
{
    // The same id keeps the metadata already read; only the item is replaced.
    if (item.id() == m_item.id()) {
        m_item = item;
        return;
    }
    m_item = item;
    update();
    read();
}

void ExifBar::read()
{
    // The worker gets copies of the reader pointer and the URL, so it needs nothing from the
    // widget while it runs. If read 2 starts before read 1 lands, read 1 finds 1 != 2 and is
    // dropped.
    const quint64 read = ++m_read;
    onArrival(QtConcurrent::run([reader = m_reader, url = m_item.displayURL()] { return reader->metadata(url); }),
              this, [this, read](std::optional<ImageMetadata> meta) {
                  if (read != m_read)
                      return;
                  m_meta = std::move(meta);
                  update();
              });
}

QList<ExifBar::Entry> ExifBar::entries(const MediaItem& item, const std::optional<ImageMetadata>& meta)
{
    QList<Entry> row{{item.filename(), Style::primary(), true}};
    if (!meta)
        return row;
    const QColor data = Style::white(0.9);
    const auto add = [&row](const std::optional<QString>& text, const QColor& color, const QString& prefix = {}) {
        if (text)
            row.append({prefix + *text, color});
    };
    if (meta->pixelWidth && meta->pixelHeight)
        row.append({QStringLiteral("%1×%2").arg(*meta->pixelWidth).arg(*meta->pixelHeight), data});
    if (meta->aperture)
        row.append({QStringLiteral("ƒ/") + QString::number(*meta->aperture, 'f', 1), data});
    add(meta->shutterString(), data);
    if (meta->iso)
        row.append({ExifBar::tr("ISO %1").arg(*meta->iso), data});
    add(meta->lensModel, data);
    if (const std::optional<FujiSettings>& fuji = meta->fuji) {
        const QColor green = Style::green();
        add(fuji->filmSimulation, green);
        add(fuji->dynamicRange, green);
        add(fuji->whiteBalanceShift, green, ExifBar::tr("WB "));
        add(fuji->highlightTone, green, QStringLiteral("H"));
        add(fuji->shadowTone, green, QStringLiteral("S"));
        add(fuji->grain, green, ExifBar::tr("Grain "));
        add(fuji->colorChrome, green, ExifBar::tr("CC "));
        add(fuji->colorChromeBlue, green, ExifBar::tr("CCB "));
    }
    return row;
}

QList<ExifBar::Entry> ExifBar::fitted(const QList<Entry>& row, int width)
{
    int whole = 0;
    for (const Entry& entry : row)
        whole += (whole > 0 ? spacing : 0) + advanceOf(entry);
    if (whole <= width || row.isEmpty())
        return row;

    const QString ellipsis = QStringLiteral("…");
    const int ellipsisWidth = QFontMetrics(entryFont(false)).horizontalAdvance(ellipsis);
    QList<Entry> shown;
    int used = 0;
    // The whole row is too wide, so this loop stops at the last entry at the latest, and
    // row[shown.size()] below is the first one left off.
    for (const Entry& entry : row) {
        const int next = used + (shown.isEmpty() ? 0 : spacing) + advanceOf(entry);
        // Room for a gap and the ellipsis is reserved at each step. With entries of 100, 80 and
        // 90, an ellipsis of 10 and a width of 220, two entries end at 194 and the ellipsis at
        // 218.
        if (next + spacing + ellipsisWidth > width)
            break;
        shown.append(entry);
        used = next;
    }
    if (shown.isEmpty()) {
        Entry first = row.first();
        first.text = QFontMetrics(entryFont(first.semibold)).elidedText(first.text, Qt::ElideRight, std::max(width, 0));
        return {first};
    }
    // In the colour of the first entry left off: green when only the film settings are missing.
    shown.append({ellipsis, row[shown.size()].color});
    return shown;
}

int ExifBar::usableWidth() const
{
    int right = width() - paddingX;
    const QWidget* top = window();
    for (const ProcessNav* nav : top->findChildren<ProcessNav*>()) {
        if (!nav->isVisible())
            continue;
        // The navigation's rectangle in the bar's coordinates, reached through the window both
        // share. In a bar 800 wide with the navigation starting at 600, right becomes 584 and the
        // usable width 568.
        const QRect covered(mapFrom(top, nav->mapTo(top, QPoint(0, 0))), nav->size());
        if (covered.top() < height() && covered.bottom() >= 0 && covered.left() < width())
            right = std::min(right, covered.left() - paddingX);
    }
    return std::max(right - paddingX, 0);
}

// The width hint is the padding alone, so a long row never asks the layout for more room; fitted()
// trims it instead.
QSize ExifBar::sizeHint() const
{
    const int line = std::max(QFontMetrics(entryFont(true)).height(), QFontMetrics(entryFont(false)).height());
    return {paddingX * 2, paddingY + line + paddingY};
}

void ExifBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.6 * 255)));
    int x = paddingX;
    const QRect band(0, paddingY, width(), height() - 2 * paddingY);
    for (const Entry& entry : shownEntries()) {
        const QFont font = entryFont(entry.semibold);
        painter.setFont(font);
        painter.setPen(entry.color);
        const int advance = QFontMetrics(font).horizontalAdvance(entry.text);
        // The extra pixel widens only the rectangle; x moves on by the same advance and spacing
        // that fitted() added up.
        painter.drawText(QRect(x, band.top(), advance + 1, band.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         entry.text);
        x += advance + spacing;
    }
}
