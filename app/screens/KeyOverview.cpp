/*
 * Builds and paints the panel that lists the keyboard shortcuts. Each showing throws the old rows
 * away and fills the grid anew from the key table, then places the panel in the middle of its
 * parent. An event filter on the parent keeps it centred while it is visible.
 */
#include "screens/KeyOverview.h"

#include "screens/common/Style.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int margin = 28;
constexpr qreal cornerRadius = 12;

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setFont(font);
    result->setStyleSheet(Style::colorRule(colour));
    return result;
}

}

KeyOverview::KeyOverview(QWidget* parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("Keyboard shortcuts"));
    m_grid->setContentsMargins(margin, margin, margin, margin);
    m_grid->setHorizontalSpacing(24);
    m_grid->setVerticalSpacing(6);
    // Ties the widget's size to the layout's hint, so the panel grows and shrinks with its rows.
    m_grid->setSizeConstraint(QLayout::SetFixedSize);
    if (parent)
        parent->installEventFilter(this);
    // An explicit hide keeps the panel from appearing along with its parent when that is first
    // shown.
    hide();
}

QString KeyOverview::heading(KeyBinding::Screen screen)
{
    switch (screen) {
    case KeyBinding::Screen::card:
        return tr("Card screen");
    case KeyBinding::Screen::cull:
        return tr("Cull");
    case KeyBinding::Screen::compare:
        return tr("Compare view");
    case KeyBinding::Screen::review:
        return tr("Review");
    case KeyBinding::Screen::enlarged:
        return tr("Enlarged reject");
    case KeyBinding::Screen::everywhere:
        return tr("Everywhere");
    }
    return {};
}

void KeyOverview::clearRows()
{
    // takeAt() hands over the layout item, but the label stays a child of the panel, so both are
    // deleted. Index 0 is taken each time because the remaining items move up.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void KeyOverview::showFor(const QList<KeyBinding::Screen>& screens)
{
    clearRows();
    // The next free grid row. The title takes row 0; a first section with three bindings then has
    // its heading in row 1 and its bindings in rows 2 to 4.
    int row = 0;
    m_grid->addWidget(label(tr("Keyboard Shortcuts"), Style::title2(), Style::primary(), this), row++, 0, 1, 2);
    for (KeyBinding::Screen screen : screens) {
        const QList<KeyBinding> bindings = keyBindings(screen);
        if (bindings.isEmpty())
            continue;
        QLabel* title = label(heading(screen), Style::headline(), Style::secondary(), this);
        // Air above each section but the first.
        title->setContentsMargins(0, row > 1 ? 10 : 4, 0, 2);
        m_grid->addWidget(title, row++, 0, 1, 2);
        for (const KeyBinding& binding : bindings) {
            QLabel* keys = label(binding.keysText(), Style::monospaced(13, QFont::DemiBold), Style::primary(), this);
            keys->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The row advances only with the second cell, so that keys and description stay side
            // by side.
            m_grid->addWidget(keys, row, 0);
            QLabel* what = label(binding.description(), Style::body(), Style::white(0.8), this);
            keys->setBuddy(what);
            m_grid->addWidget(what, row++, 1);
        }
    }
    show();
    raise();
    adjustSize();
    centre();
}

void KeyOverview::toggle(const AppPhase& phase, bool comparing)
{
    if (isVisible())
        hide();
    else
        showFor(keyScreens(phase, comparing));
}

void KeyOverview::centre()
{
    if (!parentWidget())
        return;
    const QSize size = sizeHint();
    const QRect area = parentWidget()->rect();
    // In a 1000 x 800 parent the centre is (499, 399), so a 400 x 300 panel goes to (299, 249).
    setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

bool KeyOverview::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden panel can ignore the resize, since showFor() centres it again.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        centre();
    return QWidget::eventFilter(watched, event);
}

void KeyOverview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The half-pixel inset keeps the one-pixel outline, which is stroked along the middle of the
    // path, within the widget's edges.
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(panel, QColor(18, 18, 20, 225));
    painter.setPen(QPen(Style::white(0.12), 1));
    painter.drawPath(panel);
}
