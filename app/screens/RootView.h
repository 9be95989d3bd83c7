#pragma once

#include "state/AppPhase.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <vector>

class AppState;
class ProcessNav;
class VideoPlayerView;

// The window's content: the screen of the current phase on a black background, with the process
// navigation over its top-right corner. A phase without a screen shows the background alone.
class RootView : public QWidget {
    Q_OBJECT

public:
    explicit RootView(AppState& state, QWidget* parent = nullptr);

    // Shows the screen in these phases, in place of any screen shown in them before (or still to
    // be made for them). The root view takes ownership.
    void setScreen(QWidget* screen, std::initializer_list<AppPhase::Case> phases);
    // Makes the screens still to be made: after the first frame, or when one's phase comes.
    void makePendingScreens();

    // The screen of the current phase; none when the phase has none.
    QWidget* currentScreen() const;
    ProcessNav* processNav() const { return m_nav; }
    // The window's one video view, made when first asked for.
    VideoPlayerView* videoView();

signals:
    // Once, after the first frame has been painted.
    void firstFramePainted();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A screen made when first needed, and the phases it shows in.
    struct PendingScreen {
        std::function<QWidget*()> make;
        std::vector<AppPhase::Case> phases;
    };

    void setScreen(QWidget* screen, const std::vector<AppPhase::Case>& phases);
    void showCurrentScreen();
    void placeChildren();

    AppState& m_state;
    QHash<AppPhase::Case, QWidget*> m_screens;
    std::vector<PendingScreen> m_pending;
    ProcessNav* m_nav = nullptr;
    VideoPlayerView* m_videoView = nullptr;
    bool m_painted = false;
};
