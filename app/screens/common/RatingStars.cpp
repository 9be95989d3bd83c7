/*
 * Draws a rating as filled stars on a rounded dark capsule, either as a widget or through the
 * static paint() into another painter. The size hint and the drawing both build on rowWidth() and
 * padding(), so they agree on the room a row takes. setStars() keeps the accessible name, the size
 * hint and the picture in step.
 */
#include "screens/common/RatingStars.h"

#include "screens/common/Style.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr int starGap = 2;

// The padding around the stars: a fifth of a star, at least a pixel.
int padding(int side) { return std::max(1, side / 5); }

// A five-pointed star filling the square of side `side` at `origin`.
QPainterPath star(QPointF origin, qreal side)
{
    // The upper tip reaches further from the centre than the two lower ones, so the centre sits a
    // little low to balance the star. For a side of 20 it lies at y = 11, the tip at 1 and the
    // lower points at about 19.1.
    const QPointF centre = origin + QPointF(side / 2, side / 2 + side * 0.05);
    const qreal outer = side / 2;
    const qreal inner = outer * 0.45;
    QPainterPath path;
    // Ten corners, 36 degrees apart, alternate between the outer and inner radius, starting
    // straight up.
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        const qreal angle = qDegreesToRadians(-90.0 + 36.0 * i);
        const QPointF point = centre + QPointF(radius * qCos(angle), radius * qSin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

int starSide() { return QFontMetrics(Style::headline()).height() - 2; }

}

RatingStars::RatingStars(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

void RatingStars::setStars(int stars)
{
    stars = std::clamp(stars, 0, 5);
    if (stars == m_stars)
        return;
    m_stars = stars;
    setAccessibleName(spoken(stars));
    updateGeometry();
    update();
}

QSize RatingStars::sizeHint() const
{
    const int side = starSide();
    // With no stars the hint still keeps room for one, though nothing is painted.
    return {rowWidth(std::max(m_stars, 1), side), side + 2 * padding(side)};
}

QString RatingStars::spoken(int stars)
{
    if (stars <= 0)
        return {};
    // English, the source language, has no catalogue to choose the singular from.
    if (stars == 1)
        return QCoreApplication::translate("RatingStars", "1 star");
    return QCoreApplication::translate("RatingStars", "%n stars", nullptr, stars);
}

// The ends take one and a half paddings each. Three stars of side 10 have a padding of 2 and need
// 6 + 30 + 4 = 40.
int RatingStars::rowWidth(int stars, int side)
{
    const int pad = padding(side);
    return pad * 3 + stars * side + std::max(0, stars - 1) * starGap;
}

void RatingStars::paint(QPainter& painter, QPointF origin, int stars, int side)
{
    if (stars <= 0)
        return;
    // The painter may belong to a caller, so its pen, brush and hints are put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const int pad = padding(side);
    const QRectF capsule(origin, QSizeF(rowWidth(stars, side), side + 2 * pad));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(0.6 * 255)));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setBrush(Style::yellow());
    for (int i = 0; i < stars; ++i)
        painter.drawPath(star(origin + QPointF(pad * 1.5 + i * (side + starGap), pad), side));
    painter.restore();
}

void RatingStars::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int side = starSide();
    paint(painter, QPointF(0, (height() - side - 2 * padding(side)) / 2.0), m_stars, side);
}
