#include "state/AppState.h"

#include "media/CardScanner.h"
#include "delete/DeleteEngine.h"
#include "delete/DeletionLog.h"
#include "log/AppLog.h"
#include "log/CoreLog.h"
#include "metadata/ExifReader.h"
#include "state/StateTasks.h"
#include "sidecar/SidecarWriter.h"
#include "state/InterfaceThread.h"
#include "threading/ThreadHandoff.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThreadPool>

namespace {

using StateTasks::inBackground;
using StateTasks::onInterfaceThread;

// Writes the ratings unless refused, and logs what could not be written.
SidecarResult writeSidecars(const std::vector<MediaItem>& rated, const QHash<QString, int>& ratings,
                            const CardInfo& card, const CardRecord& record, const FileManager& files,
                            const std::optional<QString>& refusal)
{
    SidecarResult result;
    if (refusal)
        result.refusal = refusal;
    else
        result = SidecarWriter::write(rated, ratings, card.volumeURL, record, files);
    if (result.refusal)
        qCWarning(deleteLog, "no ratings were written to %s: %s", qUtf8Printable(card.volumeURL),
                  qUtf8Printable(*result.refusal));
    for (const SidecarResult::Sidecar& sidecar : result.sidecars)
        if (sidecar.failure)
            qCWarning(deleteLog, "the rating was not written to %s: %s", qUtf8Printable(sidecar.url),
                      qUtf8Printable(*sidecar.failure));
    return result;
}

// The ratings of the shots whose ids are given.
QHash<QString, int> ratingsAmong(const QHash<QString, int>& all, const QSet<QString>& ids)
{
    QHash<QString, int> ratings;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (ids.contains(it.key()))
            ratings.insert(it.key(), it.value());
    return ratings;
}

template <typename T, typename Signal>
void assign(AppState* self, T& field, const T& value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    (self->*signal)();
}

// The chooser of a state given none (the probe, tests): the user is never asked, so no folder is chosen.
class NoFolderChooser : public FolderChooser {
public:
    std::optional<QString> chooseFolder(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

std::shared_ptr<FileManager> sharedDefaultFileManager()
{
    return std::shared_ptr<FileManager>(&FileManager::defaultManager(), [](FileManager*) {});
}

}

AppState::AppState()
    : AppState(Environment{})
{
}

AppState::AppState(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    if (!m_environment.fileManager)
        m_environment.fileManager = sharedDefaultFileManager();
    if (!m_environment.scanner)
        m_environment.scanner = &CardScanner::scanBlocking;
    m_preferences = m_environment.preferences ? m_environment.preferences : std::make_shared<Preferences>();
    m_pipeline = std::make_unique<DecodePipeline>(m_environment.codecs);
    m_sharpness = std::make_unique<SharpnessScorer>(m_environment.sharpness);
    // The scores follow the cursor from burst to burst, and start again with each session.
    connect(this, &AppState::sessionReplaced, m_sharpness.get(), [this] { m_sharpness->reset(); });
    const auto followCursor = [this] {
        if (m_session)
            m_sharpness->follow(*m_session);
    };
    connect(this, &AppState::sessionReplaced, m_sharpness.get(), followCursor);
    connect(this, &AppState::changeCountChanged, m_sharpness.get(), followCursor);
    QString storeError;
    m_sessionStore =
        SessionStore::create(m_environment.sessionDirectory.value_or(SessionStore::defaultDirectory()), &storeError);
    if (!m_sessionStore) {
        m_saveError = storeError;
        qCWarning(sessionLog, "culls cannot be saved: %s", qUtf8Printable(storeError));
    }
    connect(&m_saver, &SessionSaver::saved, this, [this] { setSaveError({}); });
    connect(&m_saver, &SessionSaver::saveFailed, this, [this](const QString& volumeUUID, const QString& reason) {
        qCWarning(sessionLog, "the cull of card %s was not saved: %s", qUtf8Printable(volumeUUID),
                  qUtf8Printable(reason));
        setSaveError(reason);
        emit saveFailed(reason);
    });
    if (!m_environment.folderChooser)
        m_environment.folderChooser = std::make_shared<NoFolderChooser>();
    m_access = std::make_unique<CardAccess>(m_preferences, m_environment.fileManager, m_environment.folderChooser);
    connect(&m_cursorPace, &CursorPace::riffleChanged, this, [this] {
        emit riffleChanged();
        // Come to rest: the resting run fills in the shots behind and those a moving run skipped.
        if (!m_cursorPace.isRiffling() && m_phase.is(Phase::Case::culling))
            prefetchAroundCurrent();
    });
    m_pictureAreaSettle.setSingleShot(true);
    m_pictureAreaSettle.setInterval(pictureAreaSettleMs);
    connect(&m_pictureAreaSettle, &QTimer::timeout, this, [this] {
        // The shots around the cursor are asked for again: a screen image decoded for a smaller area
        // no longer answers, one decoded for a larger area still does.
        if (m_phase.is(Phase::Case::culling) && !m_cursorPace.isRiffling())
            prefetchAroundCurrent();
        emit pictureAreaSettled();
    });
}

CardEjector& AppState::cardEjector()
{
    if (!m_environment.cardEjector)
        m_environment.cardEjector = CardEjector::onSystemBus();
    return *m_environment.cardEjector;
}

AppState::~AppState()
{
    // A scan of a card still being read stops at the next file and is waited for.
    cancelPreScan();
    m_preScansRunning->waitUntilNoneRuns();
    dropVideoPlayer();
    // m_saver writes a save still waiting before it goes.
}

QSize AppState::screenPixelSize()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const qreal ratio = screen->devicePixelRatio();
            return QSize(int(screen->geometry().width() * ratio), int(screen->geometry().height() * ratio));
        }
    }
    return QSize(3840, 2160);
}

