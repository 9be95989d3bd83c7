// AppState's card operations: following the mounted volumes, choosing a card, switching cards and
// granting access to a card that cannot be read.
#include "state/AppState.h"

#include "cards/CardFingerprint.h"
#include "cards/VolumeCandidates.h"
#include "cards/VolumeWatcher.h"
#include "media/CardScanner.h"
#include "state/FolderCard.h"
#include "state/InterfaceThread.h"

#include <QFileInfo>
#include <QPointer>

void AppState::createVolumeWatcher()
{
    // The watcher reports from inside its constructor and on every change; each list reaches
    // volumesChanged as a task of its own, and not at all once the state is gone.
    VolumeWatching::OnChange onChange = [state = QPointer<AppState>(this)](const QStringList& urls) {
        InterfaceThread::post([state, urls] {
            if (state)
                state->volumesChanged(urls);
        });
    };
    m_volumeWatcher.reset();
    if (m_environment.volumeWatcher)
        m_volumeWatcher = m_environment.volumeWatcher(std::move(onChange));
    else
        m_volumeWatcher = std::make_unique<VolumeWatcher>(std::move(onChange));
}

CardInfo AppState::cardInfoFor(const QString& volumeURL) const
{
    CardInfo card = m_volumeWatcher ? m_volumeWatcher->cardInfo(volumeURL)
                                    : VolumeCandidates::cardInfo(volumeURL, std::nullopt, CardFingerprint::read(volumeURL));
    withMountRead(card);
    return card;
}

void AppState::withMountRead(CardInfo& card) const
{
    card.volume = m_environment.fileManager->volumeIdentity(card.volumeURL).value_or(VolumeIdentity{});
}

bool AppState::isAvailable(const CardInfo& card) const
{
    return std::any_of(m_availableCards.begin(), m_availableCards.end(),
                       [&](const CardInfo& c) { return card.isSameMount(c); });
}

bool AppState::isCameraCard(const QString& volumeURL) const
{
    return CardScanner::isCameraCard(volumeURL, *m_environment.fileManager);
}

void AppState::volumesChanged(const QStringList& volumeURLs)
{
    m_volumeURLs = volumeURLs;
    QList<CardInfo> cards;
    for (const QString& url : volumeURLs)
        cards.append(cardInfoFor(url));
    for (CardInfo folder : m_folderCards)
        if (m_environment.fileManager->isDirectory(folder.volumeURL) && !std::any_of(cards.begin(), cards.end(), [&](const CardInfo& c) { return c.volumeURL == folder.volumeURL; })) {
            withMountRead(folder);
            folder.locked = FolderCard::isReadOnly(folder.volumeURL);
            cards.append(folder);
        }
    setAvailableCards(cards);

    // Another card at the selected card's mount point (mounted over it, or swapped while nothing
    // here ran) is a new card: the old one has left.
    if (m_card && !isAvailable(*m_card))
        selectedCardWentAway();
    else if (m_card)
        followCardLock();
    // A selected card is never replaced here, so a card coming back cannot cut into the work on
    // another; and a run whose card left ends first and shows what it did.
    if (!m_card && !m_deleteRun)
        pickCard();
}

void AppState::offerFolderCard(const CardInfo& card)
{
    if (!m_folderCards.contains(card)) {
        m_folderCards.append(card);
        // The parent's changes tell when the folder goes away or comes back (a card copy being
        // moved or deleted), without polling.
        const QString parent = QFileInfo(card.volumeURL).path();
        if (!m_folderCardParents.directories().contains(parent))
            m_folderCardParents.addPath(parent);
        if (m_folderCards.size() == 1)
            connect(&m_folderCardParents, &QFileSystemWatcher::directoryChanged, this,
                    [this] { volumesChanged(m_volumeURLs); });
    }
    volumesChanged(m_volumeURLs);
    if (m_card)
        return;
    // A folder without DCIM (or one that cannot be read) is still the card the user asked for.
    setCard(card);
    if (m_access->canListDirectory(card.volumeURL)) {
        setPhase(Phase::noMedia());
        return;
    }
    noteUnlistableRoot(card);
    setPhase(Phase::needsAccess());
}

void AppState::followCardLock()
{
    for (const CardInfo& listed : m_availableCards) {
        if (!m_card->isSameMount(listed))
            continue;
        // The same card, remounted read-only or read-write: its cull and phase go on as they are.
        CardInfo card = *m_card;
        card.locked = listed.locked;
        setCard(card);
        return;
    }
}

