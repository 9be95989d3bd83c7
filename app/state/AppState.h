#pragma once

#include "cards/CardAccess.h"
#include "cards/CardEjector.h"
#include "cards/FolderChooser.h"
#include "cards/VolumeWatching.h"
#include "state/AppPhase.h"
#include "state/CardInfo.h"
#include "state/CardOpenResult.h"
#include "state/CursorPace.h"
#include "state/KeyBinding.h"
#include "state/KeyEvent.h"
#include "session/CullSession.h"
#include "decode/DecodePipeline.h"
#include "delete/DeleteResult.h"
#include "media/CardInventory.h"
#include "delete/FileManager.h"
#include "state/Preferences.h"
#include "state/ReleaseGate.h"
#include "state/SessionSaver.h"
#include "state/TaskCount.h"
#include "state/SharpnessScorer.h"
#include "session/SessionStore.h"
#include "sidecar/SidecarResult.h"
#include "media/VideoPlayer.h"
#include "state/StoppableFileManager.h"
#include "state/StoppableMetadataReader.h"
#include "state/CardStamp.h"
#include "metadata/MetadataReading.h"

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// The one state object of the application, on the interface thread. Screens read its fields and
// call its operations; every field announces a change only when its value really changes (object
// fields compare by identity). Scans, saves and the delete run work on other threads and report back
// here as queued calls that find the state gone, if it is, and then do nothing.
class AppState : public QObject {
    Q_OBJECT

public:
    using Phase = AppPhase;

    // What the application takes from its surroundings; tests replace parts of it.
    struct Environment {
        // The file system for scans and deletes; shared because background work may outlive the state.
        std::shared_ptr<FileManager> fileManager;
        // Where saved culls live; none: SessionStore::defaultDirectory().
        std::optional<QString> sessionDirectory;
        // The user's preferences; none: the user's own settings file.
        std::shared_ptr<Preferences> preferences;
        VideoPlayer::Output videoOutput = VideoPlayer::Output::Render;
        // Codecs of the decode pipeline; the defaults are Kestrel's own.
        DecodeFunctions codecs;
        // What scores a shot's sharpness; the default measures its display file.
        SharpnessScorer::Measure sharpness = SharpnessScorer::measureFile;
        // Makes the volume watcher at start(); none: a VolumeWatcher on the mount table and udev.
        VolumeWatching::Factory volumeWatcher;
        // Asks the user for a card's folder; none: no folder is ever chosen. The shell hands in the
        // desktop's folder dialog.
        std::shared_ptr<FolderChooser> folderChooser;
        // Ejects cards; none: one on the system bus, connected when the first card is ejected.
        std::shared_ptr<CardEjector> cardEjector;
        // Scans a card off the interface thread; none: CardScanner::scanBlocking.
        std::function<CardInventory(const QString& volumeURL, const MetadataReading& reader, FileManager& files)>
            scanner;
    };

    static constexpr const char* autoAdvanceOnRejectKey = "autoAdvanceOnReject";
    // Frames around the focus areas over the shown photo (F); off until asked for, then remembered.
    static constexpr const char* showFocusAreasKey = "showFocusAreas";
    // Whether the ratings go into XMP sidecars on the card when the cull ends in the summary.
    static constexpr const char* writeRatingSidecarsKey = "writeRatingSidecars";
    static constexpr int pruneAfterDays = 30;
    // Columns of the review grid: Up and Down move the selection by a row.
    static constexpr int reviewColumns = 5;
    // A saved cull up to this size (some 12,000 rejects) is judged at once when its card is
    // selected; a larger one is read off the interface thread, the card turning resumable after.
    static constexpr qint64 quickLoadBytes = 256 * 1024;
    // How long the picture area keeps a new size before the pictures around the cursor follow it.
    static constexpr int pictureAreaSettleMs = 150;

    AppState();
    explicit AppState(Environment environment, QObject* parent = nullptr);
    ~AppState() override;

    // The primary screen's size in device pixels, 3840 × 2160 without a screen: no window on it
    // shows a picture larger.
    static QSize screenPixelSize();