// Field writes: compare first, announce only a real change.

void AppState::setPhase(const Phase& phase)
{
    if (phase.is(Phase::Case::needsAccess) && m_card)
        qCWarning(cardsLog, "the card %s at %s cannot be read: it needs access", qUtf8Printable(m_card->name),
                  qUtf8Printable(m_card->volumeURL));
    assign(this, m_phase, phase, &AppState::phaseChanged);
    followCompare();
    if (m_phase.is(Phase::Case::cardReady))
        preScanCard();
}

void AppState::setCard(const std::optional<CardInfo>& card)
{
    if (m_card == card) {
        // The same card, locked or unlocked since: what it offers changes, nothing else.
        if (m_card && m_card->locked != card->locked) {
            m_card->locked = card->locked;
            if (m_card->locked)
                setConfirmingDelete(false);
            emit cardChanged();
        }
        return;
    }
    if (m_preScan && (!card || !m_preScan->card.isSameMount(*card)))
        cancelPreScan();
    // What could not be read on one card says nothing of the next.
    setCardListingError(std::nullopt);
    m_card = card;
    emit cardChanged();
}
void AppState::setAvailableCards(const QList<CardInfo>& cards)
{
    // The same cards as the user knows them are no change to announce, but what was read of them
    // now (which mount, whether locked) replaces what was read before.
    if (m_availableCards == cards) {
        m_availableCards = cards;
        return;
    }
    m_availableCards = cards;
    emit availableCardsChanged();
}
void AppState::setCardListingError(const std::optional<ListingError>& error)
{
    assign(this, m_cardListingError, error, &AppState::cardListingErrorChanged);
}
void AppState::setZoomed(bool zoomed) { assign(this, m_zoomed, zoomed, &AppState::zoomedChanged); }
void AppState::setZoomPan(QSizeF pan) { assign(this, m_zoomPan, pan, &AppState::zoomPanChanged); }
void AppState::setShowExifBar(bool show) { assign(this, m_showExifBar, show, &AppState::showExifBarChanged); }
bool AppState::showFocusAreas() const { return m_preferences->boolValue(showFocusAreasKey); }
void AppState::setShowFocusAreas(bool show)
{
    if (show == showFocusAreas())
        return;
    m_preferences->setValue(showFocusAreasKey, show);
    emit showFocusAreasChanged();
}
void AppState::setReviewSelection(qint64 index)
{
    assign(this, m_reviewSelection, index, &AppState::reviewSelectionChanged);
}
void AppState::setReviewEnlarged(bool enlarged)
{
    assign(this, m_reviewEnlarged, enlarged, &AppState::reviewEnlargedChanged);
}
void AppState::setConfirmingDelete(bool confirming)
{
    assign(this, m_confirmingDelete, confirming, &AppState::confirmingDeleteChanged);
}

