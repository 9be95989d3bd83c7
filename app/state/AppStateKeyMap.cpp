// AppState's key map: what each key does in each phase. The keys of each command are in the table
// of KeyBinding; here is what the command does. Keys that do not apply are not consumed and reach
// the window unchanged.
#include "state/AppState.h"

namespace {

// How far one arrow press moves the zoomed picture, in the units of m_zoomPan. Left and up add it,
// right and down subtract it: from (0, 0) left gives (80, 0) and right gives (-80, 0).
constexpr double panStep = 80;

using Key = KeyEvent::Key;
using Screen = KeyBinding::Screen;
using Command = KeyBinding::Command;

}

// The phase picks the table to look the key up in, and the handler of that phase carries out the
// command found. True means the key is consumed; a key without a binding gives no command, and the
// && then yields false.
bool AppState::handleKeyDown(const KeyEvent& event)
{
    // Command shortcuts always reach the menus.
    if (event.command)
        return false;

    switch (m_phase.kind()) {
    case Phase::Case::waitingForCard:
    case Phase::Case::needsAccess:
    case Phase::Case::scanning:
    case Phase::Case::noMedia:
    case Phase::Case::cardReady: {
        const std::optional<Command> command = commandFor(Screen::card, event);
        return command && handleCardKey(*command);
    }
    case Phase::Case::culling: {
        // The compare view is a mode within the culling phase, not a phase, so it has to be asked
        // about before the cull's own keys are looked up.
        if (m_compared) {
            const std::optional<Command> command = commandFor(Screen::compare, event);
            return command && handleCompareKey(*command);
        }
        const std::optional<Command> command = commandFor(Screen::cull, event);
        // Noted before the step is taken: the screen and the prefetch read the pace as the cursor moves.
        if (command && m_session && !m_zoomed
            && ((*command == Command::previous && m_session->currentIndex() > 0)
                || (*command == Command::next && m_session->currentIndex() + 1 < qint64(m_session->items().size())))) {
            // The follow time goes in first, since stepped() measures the gap against it: at 120
            // ms a step 100 ms after the last one is quick, at 0 it is not. Left on the first shot
            // and right on the last are not counted as steps.
            m_cursorPace.setFollowTime(m_pipeline->screenDecodeMilliseconds());
            m_cursorPace.stepped(event.time, event.autoRepeat);
        }
        return command && handleCullKey(*command);
    }
    case Phase::Case::review: {
        // Every Return press closes the gate, whether it acts or not: the key is down again.
        const bool freshReturn
            = event.key == Key::returnKey && m_reviewReturn.pressed(event.time, event.autoRepeat);
        // The gate was asked before this call, so a Return that the handler turns away while the
        // confirmation is up has been counted too.
        return handleReviewKey(event, freshReturn);
    }
    case Phase::Case::deleting:
    case Phase::Case::summary:
        return false;
    }
    return false;
}

void AppState::handleKeyUp(const KeyEvent& event)
{
    // Looked up in the cull's table whatever the phase is, so that a held arrow let go after the
    // cull was left still ends its riffle.
    const std::optional<Command> step = commandFor(Screen::cull, event);
    if (step == Command::previous || step == Command::next)
        m_cursorPace.released(event.autoRepeat);
    // Also while the confirmation is up: after a Cancel the next Return opens it again.
    if (event.key == Key::returnKey && m_phase.is(Phase::Case::review))
        m_reviewReturn.released(event.time, event.autoRepeat);
}

bool AppState::handleCardKey(Command command)
{
    switch (command) {
    case Command::switchCard:
        // A scan in progress is not switched away from, and with one card or none there is nothing
        // to switch to.
        if (m_phase.is(Phase::Case::scanning) || m_availableCards.size() <= 1)
            return false;
        cycleCard();
        return true;
    case Command::proceed:
        // Return means a different step in each of these two phases. In the other phases of the
        // card screen it is not consumed.
        if (m_phase.is(Phase::Case::cardReady))
            startCulling();
        else if (m_phase.is(Phase::Case::needsAccess))
            grantAccess();
        else
            return false;
        return true;
    default:
        return false;
    }
}

