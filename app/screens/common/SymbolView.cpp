#include "screens/common/SymbolView.h"

#include <QPainter>
#include <QSvgRenderer>

#include <utility>

// Outside any namespace: the resource's initialiser is a global function.
static void initSymbols()
{
    // The symbols live in this static library; naming the resource keeps it linked.
    static const bool done = [] {
        Q_INIT_RESOURCE(symbols);
        return true;
    }();
    (void)done;
}

SymbolView::SymbolView(const QString& name, int size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    setSymbol(name, color);
}

void SymbolView::setSymbol(const QString& name, const QColor& color)
{
    if (name == m_name && color == m_color)
        return;
    m_name = name;
    m_color = color;
    m_picture = QImage();
    setAccessibleName(spokenName(name));
    update();
}

// What the symbol stands for, as a screen reader says it.
QString SymbolView::spokenName(const QString& name)
{
    static const std::pair<const char*, const char*> names[] = {
        {"sdcard", QT_TR_NOOP("Card")},
        {"checkmark.circle.fill", QT_TR_NOOP("Done")},
        {"exclamationmark.triangle.fill", QT_TR_NOOP("Warning")},
        {"play.fill", QT_TR_NOOP("Clip")},
        {"trash.fill", QT_TR_NOOP("Delete")},
        {"xmark.circle.fill", QT_TR_NOOP("Rejected")},
        {"xmark", QT_TR_NOOP("Rejected")},
    };
    for (const auto& [symbol, spoken] : names) {
        if (name == QLatin1String(symbol))
            return tr(spoken);
    }
    return {};
}

QImage SymbolView::render(const QString& name, int size, const QColor& color, qreal scale)
{
    initSymbols();
    const int pixels = qMax(1, qRound(size * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/symbols/%1.svg").arg(name));
    if (!renderer.isValid())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing keeps its proportions, centred in the square.
    QSizeF drawn = renderer.defaultSize().scaled(pixels, pixels, Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(QPointF((pixels - drawn.width()) / 2, (pixels - drawn.height()) / 2), drawn));
    // The shapes become the colour, their coverage its opacity.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    image.setDevicePixelRatio(scale);
    return image;
}

void SymbolView::paintEvent(QPaintEvent*)
{
    const qreal scale = devicePixelRatioF();
    if (m_picture.isNull() || !qFuzzyCompare(m_picture.devicePixelRatio(), scale))
        m_picture = render(m_name, m_size, m_color, scale);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_picture);
}