void AppState::setFilmstripReach(int cells) { m_filmstripReach = std::max(0, cells); }

void AppState::setPictureAreaPixelSize(QSize size)
{
    size = size.expandedTo(QSize(1, 1));
    if (size == m_pictureAreaPixelSize)
        return;
    m_pictureAreaPixelSize = size;
    m_pictureAreaSettle.start();
}

void AppState::setSession(std::unique_ptr<CullSession> session)
{
    if (session == m_session)
        return;
    m_session = std::move(session);
    m_sessionInventoryHash = m_session ? SessionStore::inventoryHash(m_session->items()) : QString();
    m_sessionRecord = {};
    // The compared shots were the old session's.
    stopComparing();
    emit sessionReplaced();
}

void AppState::setSaveError(const QString& error)
{
    assign(this, m_saveError, error, &AppState::saveErrorChanged);
}

void AppState::setSavedCullProblem(const QString& problem)
{
    assign(this, m_savedCullProblem, problem, &AppState::savedCullProblemChanged);
}

// Operations.

void AppState::start()
{
    if (m_sessionStore) {
        // Small files are judged here; the rest, which take long to read, on the pool, beside any
        // save (pruning leaves a file alone that a save replaced meanwhile).
        m_sessionStore->pruneStale(pruneAfterDays, QDateTime::currentDateTimeUtc(), quickLoadBytes);
        inBackground([store = *m_sessionStore] { store.pruneStale(pruneAfterDays); });
    }
    Preferences::registerDefaults({{autoAdvanceOnRejectKey, true}, {writeRatingSidecarsKey, true}});
    createVolumeWatcher();
}

void AppState::selectCard(const CardInfo& card)
{
    setCard(card);
    setCardListingError(std::nullopt);
    const quint64 selection = ++m_cardSelections;
    if (!m_sessionStore) {
        setSavedCullProblem({});
        setPhase(Phase::cardReady(false));
        return;
    }
    // The file may be older than a save still waiting or being written (leaving the cull and
    // resuming at once): it lands first, so the newest cull is the one judged.
    m_saver.flush();
    const std::optional<qint64> bytes = m_sessionStore->fileBytes(card.volumeUUID);
    // A small file, and one refused unread for its size, are judged at once.
    if (!bytes || *bytes <= quickLoadBytes || *bytes > SessionStore::maxFileBytes) {
        QString problem;
        const bool resumable = m_sessionStore->load(card.volumeUUID, &problem).has_value();
        setSavedCullProblem(problem);
        setPhase(Phase::cardReady(resumable));
        return;
    }
    setSavedCullProblem({});
    setPhase(Phase::cardReady(false));
    m_saver.load(*m_sessionStore, card.volumeUUID, [this, selection](std::optional<SessionSnapshot> snapshot, QString problem) {
        // Another card selected, or the card left or started, since: the answer is of no use.
        if (selection != m_cardSelections || m_phase != Phase::cardReady(false))
            return;
        setSavedCullProblem(problem);
        setPhase(Phase::cardReady(snapshot.has_value()));
    });
}

void AppState::startCulling()
{
    if (!m_card || !m_phase.is(Phase::Case::cardReady))
        return;
    setCardListingError(std::nullopt);
    setPhase(Phase::scanning());
    usePreScan();
}

