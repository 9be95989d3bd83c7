// AppState's scan ahead of Return: a card that is ready is scanned at once, reading only, so that
// Return goes straight on to the session and the first picture is already decoded by then.
#include "state/AppState.h"

#include "log/CoreLog.h"
#include "metadata/ExifReader.h"
#include "state/StateTasks.h"

#include <QPointer>
#include <QScopeGuard>

using StateTasks::inBackground;
using StateTasks::onInterfaceThread;

void AppState::preScanCard()
{
    if (!m_card || !m_phase.is(Phase::Case::cardReady))
        return;
    if (m_preScan && m_preScan->card.isSameMount(*m_card))
        return;
    cancelPreScan();
    const quint64 id = ++m_preScans;
    auto reader = std::make_shared<StoppableMetadataReader>(std::make_shared<ExifReader>());
    m_preScan = PreScan{id, *m_card, {}, reader, std::nullopt, false};
    // Counted from here, not from when a worker takes it up: the state may go before that.
    auto running = std::make_shared<TaskCount::Running>(m_preScansRunning);
    inBackground([state = QPointer<AppState>(this), fileManager = m_environment.fileManager,
                  scanner = m_environment.scanner, store = m_sessionStore, card = *m_card, reader, id,
                  running = std::move(running)]() mutable {
        const auto done = qScopeGuard([&running] { running.reset(); });
        // Read before the walk, so that a file added while the walk runs shows as a change.
        CardStamp stamp = CardStamp::read(card.volumeURL, *fileManager);
        CardInventory inventory = scanner(card.volumeURL, *reader, *fileManager);
        if (reader->isStopped())
            return;
        // The shot the session will open at: where a saved cull left off, else the first.
        const std::optional<SessionSnapshot> saved = store ? store->load(card.volumeUUID) : std::nullopt;
        const qint64 firstIndex = saved ? saved->currentIndex : 0;
        onInterfaceThread(state, [id, stamp = std::move(stamp), inventory = std::move(inventory),
                                  firstIndex](AppState& self) mutable {
            self.preScanFinished(id, std::move(stamp), std::move(inventory), firstIndex);
        });
    });
}

void AppState::cancelPreScan()
{
    if (!m_preScan)
        return;
    // The scan runs through its remaining files without reading them, and its result is dropped.
    m_preScan->reader->stop();
    m_preScan.reset();
}

void AppState::preScanFinished(quint64 id, CardStamp stamp, CardInventory inventory, qint64 firstIndex)
{
    if (!m_preScan || m_preScan->id != id)
        return;
    m_preScan->stamp = std::move(stamp);
    m_preScan->inventory = std::move(inventory);
    if (m_preScan->awaited) {
        usePreScan();
        return;
    }
    const std::vector<MediaItem>& items = m_preScan->inventory->items;
    if (items.empty() || !m_phase.is(Phase::Case::cardReady))
        return;
    // Asked now and left to finish, so that Return finds the picture in the cache: bounded for the
    // picture area as the cull screen and the prefetch ask, so their requests find it or join it.
    const MediaItem& first = items[size_t(std::clamp<qint64>(firstIndex, 0, qint64(items.size()) - 1))];
    m_pipeline->screenImage(first, m_pictureAreaPixelSize);
}

void AppState::usePreScan()
{
    if (m_preScan && m_card && m_preScan->card.isSameMount(*m_card)) {
        if (!m_preScan->inventory) {
            m_preScan->awaited = true;
            return;
        }
        PreScan held = std::move(*m_preScan);
        m_preScan.reset();
        if (CardStamp::read(m_card->volumeURL, *m_environment.fileManager) == held.stamp) {
            if (held.inventory->skippedNames > 0)
                qCWarning(scanLog, "%lld files and folders on %s skipped: their names are not valid UTF-8",
                          static_cast<long long>(held.inventory->skippedNames), qUtf8Printable(m_card->volumeURL));
            scanFinished(*m_card, std::move(*held.inventory));
            return;
        }
        qCInfo(scanLog, "%s changed since it was scanned: scanning it again", qUtf8Printable(m_card->volumeURL));
    }
    cancelPreScan();
    if (m_card)
        scanCard(*m_card);
}
