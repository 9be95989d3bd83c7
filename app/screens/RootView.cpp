#include "screens/RootView.h"

#include "screens/AccessibleInterfaces.h"
#include "screens/ProcessNav.h"
#include "screens/card/CardScreen.h"
#include "screens/cull/CullScreen.h"
#include "screens/delete/DeleteProgressView.h"
#include "screens/delete/SummaryView.h"
#include "screens/review/ReviewScreen.h"
#include "screens/video/VideoPlayerView.h"
#include "state/AppState.h"

#include <QPainter>
#include <QTimer>

using Case = AppPhase::Case;

RootView::RootView(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    installAccessibleInterfaces();
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    // One line per screen.
    setScreen(new CardScreen(state), {Case::waitingForCard, Case::needsAccess, Case::scanning, Case::noMedia,
                                      Case::cardReady});
    // One video view for the run (one render context per player), made at the first clip: the
    // cull screen and the enlarged reject take turns showing it.
    const auto videoView = [this] { return this->videoView(); };
    auto* cull = new CullScreen(state);
    cull->setVideoView(videoView);
    setScreen(cull, {Case::culling});
    auto* review = new ReviewScreen(state);
    review->setVideoView(videoView);
    setScreen(review, {Case::review});
    setScreen(new DeleteProgressView(state), {Case::deleting});
    setScreen(new SummaryView(state), {Case::summary});

    m_nav = new ProcessNav(state, this);
    connect(&m_state, &AppState::phaseChanged, this, &RootView::showCurrentScreen);
    showCurrentScreen();
}

VideoPlayerView* RootView::videoView()
{
    if (!m_videoView) {
        m_videoView = new VideoPlayerView(m_state, this);
        m_videoView->hide();
    }
    return m_videoView;
}

void RootView::setScreen(QWidget* screen, std::initializer_list<Case> phases)
{
    screen->setParent(this);
    for (const Case phase : phases) {
        QWidget* replaced = m_screens.value(phase);
        m_screens.insert(phase, screen);
        // A screen no phase shows any more goes.
        if (replaced && replaced != screen) {
            bool stillShown = false;
            for (QWidget* other : std::as_const(m_screens))
                stillShown = stillShown || other == replaced;
            if (!stillShown)
                delete replaced;
        }
    }
    screen->hide();
    placeChildren();
    showCurrentScreen();
}

QWidget* RootView::currentScreen() const { return m_screens.value(m_state.phase().kind()); }

void RootView::showCurrentScreen()
{
    QWidget* current = currentScreen();
    for (QWidget* screen : std::as_const(m_screens)) {
        if (screen != current)
            screen->hide();
    }
    if (current)
        current->show();
    if (m_nav)
        m_nav->raise();
}

void RootView::placeChildren()
{
    for (QWidget* screen : std::as_const(m_screens))
        screen->setGeometry(rect());
    if (m_nav) {
        const QSize size = m_nav->sizeHint();
        m_nav->setGeometry(width() - ProcessNav::marginRight - size.width(), ProcessNav::marginTop, size.width(),
                           size.height());
        m_nav->raise();
    }
}

void RootView::resizeEvent(QResizeEvent*) { placeChildren(); }

void RootView::paintEvent(QPaintEvent*)
{
    if (m_painted)
        return;
    m_painted = true;
    // The frame is flushed to the screen after the paint events of this pass.
    QTimer::singleShot(0, this, &RootView::firstFramePainted);
}