void AppState::scanCard(const CardInfo& card)
{
    inBackground([state = QPointer<AppState>(this), fileManager = m_environment.fileManager,
                  scanner = m_environment.scanner, card] {
        const ExifReader reader;
        CardInventory inventory = scanner(card.volumeURL, reader, *fileManager);
        // Nothing on screen stands for these entries, so the log is the only place they appear.
        if (inventory.skippedNames > 0)
            qCWarning(scanLog, "%lld files and folders on %s skipped: their names are not valid UTF-8",
                     static_cast<long long>(inventory.skippedNames), qUtf8Printable(card.volumeURL));
        onInterfaceThread(state, [card, inventory = std::move(inventory)](AppState& self) mutable {
            self.scanFinished(card, std::move(inventory));
        });
    });
}

void AppState::scanFinished(const CardInfo& card, CardInventory inventory)
{
    // Applied whatever the phase is by now, as long as the same card is still selected.
    if (!m_card || m_card->volumeURL != card.volumeURL)
        return;
    // The walk found another mount at the card's place than the one selected: that card has left
    // and whatever is there now is offered as a card of its own.
    if (m_card->volume.isKnown() && inventory.record.volume.isKnown() && inventory.record.volume != m_card->volume) {
        selectedCardWentAway();
        volumesChanged(m_volumeURLs);
        return;
    }
    if (inventory.items.empty()) {
        setSession(nullptr);
        // Nothing found because nothing could be read: the card screen says why, and offers the
        // grant again where permissions stood in the way.
        setCardListingError(inventory.listingError);
        const bool grantMayHelp = inventory.listingError && inventory.listingError->isPermission();
        setPhase(grantMayHelp ? Phase::needsAccess() : Phase::noMedia());
        return;
    }
    if (!m_sessionStore) {
        startSession(std::move(inventory), std::nullopt);
        return;
    }
    // Read on the writer thread, behind any save still on its way (leaving the cull and resuming at
    // once), so the newest cull is the one read; and the same card must still be selected then.
    m_saver.load(*m_sessionStore, card.volumeUUID,
                 [this, card, inventory = std::move(inventory)](std::optional<SessionSnapshot> snapshot,
                                                                QString problem) mutable {
                     if (!m_card || !m_card->isSameMount(card))
                         return;
                     setSavedCullProblem(problem);
                     startSession(std::move(inventory), snapshot);
                 });
}

void AppState::startSession(CardInventory inventory, const std::optional<SessionSnapshot>& snapshot)
{
    setSession(std::make_unique<CullSession>(std::move(inventory.items),
                                             snapshot ? snapshot->rejectedIDs : QSet<QString>(),
                                             snapshot ? snapshot->currentIndex : 0,
                                             snapshot ? snapshot->ratings : QHash<QString, int>()));
    m_sessionRecord = std::move(inventory.record);
    setPhase(Phase::culling());
    prefetchAroundCurrent();
}

SessionSnapshot AppState::snapshotNow(QSet<QString> rejectedIDs, qint64 currentIndex,
                                      QHash<QString, int> ratings) const
{
    return SessionSnapshot(m_card->volumeUUID, m_sessionInventoryHash, std::move(rejectedIDs), currentIndex,
                           QDateTime::currentDateTimeUtc(), std::move(ratings));
}

void AppState::sessionChanged()
{
    followCompare();
    ++m_changeCount;
    emit changeCountChanged();
    // Without card, session or store only the counter moves; a save already waiting still happens.
    if (!m_card || !m_session || !m_sessionStore)
        return;
    m_saver.schedule(*m_sessionStore,
                     snapshotNow(m_session->rejectedIDs(), m_session->currentIndex(), m_session->ratings()));
}

void AppState::prefetchAroundCurrent()
{
    if (!m_session)
        return;
    // The pipeline copies the few items of the window and works on its own strand. While the cursor
    // moves fast the run reaches further, on more of the workers, and only ahead.
    m_pipeline->prefetch(m_session->items(), int(m_session->currentIndex()), m_pictureAreaPixelSize,
                         m_cursorPace.isRiffling(), m_filmstripReach);
}

void AppState::dropVideoPlayer()
{
    if (!m_videoShown)
        return;
    m_videoPlayer->pause();
    m_videoPlayer->stop();
    m_videoShown = false;
    emit videoPlayerChanged();
}