// Carries out one command on the current shot or on the view. False is returned where the command
// does not apply, and the key then passes on.
bool AppState::handleCullKey(Command command)
{
    if (!m_session)
        return false;
    const std::optional<MediaItem> current = m_session->currentItem();
    // The optional is tested, not the number: clearing the rating comes as 0 stars and has to be
    // set like the others.
    if (const std::optional<int> stars = starsOf(command)) {
        if (!current)
            return false;
        setRating(current->id(), *stars);
        return true;
    }

    switch (command) {
    case Command::playPause:
    case Command::back:
    case Command::forward:
        // On a photo this stops before handleVideoKey, and the key is not consumed.
        return current && current->kind() == MediaKind::video && handleVideoKey(command);
    case Command::reject: {
        const bool rejected = m_session->toggleRejectCurrent();
        sessionChanged();
        // A press that took a reject back leaves the cursor where it is; only a new reject may
        // move it on.
        if (!rejected)
            return true;
        if (m_preferences->boolValue(autoAdvanceOnRejectKey)) {
            // With auto-advance on, rejecting the last shot opens the review, just as stepping
            // past it does.
            if (m_session->advance())
                cursorMoved();
            else
                finishCulling();
        }
        return true;
    }
    case Command::previous:
        if (m_zoomed) {
            setZoomPan(m_zoomPan + QSizeF(panStep, 0));
        } else {
            // Guards the jump from going to -1: on the first shot the key is consumed without one.
            if (m_session->currentIndex() > 0)
                m_session->jump(m_session->currentIndex() - 1);
            cursorMoved();
        }
        return true;
    // Zoomed, the key only pans, so it cannot run past the last shot into the review.
    case Command::next:
        if (m_zoomed)
            setZoomPan(m_zoomPan - QSizeF(panStep, 0));
        else if (m_session->advance())
            cursorMoved();
        else
            finishCulling();
        return true;
    case Command::panDown:
        if (!m_zoomed)
            return false;
        setZoomPan(m_zoomPan - QSizeF(0, panStep));
        return true;
    case Command::panUp:
        if (!m_zoomed)
            return false;
        setZoomPan(m_zoomPan + QSizeF(0, panStep));
        return true;
    case Command::zoom:
        if (!current || current->kind() != MediaKind::photo)
            return false;
        setZoomed(!m_zoomed);
        return true;
    case Command::info:
        setShowExifBar(!m_showExifBar);
        return true;
    case Command::compare:
        // With no group to compare, as on a clip, the key is not consumed.
        return startComparing();
    case Command::rejectOthers: {
        // Outside a burst there is nothing to keep the shot against.
        const std::optional<Burst> burst
            = BurstGrouping::burstAt(m_session->bursts(), size_t(m_session->currentIndex()));
        if (!burst)
            return false;
        // The result is not looked at: inside a burst the key is consumed whatever came of the
        // rejection.
        rejectOthers(*burst);
        return true;
    }
    case Command::focusAreas:
        setShowFocusAreas(!showFocusAreas());
        return true;
    case Command::toCardScreen:
        returnToCardScreen();
        return true;
    case Command::finish:
        finishCulling();
        return true;
    default:
        return false;
    }
}

// Shared by the cull and the enlarged reject, which both play through m_videoPlayer. Without a
// player the key is not consumed.
bool AppState::handleVideoKey(Command command)
{
    if (!m_videoPlayer)
        return false;
    switch (command) {
    case Command::playPause:
        // Whether to play or pause is read from the player itself, where a rate of 0 means it
        // stands still, so no flag of our own can go out of step.
        if (m_videoPlayer->rate() == 0)
            m_videoPlayer->play();
        else
            m_videoPlayer->pause();
        return true;
    // Both seeks count from the current time: at 10.0 s back goes to 8.0 s and forward to 12.0 s.
    case Command::back:
        m_videoPlayer->seek(m_videoPlayer->currentTime() - 2.0);
        return true;
    case Command::forward:
        m_videoPlayer->seek(m_videoPlayer->currentTime() + 2.0);
        return true;
    default:
        return false;
    }
}

