// AppState's card operations: opening a card, switching between the available ones, granting
// access to one that cannot be read, and the folder offered on the command line.
#include "state/AppState.h"

#include "media/CardScanner.h"

#include <QFile>

#include <dirent.h>

namespace {

// True when the folder's entries can be read (an empty folder counts).
bool canListDirectory(const QString& path)
{
    DIR* dir = opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    closedir(dir);
    return true;
}

bool isCardPhase(const AppPhase& phase)
{
    return phase.is(AppPhase::Case::cardReady) || phase.is(AppPhase::Case::waitingForCard)
        || phase.is(AppPhase::Case::needsAccess) || phase.is(AppPhase::Case::noMedia);
}

}

AppState::CardOpenResult AppState::openCard(const CardInfo& card)
{
    if (!canListDirectory(card.volumeURL))
        return CardOpenResult::needsAccess;
    if (!CardScanner::isCameraCard(card.volumeURL, *m_environment.fileManager))
        return CardOpenResult::noMedia;
    selectCard(card);
    return CardOpenResult::opened;
}

void AppState::switchCard(const CardInfo& card)
{
    if (!isCardPhase(m_phase) || m_availableCards.size() < 2 || m_card == card)
        return;
    dropVideoPlayer();
    // Saves the outgoing card's cull while its card and session are still set.
    sessionChanged();
    setSession(nullptr);
    setCard(card);
    switch (openCard(card)) {
    case CardOpenResult::opened:
        break;
    case CardOpenResult::needsAccess:
        setPhase(Phase::needsAccess());
        break;
    case CardOpenResult::noMedia:
        setPhase(Phase::noMedia());
        break;
    }
}

void AppState::cycleCard()
{
    if (m_availableCards.isEmpty())
        return;
    const qsizetype position = m_card ? m_availableCards.indexOf(*m_card) : -1;
    const qsizetype next = position < 0 ? 0 : (position + 1) % m_availableCards.size();
    switchCard(m_availableCards[next]);
}

void AppState::grantAccess()
{
    if (!m_card || !m_phase.is(Phase::Case::needsAccess) || !m_environment.promptForAccess)
        return;
    const CardInfo card = *m_card;
    if (!m_environment.promptForAccess(card.volumeURL, card.name))
        return;
    if (CardScanner::isCameraCard(card.volumeURL, *m_environment.fileManager))
        selectCard(card);
    else
        setPhase(Phase::noMedia());
}

void AppState::offerFolderCard(const CardInfo& card)
{
    if (!m_folderCards.contains(card)) {
        m_folderCards.append(card);
        QList<CardInfo> cards = m_availableCards;
        cards.append(card);
        setAvailableCards(cards);
    }
    if (m_card)
        return;
    if (openCard(card) == CardOpenResult::opened)
        return;
    // A folder without DCIM (or one that cannot be read) is still the card the user asked for.
    setCard(card);
    setPhase(canListDirectory(card.volumeURL) ? Phase::noMedia() : Phase::needsAccess());
}