void AppState::cursorMoved()
{
    dropVideoPlayer();
    setZoomed(false);
    sessionChanged();
    prefetchAroundCurrent();
}

void AppState::finishCulling()
{
    dropVideoPlayer();
    setZoomed(false);
    setReviewSelection(0);
    setReviewEnlarged(false);
    sessionChanged();
    m_reviewReturn.close();
    setPhase(Phase::review());
}

void AppState::returnToCardScreen()
{
    // Leaving the progress while files are being removed would hide a destructive run.
    if (m_phase.is(Phase::Case::deleting))
        return;
    dropVideoPlayer();
    sessionChanged();
    setPhase(Phase::cardReady(true));
}

void AppState::navigateToCard()
{
    if (m_phase.is(Phase::Case::deleting))
        return;
    dropVideoPlayer();
    setConfirmingDelete(false);
    sessionChanged();
    setPhase(m_card ? Phase::cardReady(m_session != nullptr) : Phase::waitingForCard());
}

void AppState::navigateToCull()
{
    if (m_phase.is(Phase::Case::deleting) || !m_session)
        return;
    dropVideoPlayer();
    setConfirmingDelete(false);
    setReviewEnlarged(false);
    setPhase(Phase::culling());
    prefetchAroundCurrent();
}

void AppState::navigateToReview()
{
    if (m_phase.is(Phase::Case::deleting) || !m_session)
        return;
    setConfirmingDelete(false);
    finishCulling();
}

void AppState::undoDecision()
{
    if (m_session && m_session->undo()) {
        sessionChanged();
        prefetchAroundCurrent();
    }
}

void AppState::playVideo(const MediaItem& item)
{
    if (!item.videoURL())
        return;
    dropVideoPlayer();
    if (!m_videoPlayer)
        m_videoPlayer = std::make_unique<VideoPlayer>(m_environment.videoOutput);
    m_videoPlayer->open(*item.videoURL());
    m_videoPlayer->play();
    m_videoShown = true;
    emit videoPlayerChanged();
}

void AppState::setRating(const QString& id, int stars)
{
    if (m_session && m_session->setRating(id, stars))
        sessionChanged();
}

void AppState::rescueSelectedReject()
{
    if (!m_session)
        return;
    const std::vector<MediaItem> rejects = m_session->rejectedItems();
    if (m_reviewSelection < 0 || m_reviewSelection >= qint64(rejects.size()))
        return;
    m_session->toggleReject(rejects[size_t(m_reviewSelection)].id());
    sessionChanged();
    setReviewSelection(std::max<qint64>(0, std::min<qint64>(m_reviewSelection, m_session->rejectedCount() - 1)));
}

// The delete run.

