/*
 * Delays scheduled session saves and writes them on one worker thread. schedule() keeps just the
 * newest store and snapshot and restarts a one-shot timer; when that fires, writePending() passes
 * them to saveNow(). Saves and removals share one queue, so a removal asked for after saveNow()
 * runs after that save.
 */
#include "SessionSaver.h"

SessionSaver::SessionSaver(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(debounceMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &SessionSaver::writePending);
    // One thread, tasks in the order queued.
    m_writer.setMaxThreadCount(1);
    m_writer.setExpiryTimeout(-1);
}

SessionSaver::~SessionSaver()
{
    // Queued tasks use this object and m_completed, so they must finish before the members go.
    flush();
}

void SessionSaver::schedule(SessionStore store, SessionSnapshot snapshot)
{
    m_pending.emplace(Pending{std::move(store), std::move(snapshot)});
    m_timer.start();
}

void SessionSaver::cancelPending()
{
    // Stops what still waits for the timer; tasks already queued on m_writer run anyway.
    m_timer.stop();
    m_pending.reset();
}

void SessionSaver::saveNow(SessionStore store, SessionSnapshot snapshot)
{
    m_writer.start([this, store = std::move(store), snapshot = std::move(snapshot)] {
        store.save(snapshot); // a failed save keeps the previous file; the next change tries again
        ++m_completed;
    });
}

void SessionSaver::removeNow(SessionStore store, QString volumeUUID)
{
    m_writer.start([this, store = std::move(store), volumeUUID = std::move(volumeUUID)] {
        store.remove(volumeUUID);
        ++m_completed;
    });
}

void SessionSaver::flush()
{
    if (m_pending)
        writePending();
    m_writer.waitForDone();
}

void SessionSaver::writePending()
{
    m_timer.stop();
    if (!m_pending)
        return;
    Pending pending = std::move(*m_pending);
    m_pending.reset();
    saveNow(std::move(pending.store), std::move(pending.snapshot));
}
