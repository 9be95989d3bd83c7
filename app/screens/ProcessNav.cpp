/*
 * Paints the process steps as a capsule of labels and turns clicks on them into navigation. The
 * current step, the enabled steps and the colours are worked out from the application state when
 * needed; the widget keeps no copy that could fall behind. Painting, hit testing and the size hint
 * share one font and one set of spacings. A click only calls the state, whose signals then bring
 * about the repaint.
 */
#include "screens/ProcessNav.h"

#include "screens/common/Style.h"
#include "state/AppState.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int spacing = 5;
constexpr int paddingX = 10;
constexpr int paddingY = 5;
const QString separator = QStringLiteral("›");

// Measuring and painting must both use this font, or the labels would no longer fit their
// rectangles.
QFont navFont() { return Style::monospaced(11, QFont::Medium); }

}

ProcessNav::ProcessNav(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, move events come only while a button is held, and the cursor could not
    // change on hover.
    setMouseTracking(true);
    setFont(navFont());
    connect(&m_state, &AppState::phaseChanged, this, &ProcessNav::stateChanged);
    connect(&m_state, &AppState::sessionReplaced, this, &ProcessNav::stateChanged);
    resize(sizeHint());
}

QString ProcessNav::label(int step)
{
    // The labels are only marked for translation here; tr() looks them up at each call.
    static const char* const labels[stepCount] = {QT_TR_NOOP("Card"), QT_TR_NOOP("Cull"), QT_TR_NOOP("Review"),
                                                 QT_TR_NOOP("Delete")};
    return step >= 0 && step < stepCount ? tr(labels[step]) : QString();
}

int ProcessNav::currentStep() const
{
    switch (m_state.phase().kind()) {
    case AppPhase::Case::waitingForCard:
    case AppPhase::Case::needsAccess:
    case AppPhase::Case::scanning:
    case AppPhase::Case::noMedia:
    case AppPhase::Case::cardReady:
        return 0;
    case AppPhase::Case::culling:
        return 1;
    case AppPhase::Case::review:
        return 2;
    case AppPhase::Case::deleting:
    case AppPhase::Case::summary:
        return 3;
    }
    return 0;
}

bool ProcessNav::isStepEnabled(int step) const
{
    // A running delete locks every step. Otherwise only the current step is ruled out before the
    // rules for single steps apply.
    if (m_state.phase().is(AppPhase::Case::deleting) || step == currentStep())
        return false;
    switch (step) {
    case 0:
        return true;
    case 1:
    case 2:
        // Culling and review need a session to show; the card step does not.
        return m_state.session() != nullptr;
    default:
        // The Delete step can never be reached by a click here.
        return false;
    }
}

QColor ProcessNav::stepColor(int step) const
{
    const int current = currentStep();
    if (step == current)
        return Style::green();
    // During review, Card and Cull get 0.7 and Delete gets 0.3.
    return Style::white(step < current ? 0.7 : 0.3);
}

// A plain button dims its label while disabled; the steps are painted, so they dim themselves. The
// current step stays a full green: it marks where the user is, and must stand out from the picture
// that shows through the capsule.
QColor ProcessNav::stepInk(int step) const
{
    // The step the user is on keeps its full colour, except while files are being deleted, when no
    // step can be left for another.
    QColor ink = stepColor(step);
    const bool deleting = m_state.phase().is(AppPhase::Case::deleting);
    // Halves the alpha the colour already has, so earlier steps stay stronger than later ones even
    // when dimmed.
    if (!isStepEnabled(step) && (step != currentStep() || deleting))
        ink.setAlphaF(ink.alphaF() / 2);
    return ink;
}

QSize ProcessNav::sizeHint() const
{
    const QFontMetrics metrics(navFont());
    int width = 2 * paddingX;
    for (int step = 0; step < stepCount; ++step)
        width += metrics.horizontalAdvance(label(step));
    // Must add up as stepRect() does. With labels 30, 30, 40 and 40 wide and a separator of 6, the
    // width is 20 + 140 + 3 * 16 = 208; the last label then starts at 158 and ends 10 before the
    // edge.
    width += (stepCount - 1) * (metrics.horizontalAdvance(separator) + 2 * spacing);
    return QSize(width, metrics.height() + 2 * paddingY);
}

QRect ProcessNav::stepRect(int step) const
{
    const QFontMetrics metrics(navFont());
    int x = paddingX;
    for (int s = 0; s < step; ++s)
        x += metrics.horizontalAdvance(label(s)) + metrics.horizontalAdvance(separator) + 2 * spacing;
    return QRect(x, paddingY, metrics.horizontalAdvance(label(step)), metrics.height());
}

void ProcessNav::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    const QRectF bounds = QRectF(rect());
    // A radius of half the height makes the ends semicircles.
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, QColor(0, 0, 0, int(0.55 * 255)));

    painter.setFont(navFont());
    const QFontMetrics metrics(navFont());
    for (int step = 0; step < stepCount; ++step) {
        const QRect place = stepRect(step);
        painter.setPen(stepInk(step));
        painter.drawText(place, Qt::AlignCenter, label(step));
        if (step + 1 < stepCount) {
            painter.setPen(Style::white(0.25));
            // QRect::right() is the last column inside, hence the + 1. A label at 10, 30 wide, has
            // its right at 39; a separator 6 wide then starts at 45 and the next label at 56.
            const QRect between(place.right() + 1 + spacing, place.top(), metrics.horizontalAdvance(separator),
                                place.height());
            painter.drawText(between, Qt::AlignCenter, separator);
        }
    }
}

int ProcessNav::stepAt(const QPoint& position) const
{
    for (int step = 0; step < stepCount; ++step) {
        // The clickable area reaches past the label by the spacing at the sides and the padding
        // above and below. The separators lie between these areas and belong to no step.
        if (stepRect(step).adjusted(-spacing, -paddingY, spacing, paddingY).contains(position))
            return step;
    }
    return -1;
}

void ProcessNav::updateCursor(const QPoint& position)
{
    const int step = stepAt(position);
    setCursor(step >= 0 && isStepEnabled(step) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ProcessNav::mouseMoveEvent(QMouseEvent* event) { updateCursor(event->position().toPoint()); }

// A step under a resting pointer can turn disabled (a delete starts): the hand must not stay.
void ProcessNav::stateChanged()
{
    // No mouse event is at hand here, so the pointer's position is asked for and mapped into the
    // widget.
    if (underMouse())
        updateCursor(mapFromGlobal(QCursor::pos()));
    update();
}

void ProcessNav::mousePressEvent(QMouseEvent* event)
{
    const int step = stepAt(event->position().toPoint());
    // The event is not ignored, so a press that hits no enabled step still does not pass to the
    // widget behind.
    if (event->button() != Qt::LeftButton || step < 0 || !isStepEnabled(step))
        return;
    switch (step) {
    case 0:
        m_state.navigateToCard();
        break;
    case 1:
        m_state.navigateToCull();
        break;
    case 2:
        m_state.navigateToReview();
        break;
    default:
        break;
    }
}