void AppState::deleteRejects()
{
    if (!m_session || !m_card)
        return;
    const std::vector<MediaItem> rejects = m_session->rejectedItems();
    const QStringList killList = DeleteEngine::killList(rejects);
    const qint64 kept = qint64(m_session->items().size()) - qint64(rejects.size());
    setPhase(Phase::deleting(0, killList.size()));

    auto files = std::make_shared<StoppableFileManager>(m_environment.fileManager);
    const quint64 run = ++m_deleteRuns;
    // The cull ends here, so the keepers' ratings go to the card after the delete, unless turned off.
    const bool writeRatings = m_preferences->boolValue(writeRatingSidecarsKey);
    std::vector<MediaItem> rated = writeRatings ? ratedKeepers() : std::vector<MediaItem>();
    const std::optional<QString> refusal = sidecarRefusal();
    m_sidecarResult.reset();
    m_deleteRun = DeleteRun{run, *m_card, rejects, m_session->ratings(), m_sessionInventoryHash, files, false};

    // Every run is recorded beside the saved culls, whatever becomes of the state meanwhile.
    const QString sessions = m_environment.sessionDirectory.value_or(SessionStore::defaultDirectory());
    const QString logPath = sessions.isEmpty() ? QString() : DeletionLog::besideSessions(sessions);

    // The run is held to the card and the files the scan read, not to whatever is at the mount
    // point by the time it starts.
    inBackground([state = QPointer<AppState>(this), files, killList, card = *m_card, record = m_sessionRecord, kept,
                  run, logPath, started = QDateTime::currentDateTime(), rated = std::move(rated),
                  ratings = m_session->ratings(), refusal] {
        const DeleteResult result = files->explained(DeleteEngine::execute(
            killList, card.volumeURL, record, *files, [state, run](qsizetype done, qsizetype total) {
                onInterfaceThread(state, [run, done, total](AppState& self) { self.runProgressed(run, done, total); });
            }));
        for (const DeleteResult::Failure& failure : result.failures)
            qCWarning(deleteLog, "%s was not deleted: %s", qUtf8Printable(failure.url),
                      qUtf8Printable(failure.reason));
        std::optional<SidecarResult> sidecars;
        if (!rated.empty())
            sidecars = writeSidecars(rated, ratings, card, record, *files, refusal);
        DeletionRecord logged =
            DeletionRecord::of(card.name, card.volumeUUID, card.volumeURL, started, killList, result, record);
        if (sidecars)
            logged.ratings = SidecarWriter::forLog(*sidecars, card.volumeURL);
        const std::optional<QString> logError = logPath.isEmpty() ? std::nullopt : DeletionLog(logPath).append(logged);
        if (logError)
            qCWarning(deleteLog, "the run was not recorded in the deletions log: %s", qUtf8Printable(*logError));
        onInterfaceThread(state, [run, result, kept, sidecars](AppState& self) {
            self.runFinished(run, result, kept, sidecars);
        });
    });
}

void AppState::runProgressed(quint64 run, qint64 done, qint64 total)
{
    // Reports of a run that is over, or was replaced, would overwrite the phase of whatever came after.
    if (m_deleteRun && m_deleteRun->id == run)
        deleteProgressed(done, total);
}

void AppState::runFinished(quint64 run, const DeleteResult& result, qint64 kept,
                           const std::optional<SidecarResult>& sidecars)
{
    if (!m_deleteRun || m_deleteRun->id != run)
        return;
    m_sidecarResult = sidecars;
    deleteFinished(result.deleted, result.failures, kept);
    m_deleteRun.reset();
    emit deleteRunEnded();
}

void AppState::deleteProgressed(qint64 done, qint64 total)
{
    setPhase(Phase::deleting(done, total));
}

void AppState::deleteFinished(const QStringList& deleted, const QList<DeleteResult::Failure>& failures, qint64 kept)
{
    const bool cardLeft = m_deleteRun && m_deleteRun->cardLeft;
    if (!m_card && !cardLeft)
        return;
    m_deleteFailures = failures;
    // A save still waiting holds the cull from before the delete; it must not land after what is
    // written here and bring back a file for shots that are gone.
    m_saver.cancelPending();
    const bool wrongCard = deleted.isEmpty() && !failures.isEmpty() &&
                           std::all_of(failures.begin(), failures.end(), [](const DeleteResult::Failure& f) {
                               return f.reason == DeleteResult::notTheCard;
                           });
    m_deleteRefused = wrongCard;
    if (cardLeft) {
        saveAfterCardLeft(*m_deleteRun, deleted);
    } else if (wrongCard) {
        // Nothing was touched: the cull is kept exactly as it stands, for the card it belongs to.
        if (m_sessionStore && m_session)
            m_saver.saveNow(*m_sessionStore, snapshotNow(m_session->rejectedIDs(), m_session->currentIndex(),
                                                         m_session->ratings()));
    } else {
        QStringList remaining;
        if (m_deleteRun)
            remaining = DeleteEngine::remainingRejects(m_deleteRun->rejected, DeleteResult{deleted, failures});
        else if (m_session)
            remaining = DeleteEngine::remainingRejects(m_session->rejectedItems(), DeleteResult{deleted, failures});
        if (m_sessionStore) {
            // The rejects still there keep their ratings for the next cull.
            const QSet<QString> left(remaining.begin(), remaining.end());
            const QHash<QString, int> ratings = m_deleteRun ? m_deleteRun->ratings
                                                : m_session ? m_session->ratings()
                                                            : QHash<QString, int>();
            if (!remaining.isEmpty())
                m_saver.saveNow(*m_sessionStore, snapshotNow(left, 0, ratingsAmong(ratings, left)));
            else
                m_saver.removeNow(*m_sessionStore, m_card->volumeUUID);
        }
    }
    setPhase(Phase::summary(deleted.size(), failures.size(), kept));
}

