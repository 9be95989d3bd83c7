/*
 * Draws a capsule of fixed size holding a symbol and a word. The constructor sizes the widget from
 * sizeHint, and paintEvent places its parts with the same paddings, gap and symbol size, so a
 * change to the layout has to be made in both.
 */
#include "screens/cull/RejectedBadge.h"

#include "screens/common/Style.h"
#include "screens/common/SymbolView.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int paddingX = 12;
constexpr int paddingY = 6;
constexpr int symbolGap = 6;

QString text() { return RejectedBadge::tr("Rejected"); }

// The symbol is as tall as a line of the headline font, so the font alone sets the capsule's
// height.
int symbolSize() { return QFontMetrics(Style::headline()).height(); }

}

RejectedBadge::RejectedBadge(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(tr("Rejected"));
    resize(sizeHint());
}

QSize RejectedBadge::sizeHint() const
{
    const QFontMetrics metrics(Style::headline());
    return {paddingX + symbolSize() + symbolGap + metrics.horizontalAdvance(text()) + paddingX,
            paddingY + metrics.height() + paddingY};
}

void RejectedBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Style::red();
    fill.setAlphaF(0.85f);
    QPainterPath capsule;
    // A radius of half the height turns both ends into half circles.
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, fill);

    const int symbol = symbolSize();
    const QImage cross = SymbolView::render(QStringLiteral("xmark.circle.fill"), symbol, Style::primary(),
                                            devicePixelRatioF());
    painter.drawImage(QPointF(paddingX, (height() - symbol) / 2.0), cross);
    painter.setFont(Style::headline());
    painter.setPen(Style::primary());
    // The rectangle runs past the right edge; with left alignment only its start matters, just
    // after the symbol and gap.
    painter.drawText(QRect(paddingX + symbol + symbolGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}
