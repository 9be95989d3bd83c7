/*
 * Draws a translucent dark capsule with a thin edge and centred text. sizeHint measures the text
 * in the callout font, the constructor takes that size, and paintEvent must use the same font for
 * the text to fit.
 */
#include "screens/cull/SharpestMark.h"

#include "screens/common/Style.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int paddingX = 10;
constexpr int paddingY = 4;

QString text() { return SharpestMark::tr("Sharpest in burst"); }

}

SharpestMark::SharpestMark(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text());
    resize(sizeHint());
}

QSize SharpestMark::sizeHint() const
{
    const QFontMetrics metrics(Style::callout());
    return {paddingX + metrics.horizontalAdvance(text()) + paddingX, paddingY + metrics.height() + paddingY};
}

void SharpestMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Quieter than the red badge: a dark capsule with a thin light edge, so it reads on any picture.
    QPainterPath capsule;
    // The one-pixel pen is centred on the path, so half a pixel of inset keeps the whole edge
    // inside the widget.
    capsule.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, QColor(0, 0, 0, qRound(0.6 * 255)));
    QColor edge = Style::primary();
    edge.setAlphaF(0.55f);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(capsule);
    painter.setFont(Style::callout());
    // Replaces the translucent edge pen, which would otherwise draw the text too.
    painter.setPen(Style::primary());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