void AppState::noteUnlistableRoot(const CardInfo& card)
{
    // A mounted card asks for the grant in the platform's words; a folder the user named is told
    // what stands in the way.
    if (isFolderCard(card))
        setCardListingError(m_environment.fileManager->listingError(card.volumeURL));
}

void AppState::selectedCardWentAway()
{
    // The cull as it stands goes to the store first; the save holds its own snapshot and store,
    // so it completes without the card and the card is resumable when it comes back.
    if (m_session && (m_phase.is(Phase::Case::culling) || m_phase.is(Phase::Case::review)))
        sessionChanged();
    // Nothing more is removed at this mount point: another card could be mounted there next.
    const bool deleting = m_deleteRun && m_deleteRun->card.volumeURL == m_card->volumeURL;
    if (deleting) {
        m_deleteRun->files->stop();
        m_deleteRun->cardLeft = true;
    }
    setCard(std::nullopt);
    setSession(nullptr);
    if (m_scopedCardURL)
        m_access->stopAccess(*m_scopedCardURL);
    m_scopedCardURL.reset();
    // A delete run ends in its summary, which tells what was and was not deleted.
    if (!deleting)
        setPhase(Phase::waitingForCard());
}

void AppState::pickCard()
{
    std::optional<CardInfo> candidate;
    for (const CardInfo& card : m_availableCards) {
        if (m_access->canListDirectory(card.volumeURL)) {
            if (isCameraCard(card.volumeURL)) {
                selectCard(card);
                return;
            }
            continue;
        }
        if (const std::optional<QString> granted = m_access->resolveBookmark(card.volumeUUID)) {
            if (isCameraCard(card.volumeURL)) {
                m_scopedCardURL = granted;
                selectCard(card);
                return;
            }
            m_access->stopAccess(*granted);
            continue;
        }
        if (!candidate)
            candidate = card;
    }
    if (candidate) {
        setCard(candidate);
        noteUnlistableRoot(*candidate);
        setPhase(Phase::needsAccess());
    }
}

CardOpenResult AppState::openCard(const CardInfo& card)
{
    if (m_access->canListDirectory(card.volumeURL)) {
        if (!isCameraCard(card.volumeURL))
            return CardOpenResult::noMedia;
        selectCard(card);
        return CardOpenResult::opened;
    }
    const std::optional<QString> granted = m_access->resolveBookmark(card.volumeUUID);
    if (!granted)
        return CardOpenResult::needsAccess;
    if (!isCameraCard(card.volumeURL)) {
        m_access->stopAccess(*granted);
        return CardOpenResult::noMedia;
    }
    m_scopedCardURL = granted;
    selectCard(card);
    return CardOpenResult::opened;
}

void AppState::switchCard(const CardInfo& card)
{
    const Phase::Case phase = m_phase.kind();
    if (phase != Phase::Case::cardReady && phase != Phase::Case::waitingForCard &&
        phase != Phase::Case::needsAccess && phase != Phase::Case::noMedia)
        return;
    if (m_availableCards.size() < 2 || m_card == card)
        return;
    dropVideoPlayer();
    // Saves the outgoing card's cull while it is still the selected one.
    sessionChanged();
    if (m_scopedCardURL)
        m_access->stopAccess(*m_scopedCardURL);
    m_scopedCardURL.reset();
    setSession(nullptr);
    setCard(card);
    switch (openCard(card)) {
    case CardOpenResult::opened:
        break;
    case CardOpenResult::needsAccess:
        noteUnlistableRoot(card);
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
    qsizetype next = 0;
    if (m_card) {
        const qsizetype at = m_availableCards.indexOf(*m_card);
        if (at >= 0)
            next = (at + 1) % m_availableCards.size();
    }
    switchCard(m_availableCards[next]);
}

void AppState::grantAccess()
{
    if (!m_card || !m_phase.is(Phase::Case::needsAccess))
        return;
    const CardInfo card = *m_card;
    const std::optional<QString> chosen = m_access->promptForAccess(card.volumeURL, card.name);
    if (!chosen)
        return;
    // The card is judged at its mount point; the grant remembered is the folder the user chose.
    if (isCameraCard(card.volumeURL)) {
        m_access->saveBookmark(*chosen, card.volumeUUID);
        m_scopedCardURL = chosen;
        selectCard(card);
        return;
    }
    m_access->stopAccess(*chosen);
    setPhase(Phase::noMedia());
}
