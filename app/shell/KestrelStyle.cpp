#include "shell/KestrelStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>

namespace {

// Two chevrons pointing along the bar, as a toolbar's or menu bar's extension button shows when
// the bar is too short for all it holds.
class ExtensionArrowEngine : public QIconEngine {
public:
    explicit ExtensionArrowEngine(Qt::Orientation along)
        : m_along(along)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal side = qMin(rect.width(), rect.height());
        const QRectF square(rect.center().x() - side / 2 + 0.5, rect.center().y() - side / 2 + 0.5, side, side);
        QPainterPath path;
        for (const qreal start : {0.22, 0.52}) {
            // One chevron pointing right, in the square's unit coordinates.
            path.moveTo(start, 0.25);
            path.lineTo(start + 0.22, 0.5);
            path.lineTo(start, 0.75);
        }
        QTransform toSquare;
        toSquare.translate(square.left(), square.top());
        toSquare.scale(side, side);
        if (m_along == Qt::Vertical) {
            // Pointing down: the right-pointing drawing mirrored about the square's diagonal.
            toSquare = QTransform(0, 1, 1, 0, 0, 0) * toSquare;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The dark palette's text colour: the arrow sits on a bar of the window's colour.
        QColor colour(0xf2, 0xf2, 0xf2);
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4);
        painter->setPen(QPen(colour, qMax(1.0, side / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(toSquare.map(path));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new ExtensionArrowEngine(m_along); }

private:
    Qt::Orientation m_along;
};

}

KestrelStyle::KestrelStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

QIcon KestrelStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    switch (icon) {
    case SP_ToolBarHorizontalExtensionButton:
        return QIcon(new ExtensionArrowEngine(Qt::Horizontal));
    case SP_ToolBarVerticalExtensionButton:
        return QIcon(new ExtensionArrowEngine(Qt::Vertical));
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}