    // Fields.
    const Phase& phase() const { return m_phase; }
    const std::optional<CardInfo>& card() const { return m_card; }
    const QList<CardInfo>& availableCards() const { return m_availableCards; }
    CullSession* session() const { return m_session.get(); }
    DecodePipeline& pipeline() { return *m_pipeline; }
    // Sharpness scores of the shots of the current burst and the next, measured in the background.
    SharpnessScorer& sharpness() { return *m_sharpness; }
    const std::optional<SessionStore>& sessionStore() const { return m_sessionStore; }
    bool zoomed() const { return m_zoomed; }
    QSizeF zoomPan() const { return m_zoomPan; }
    // The compare view is open over the cull: compared() holds the shots side by side, the cursor
    // (the active shot) always among them; zoomed and zoomPan then apply to all of them at once.
    bool comparing() const { return m_compared.has_value(); }
    const std::optional<Burst>& compared() const { return m_compared; }
    bool showExifBar() const { return m_showExifBar; }
    bool showFocusAreas() const;
    qint64 reviewSelection() const { return m_reviewSelection; }
    bool reviewEnlarged() const { return m_reviewEnlarged; }
    bool confirmingDelete() const { return m_confirmingDelete; }
    // The player of the clip being shown; null while no clip is. The same player serves every
    // clip of the run (see VideoPlayer), so a view keeps its render context across clips.
    VideoPlayer* videoPlayer() const { return m_videoShown ? m_videoPlayer.get() : nullptr; }
    qint64 changeCount() const { return m_changeCount; }
    // The cursor moves faster than a resting look (CursorPace): the cull asks for screen images
    // without thumbnails standing in, and the prefetch runs ahead on every worker but one.
    bool riffling() const { return m_cursorPace.isRiffling(); }
    // Where, in device pixels, the cull shows its pictures: every screen-size decode is bounded for
    // it (DecodePipeline::screenImage(item, area)), so a picture is decoded as large as it is shown
    // and no larger. The whole screen until the cull screen has been laid out.
    QSize pictureAreaPixelSize() const { return m_pictureAreaPixelSize; }
    Preferences& preferences() { return *m_preferences; }
    // The file system scans, byte counts and deletes go through; shared with background work.
    const std::shared_ptr<FileManager>& fileManager() const { return m_environment.fileManager; }
    VolumeWatching* volumeWatcher() const { return m_volumeWatcher.get(); }
    const std::optional<QString>& scopedCardURL() const { return m_scopedCardURL; }
    CardAccess& cardAccess() { return *m_access; }
    SessionSaver& sessionSaver() { return m_saver; }
    // Why the cull could not be saved: the latest save failed, or there is no store to save in.
    // Empty once a save succeeds.
    const QString& saveError() const { return m_saveError; }
    // Why the selected card's saved cull was not loaded although its file is there (damaged, or
    // more than a card can hold); empty otherwise.
    const QString& savedCullProblem() const { return m_savedCullProblem; }
    // The files the latest delete run could not remove, with the reasons.
    const QList<DeleteResult::Failure>& deleteFailures() const { return m_deleteFailures; }
    // The latest delete run removed nothing: the volume at the card's mount point was not the card
    // that was culled.
    bool deleteRefused() const { return m_deleteRefused; }
    // Why the selected card, or its DCIM folder, could not be listed; none when nothing failed.
    const std::optional<ListingError>& cardListingError() const { return m_cardListingError; }
    // Was the card offered as a folder (on the command line) rather than found mounted?
    bool isFolderCard(const CardInfo& card) const { return m_folderCards.contains(card); }
    // Files are being removed: a delete run has started and not yet ended.
    bool deleteRunning() const { return m_deleteRun.has_value(); }
    // Can the card be ejected from here: a card found mounted on a device, not a folder.
    bool canEject(const CardInfo& card) const { return !card.device.isEmpty() && !isFolderCard(card); }
    CardEjector& cardEjector();
    // What the latest writing of ratings to the card did, at the end of a delete run or asked for
    // with writeRatingsToCard(); none before either, and for a run that wrote none.
    const std::optional<SidecarResult>& sidecarResult() const { return m_sidecarResult; }

    // The fields screens may write; everything else changes only through the operations.
    void setZoomed(bool zoomed);
    void setZoomPan(QSizeF pan);
    void setShowExifBar(bool show);
    void setShowFocusAreas(bool show);
    void setReviewSelection(qint64 index);
    void setReviewEnlarged(bool enlarged);
    void setConfirmingDelete(bool confirming);
    void setPictureAreaPixelSize(QSize size);
    // How many shots on each side of the cursor the filmstrip shows: the prefetch reaches past them.
    void setFilmstripReach(int cells);