// Serves two views with separate tables, the enlarged reject and the grid of rejects. freshReturn
// matters only to the delete command.
bool AppState::handleReviewKey(const KeyEvent& event, bool freshReturn)
{
    // While the confirmation is up it handles its own keys.
    if (!m_session || m_confirmingDelete)
        return false;
    const qint64 rejects = m_session->rejectedCount();

    // Each path in this block returns, so the grid's keys do nothing behind the enlarged picture:
    // Return and the arrows are not consumed here.
    if (m_reviewEnlarged) {
        const std::optional<Command> command = commandFor(Screen::enlarged, event);
        if (!command)
            return false;
        if (const std::optional<int> stars = starsOf(*command)) {
            // The selection is an index into this list and is checked against it before use: with
            // 3 rejects 0 to 2 are valid, and at 3 the key is not consumed.
            const std::vector<MediaItem> rejected = m_session->rejectedItems();
            if (m_reviewSelection < 0 || m_reviewSelection >= qint64(rejected.size()))
                return false;
            setRating(rejected[size_t(m_reviewSelection)].id(), *stars);
            return true;
        }
        switch (*command) {
        case Command::playPause:
        case Command::back:
        case Command::forward:
            return handleVideoKey(*command);
        case Command::closeEnlarged:
            setReviewEnlarged(false);
            dropVideoPlayer();
            return true;
        case Command::zoom:
            setZoomed(!m_zoomed);
            return true;
        case Command::focusAreas:
            setShowFocusAreas(!showFocusAreas());
            return true;
        case Command::rescue:
            // Once rescued the shot is no reject any more, so the enlarged view of it is closed as
            // well.
            rescueSelectedReject();
            setReviewEnlarged(false);
            dropVideoPlayer();
            return true;
        default:
            return false;
        }
    }

    const std::optional<Command> command = commandFor(Screen::review, event);
    if (!command)
        return false;
    // The last valid selection: 4 for 5 rejects. With none it is held at 0 instead of -1, so the
    // steps below stay at 0.
    const qint64 last = std::max<qint64>(0, rejects - 1);
    switch (*command) {
    case Command::enlarge:
        if (rejects == 0)
            return false;
        // An enlarged picture opens fitted, whatever zoom was left on before.
        setZoomed(false);
        setReviewEnlarged(true);
        return true;
    case Command::previous:
        setReviewSelection(std::max<qint64>(m_reviewSelection - 1, 0));
        return true;
    // A row is reviewColumns entries, and a move past the edge lands on the first reject, not in
    // the same column: with 4 columns, from 2 it goes to 0.
    case Command::rowUp:
        setReviewSelection(std::max<qint64>(m_reviewSelection - reviewColumns, 0));
        return true;
    case Command::next:
        setReviewSelection(std::min<qint64>(m_reviewSelection + 1, last));
        return true;
    // Held at the last reject: with 4 columns and 5 rejects, from 3 it goes to 4, not 7.
    case Command::rowDown:
        setReviewSelection(std::min<qint64>(m_reviewSelection + reviewColumns, last));
        return true;
    case Command::toCull:
        setPhase(Phase::culling());
        return true;
    case Command::confirmDelete:
        if (rejects == 0)
            return false;
        // A Return still held from before is taken and does nothing; so is any Return while the
        // card is locked, which nothing can be deleted from.
        if (freshReturn && !(m_card && m_card->locked))
            setConfirmingDelete(true);
        return true;
    case Command::rescue:
        rescueSelectedReject();
        return true;
    default:
        return false;
    }
}
