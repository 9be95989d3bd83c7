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
#include <algorithm>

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

    // One line per screen. The card screen is the one a start shows; the others are made once the
    // first frame is up (or as soon as their phase comes), so the first frame does not wait for them.
    setScreen(new CardScreen(state), {Case::waitingForCard, Case::needsAccess, Case::scanning, Case::noMedia,
                                      Case::cardReady});
    // One video view for the run (one render context per player), made at the first clip: the
    // cull screen and the enlarged reject take turns showing it.
    const auto videoView = [this] { return this->videoView(); };
    m_pending.push_back({[&state, videoView]() -> QWidget* {
                             auto* cull = new CullScreen(state);
                             cull->setVideoView(videoView);
                             return cull;
                         },
                         {Case::culling}});
    m_pending.push_back({[&state, videoView]() -> QWidget* {
                             auto* review = new ReviewScreen(state);
                             review->setVideoView(videoView);
                             return review;
                         },
                         {Case::review}});
    m_pending.push_back({[&state]() -> QWidget* { return new DeleteProgressView(state); }, {Case::deleting}});
    m_pending.push_back({[&state]() -> QWidget* { return new SummaryView(state); }, {Case::summary}});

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

void RootView::makePendingScreens()
{
    std::vector<PendingScreen> pending;
    pending.swap(m_pending);
    for (PendingScreen& screen : pending)
        setScreen(screen.make(), screen.phases);
}

void RootView::setScreen(QWidget* screen, std::initializer_list<Case> phases)
{
    setScreen(screen, std::vector<Case>(phases));
}

void RootView::setScreen(QWidget* screen, const std::vector<Case>& phases)
{
    // A screen still to be made for these phases never will be.
    for (auto pending = m_pending.begin(); pending != m_pending.end();) {
        std::erase_if(pending->phases, [&](Case phase) { return std::find(phases.begin(), phases.end(), phase) != phases.end(); });
        pending = pending->phases.empty() ? m_pending.erase(pending) : pending + 1;
    }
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
    const Case phase = m_state.phase().kind();
    if (!m_screens.contains(phase)
        && std::any_of(m_pending.begin(), m_pending.end(), [phase](const PendingScreen& pending) {
               return std::find(pending.phases.begin(), pending.phases.end(), phase) != pending.phases.end();
           })) {
        makePendingScreens();
        return;
    }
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
    // The frame is flushed to the screen after the paint events of this pass; the screens not made
    // yet come after it.
    QTimer::singleShot(0, this, &RootView::firstFramePainted);
    QTimer::singleShot(0, this, &RootView::makePendingScreens);
}