    // Operations.
    void start();
    void selectCard(const CardInfo& card);
    void startCulling();
    void sessionChanged();
    void prefetchAroundCurrent();
    void cursorMoved();
    void finishCulling();
    void returnToCardScreen();
    void navigateToCard();
    void navigateToCull();
    void navigateToReview();
    void undoDecision();
    void playVideo(const MediaItem& item);
    void rescueSelectedReject();
    // Gives the shot 1 to 5 stars, or clears its rating with 0: a decision of the cull like a
    // reject, saved with it and taken back by undoDecision. Nothing happens without a session, for
    // an id it does not hold, or when the shot already has that rating.
    void setRating(const QString& id, int stars);

    // The key map: true when the key was consumed.
    bool handleKeyDown(const KeyEvent& event);
    // A key went up, in any window: the map takes note and consumes nothing.
    void handleKeyUp(const KeyEvent& event);

    // Cards.
    void volumesChanged(const QStringList& volumeURLs);
    CardOpenResult openCard(const CardInfo& card);
    void switchCard(const CardInfo& card);
    void cycleCard();
    void grantAccess();
    // A folder given on the command line, offered as a card after the mounted ones; selected when
    // no card is, entering noMedia when it holds no DCIM.
    void offerFolderCard(const CardInfo& card);

    // The delete run.
    void deleteRejects();
    void deleteProgressed(qint64 done, qint64 total);
    void deleteFinished(const QStringList& deleted, const QList<DeleteResult::Failure>& failures, qint64 kept);
    // The summary's Done: the session goes, the card is ready again, resumable when files were left.
    void summaryDone();

    // Writes the ratings of the kept shots into their sidecars on the card now, deleting nothing;
    // ratingsWritten() tells when it is done. Nothing happens without a session, or while a delete
    // or another writing is under way.
    void writeRatingsToCard();

signals:
    void phaseChanged();
    void cardChanged();
    void availableCardsChanged();
    void sessionReplaced();
    void zoomedChanged();
    void zoomPanChanged();
    void comparingChanged();
    void showExifBarChanged();
    void showFocusAreasChanged();
    void reviewSelectionChanged();
    void reviewEnlargedChanged();
    void confirmingDeleteChanged();
    void videoPlayerChanged();
    void changeCountChanged();
    void riffleChanged();
    // The picture area has kept its new size for a moment: pictures decoded for a smaller one
    // are asked for again.
    void pictureAreaSettled();
    void saveErrorChanged();
    void savedCullProblemChanged();
    void cardListingErrorChanged();
    // Each save that did not reach the disk; the card's previous file stays as it was.
    void saveFailed(const QString& reason);
    // The delete run has ended, its result applied; deleteRunning() is false again.
    void deleteRunEnded();
    // writeRatingsToCard() has finished; sidecarResult() holds what it did.
    void ratingsWritten();

private:
    // The delete run in flight: what it was started for, so that its reports can be told from a
    // finished run's and still be applied when its card has left.
    struct DeleteRun {
        quint64 id = 0;
        CardInfo card;
        std::vector<MediaItem> rejected;
        QHash<QString, int> ratings;
        QString inventoryHash;
        std::shared_ptr<StoppableFileManager> files;
        bool cardLeft = false;
    };

    void createVolumeWatcher();
    CardInfo cardInfoFor(const QString& volumeURL) const;
    bool isAvailable(const CardInfo& card) const;
    // Reads which mount is at the card's place now.
    void withMountRead(CardInfo& card) const;
    void selectedCardWentAway();
    // The selected card is still there, locked or unlocked since it was listed.
    void followCardLock();
    // A card whose root cannot be listed: a folder card says why.
    void noteUnlistableRoot(const CardInfo& card);
    void setCardListingError(const std::optional<ListingError>& error);
    void pickCard();
    bool isCameraCard(const QString& volumeURL) const;
    void runProgressed(quint64 run, qint64 done, qint64 total);
    void runFinished(quint64 run, const DeleteResult& result, qint64 kept, const std::optional<SidecarResult>& sidecars);
    // The kept shots that have a rating entry, for the sidecar writer.
    std::vector<MediaItem> ratedKeepers() const;
    // Why nothing may be written to the selected card; none when it may.
    std::optional<QString> sidecarRefusal() const;
    void saveAfterCardLeft(const DeleteRun& run, const QStringList& deleted);

    friend class AppStateTestAccess;

    void setPhase(const Phase& phase);
    void setCard(const std::optional<CardInfo>& card);
    void setAvailableCards(const QList<CardInfo>& cards);
    void setSession(std::unique_ptr<CullSession> session);