// The card left during the run: whatever failed may still be on it ("file not found" is what an
// unmounted card answers), so every shot with a file not removed stays rejected for next time.
void AppState::saveAfterCardLeft(const DeleteRun& run, const QStringList& deleted)
{
    if (!m_sessionStore)
        return;
    const QSet<QString> gone(deleted.begin(), deleted.end());
    QSet<QString> remaining;
    for (const MediaItem& item : run.rejected) {
        const QStringList files = item.fileURLs();
        if (std::any_of(files.begin(), files.end(), [&](const QString& f) { return !gone.contains(f); }))
            remaining.insert(item.id());
    }
    if (remaining.isEmpty())
        m_saver.removeNow(*m_sessionStore, run.card.volumeUUID);
    else
        m_saver.saveNow(*m_sessionStore, SessionSnapshot(run.card.volumeUUID, run.inventoryHash, remaining, 0,
                                                         QDateTime::currentDateTimeUtc(), ratingsAmong(run.ratings, remaining)));
}

void AppState::summaryDone()
{
    if (!m_phase.is(Phase::Case::summary))
        return;
    const bool resumable = m_phase.failed() > 0;
    setSession(nullptr);
    if (!m_card) {
        // The card left during the delete; another one may be waiting.
        setPhase(Phase::waitingForCard());
        pickCard();
        return;
    }
    setPhase(Phase::cardReady(resumable));
    // A refused run found another card at the mount point: that one is offered now.
    if (m_deleteRefused)
        volumesChanged(m_volumeURLs);
}

// Ratings to the card.

std::vector<MediaItem> AppState::ratedKeepers() const
{
    std::vector<MediaItem> rated;
    if (!m_session)
        return rated;
    for (const MediaItem& item : m_session->items())
        if (!m_session->isRejected(item) && m_session->ratings().contains(item.id()))
            rated.push_back(item);
    return rated;
}

std::optional<QString> AppState::sidecarRefusal() const
{
    if (m_card && m_card->locked)
        return tr("The card is locked: ratings cannot be written to it.");
    return std::nullopt;
}

void AppState::writeRatingsToCard()
{
    if (!m_session || !m_card || m_writingRatings || deleteRunning())
        return;
    m_writingRatings = true;
    const QString sessions = m_environment.sessionDirectory.value_or(SessionStore::defaultDirectory());
    const QString logPath = sessions.isEmpty() ? QString() : DeletionLog::besideSessions(sessions);
    inBackground([state = QPointer<AppState>(this), files = m_environment.fileManager, card = *m_card,
                  record = m_sessionRecord, rated = ratedKeepers(), ratings = m_session->ratings(),
                  refusal = sidecarRefusal(), logPath, started = QDateTime::currentDateTime()] {
        const SidecarResult result = writeSidecars(rated, ratings, card, record, *files, refusal);
        // Recorded beside the delete runs: the log tells everything Kestrel changed on a card.
        if (!logPath.isEmpty() && !result.sidecars.isEmpty()) {
            DeletionRecord logged{card.name, card.volumeUUID, started, {}, SidecarWriter::forLog(result, card.volumeURL)};
            if (const std::optional<QString> error = DeletionLog(logPath).append(logged))
                qCWarning(deleteLog, "the ratings were not recorded in the deletions log: %s", qUtf8Printable(*error));
        }
        onInterfaceThread(state, [result](AppState& self) {
            self.m_writingRatings = false;
            self.m_sidecarResult = result;
            emit self.ratingsWritten();
        });
    });
}
