/*
 * Draws a ring of spokes whose brightest one moves on with each timer tick. The timer runs from
 * the show event to the hide event and advances m_step, from which paintEvent() works out each
 * spoke's opacity.
 */
#include "screens/common/Spinner.h"

#include "screens/common/Style.h"

#include <QPainter>

namespace {

constexpr int spokes = 12;
constexpr int stepMilliseconds = 80;

}

Spinner::Spinner(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
    setAccessibleName(tr("Loading"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(stepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make a full turn in 960 ms.
        m_step = (m_step + 1) % spokes;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) { m_timer.start(); }
void Spinner::hideEvent(QHideEvent*) { m_timer.stop(); }

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal radius = size / 2.0;
    for (int i = 0; i < spokes; ++i) {
        // The spoke at the current step is brightest; the ones behind it fade out.
        const int age = (m_step - i + spokes) % spokes;
        // Opacity falls from 1.0 at age 0 to 0.25 at age 11. At step 2, spoke 11 has age (2 - 11 +
        // 12) % 12 = 3 and gets about 0.8.
        QPen pen(Style::white(1.0 - 0.75 * age / (spokes - 1)), size / 10.0, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / spokes);
        painter.drawLine(QPointF(0, -radius * 0.5), QPointF(0, -radius * 0.9));
        painter.restore();
    }
}