    bool handleCardKey(KeyBinding::Command command);
    bool handleCullKey(KeyBinding::Command command);
    bool handleReviewKey(const KeyEvent& event, bool freshReturn);
    bool handleVideoKey(KeyBinding::Command command);
    bool handleCompareKey(KeyBinding::Command command);
    // Opens the compare view on the shots C compares at the cursor; false when there are none.
    bool startComparing();
    void stopComparing();
    // Ends the compare once the cursor has left the compared shots (an undo, a filmstrip click)
    // or the cull has.
    void followCompare();
    // Rejects the other shots of the group as one decision; true when one changed.
    bool rejectOthers(const Burst& group);

    void scanCard(const CardInfo& card);
    // The scan of a card that is ready, started before Return so that Return finds it done.
    void preScanCard();
    void cancelPreScan();
    void preScanFinished(quint64 id, CardStamp stamp, CardInventory inventory, qint64 firstIndex);
    // Return: the pre-scan's result when the card is as it was, else a scan of its own.
    void usePreScan();
    void scanFinished(const CardInfo& card, CardInventory inventory);
    void startSession(CardInventory inventory, const std::optional<SessionSnapshot>& snapshot);
    void dropVideoPlayer();
    void setSaveError(const QString& error);
    void setSavedCullProblem(const QString& problem);
    SessionSnapshot snapshotNow(QSet<QString> rejectedIDs, qint64 currentIndex, QHash<QString, int> ratings) const;

    Environment m_environment;
    std::shared_ptr<Preferences> m_preferences;

    Phase m_phase = Phase::waitingForCard();
    std::optional<CardInfo> m_card;
    QList<CardInfo> m_availableCards;
    // Cards offered as folders, kept after the mounted cards in m_availableCards.
    QList<CardInfo> m_folderCards;
    // The folders holding them: a folder card is listed while its folder exists.
    QFileSystemWatcher m_folderCardParents;
    std::unique_ptr<CullSession> m_session;
    // The inventory hash of m_session's items, which never change: computed once per session.
    QString m_sessionInventoryHash;
    // The card and files the scan behind m_session read: all a delete may remove.
    CardRecord m_sessionRecord;
    std::unique_ptr<DecodePipeline> m_pipeline;
    std::unique_ptr<SharpnessScorer> m_sharpness;
    std::optional<SessionStore> m_sessionStore;
    SessionSaver m_saver;
    bool m_zoomed = false;
    QSizeF m_zoomPan{0, 0};
    std::optional<Burst> m_compared;
    bool m_showExifBar = true;
    qint64 m_reviewSelection = 0;
    bool m_reviewEnlarged = false;
    bool m_confirmingDelete = false;
    // Return in review opens the confirmation only once Return has been seen going up there: the
    // press that finished culling, held down, must not go on into the confirmation.
    ReleaseGate m_reviewReturn;
    // Created at the first clip and kept for the run; m_videoShown says whether a clip is on.
    std::unique_ptr<VideoPlayer> m_videoPlayer;
    bool m_videoShown = false;
    qint64 m_changeCount = 0;
    CursorPace m_cursorPace;
    QSize m_pictureAreaPixelSize = screenPixelSize();
    int m_filmstripReach = 0;
    // Restarted at every change of the picture area: a window being dragged larger asks for
    // pictures once it has stopped.
    QTimer m_pictureAreaSettle;
    QString m_saveError;
    QString m_savedCullProblem;
    // Counts selectCard calls, so that a saved cull read for an earlier selection is not applied.
    quint64 m_cardSelections = 0;
    QList<DeleteResult::Failure> m_deleteFailures;
    bool m_deleteRefused = false;
    std::optional<ListingError> m_cardListingError;

    std::unique_ptr<VolumeWatching> m_volumeWatcher;
    std::unique_ptr<CardAccess> m_access;
    QStringList m_volumeURLs;
    std::optional<QString> m_scopedCardURL;
    std::optional<DeleteRun> m_deleteRun;
    quint64 m_deleteRuns = 0;

    // The scan started when the card became ready, with the card's folders as they were before it
    // walked them; its inventory once it has landed.
    struct PreScan {
        quint64 id = 0;
        CardInfo card;
        CardStamp stamp;
        std::shared_ptr<StoppableMetadataReader> reader;
        std::optional<CardInventory> inventory;
        // Return came while it was running: it goes on into the session when it lands.
        bool awaited = false;
    };
    std::optional<PreScan> m_preScan;
    // Pre-scans still reading, cancelled ones included: the state waits for them as it goes, so that
    // no scan reads on while the program's statics are torn down at exit.
    std::shared_ptr<TaskCount> m_preScansRunning = std::make_shared<TaskCount>();
    quint64 m_preScans = 0;
    std::optional<SidecarResult> m_sidecarResult;
    bool m_writingRatings = false;
};
