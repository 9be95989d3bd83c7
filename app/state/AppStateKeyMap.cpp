// AppState's key map: what each key does in each phase. Keys that do not apply are not consumed
// and reach the window unchanged.
#include "state/AppState.h"

namespace {

constexpr double panStep = 80;

using Key = KeyEvent::Key;

}

bool AppState::handleKeyDown(const KeyEvent& event)
{
    // Command shortcuts always reach the menus.
    if (event.command)
        return false;
    const QString& characters = event.characters;
    const Key key = event.key;

    if (key == Key::tab) {
        const bool cardPhase = m_phase.is(Phase::Case::cardReady) || m_phase.is(Phase::Case::waitingForCard)
            || m_phase.is(Phase::Case::needsAccess) || m_phase.is(Phase::Case::noMedia);
        if (cardPhase && m_availableCards.size() > 1) {
            cycleCard();
            return true;
        }
    }

    switch (m_phase.kind()) {
    case Phase::Case::cardReady:
        if (key != Key::returnKey)
            return false;
        startCulling();
        return true;
    case Phase::Case::needsAccess:
        if (key != Key::returnKey)
            return false;
        grantAccess();
        return true;
    case Phase::Case::culling:
        return handleCullKey(characters, key);
    case Phase::Case::review: {
        // Every Return press closes the gate, whether it acts or not: the key is down again.
        const bool freshReturn = key == Key::returnKey && m_reviewReturn.pressed(event.time, event.autoRepeat);
        return handleReviewKey(characters, key, freshReturn);
    }
    case Phase::Case::waitingForCard:
    case Phase::Case::scanning:
    case Phase::Case::noMedia:
    case Phase::Case::deleting:
    case Phase::Case::summary:
        return false;
    }
    return false;
}

void AppState::handleKeyUp(const KeyEvent& event)
{
    // Also while the confirmation is up: after a Cancel the next Return opens it again.
    if (event.key == Key::returnKey && m_phase.is(Phase::Case::review))
        m_reviewReturn.released(event.time, event.autoRepeat);
}

bool AppState::handleCullKey(const QString& characters, Key key)
{
    if (!m_session)
        return false;
    const std::optional<MediaItem> current = m_session->currentItem();
    if (current && current->kind() == MediaKind::video && handleVideoKey(characters, key))
        return true;

    if (characters == QLatin1String("x")) {
        const bool rejected = m_session->toggleRejectCurrent();
        sessionChanged();
        if (!rejected)
            return true;
        if (m_preferences->boolValue(autoAdvanceOnRejectKey)) {
            if (m_session->advance())
                cursorMoved();
            else
                finishCulling();
        }
        return true;
    }
    switch (key) {
    case Key::left:
        if (m_zoomed) {
            setZoomPan(m_zoomPan + QSizeF(panStep, 0));
        } else {
            if (m_session->currentIndex() > 0)
                m_session->jump(m_session->currentIndex() - 1);
            cursorMoved();
        }
        return true;
    case Key::right:
        if (m_zoomed)
            setZoomPan(m_zoomPan - QSizeF(panStep, 0));
        else if (m_session->advance())
            cursorMoved();
        else
            finishCulling();
        return true;
    case Key::down:
        if (!m_zoomed)
            return false;
        setZoomPan(m_zoomPan - QSizeF(0, panStep));
        return true;
    case Key::up:
        if (!m_zoomed)
            return false;
        setZoomPan(m_zoomPan + QSizeF(0, panStep));
        return true;
    default:
        break;
    }
    if (characters == QLatin1String("z")) {
        if (!current || current->kind() != MediaKind::photo)
            return false;
        setZoomed(!m_zoomed);
        return true;
    }
    if (characters == QLatin1String("i")) {
        setShowExifBar(!m_showExifBar);
        return true;
    }
    if (key == Key::escape) {
        returnToCardScreen();
        return true;
    }
    if (key == Key::returnKey) {
        finishCulling();
        return true;
    }
    return false;
}

bool AppState::handleVideoKey(const QString& characters, Key key)
{
    if (!m_videoPlayer)
        return false;
    if (key == Key::space || characters == QLatin1String("k")) {
        if (m_videoPlayer->rate() == 0)
            m_videoPlayer->play();
        else
            m_videoPlayer->pause();
        return true;
    }
    if (characters == QLatin1String("j")) {
        m_videoPlayer->seek(m_videoPlayer->currentTime() - 2.0);
        return true;
    }
    if (characters == QLatin1String("l")) {
        m_videoPlayer->seek(m_videoPlayer->currentTime() + 2.0);
        return true;
    }
    return false;
}

bool AppState::handleReviewKey(const QString& characters, Key key, bool freshReturn)
{
    // While the confirmation is up it handles its own keys.
    if (!m_session || m_confirmingDelete)
        return false;
    const qint64 rejects = m_session->rejectedCount();
    const bool rescue = characters == QLatin1String("x") || characters == QLatin1String("u");

    if (m_reviewEnlarged) {
        if (m_videoPlayer
            && (characters == QLatin1String("j") || characters == QLatin1String("k") || characters == QLatin1String("l"))
            && handleVideoKey(characters, key))
            return true;
        if (key == Key::space || key == Key::escape) {
            setReviewEnlarged(false);
            dropVideoPlayer();
            return true;
        }
        if (characters == QLatin1String("z")) {
            setZoomed(!m_zoomed);
            return true;
        }
        if (rescue) {
            rescueSelectedReject();
            setReviewEnlarged(false);
            dropVideoPlayer();
            return true;
        }
        return false;
    }

    const qint64 last = std::max<qint64>(0, rejects - 1);
    switch (key) {
    case Key::space:
        if (rejects == 0)
            return false;
        setZoomed(false);
        setReviewEnlarged(true);
        return true;
    case Key::left:
        setReviewSelection(std::max<qint64>(m_reviewSelection - 1, 0));
        return true;
    case Key::up:
        setReviewSelection(std::max<qint64>(m_reviewSelection - reviewColumns, 0));
        return true;
    case Key::right:
        setReviewSelection(std::min<qint64>(m_reviewSelection + 1, last));
        return true;
    case Key::down:
        setReviewSelection(std::min<qint64>(m_reviewSelection + reviewColumns, last));
        return true;
    case Key::escape:
        setPhase(Phase::culling());
        return true;
    case Key::returnKey:
        if (rejects == 0)
            return false;
        // A Return still held from before is taken and does nothing; so is any Return while the
        // card is locked, which nothing can be deleted from.
        if (freshReturn && !(m_card && m_card->locked))
            setConfirmingDelete(true);
        return true;
    default:
        break;
    }
    if (rescue) {
        rescueSelectedReject();
        return true;
    }
    return false;
}
