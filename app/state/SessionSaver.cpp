#include "state/SessionSaver.h"

#include "threading/ThreadHandoff.h"

namespace {
// Marks the hand-off of each write to the writer thread for ThreadSanitizer.
const char writeToken = 0;
}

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
    flush();
}

void SessionSaver::schedule(SessionStore store, SessionSnapshot snapshot)
{
    m_pending.emplace(Pending{std::move(store), std::move(snapshot)});
    m_timer.start();
}

void SessionSaver::cancelPending()
{
    m_timer.stop();
    m_pending.reset();
}

void SessionSaver::saveNow(SessionStore store, SessionSnapshot snapshot)
{
    write([store = std::move(store), snapshot = std::move(snapshot)] {
        store.save(snapshot); // a failed save keeps the previous file; the next change tries again
    });
}

void SessionSaver::removeNow(SessionStore store, QString volumeUUID)
{
    write([store = std::move(store), volumeUUID = std::move(volumeUUID)] { store.remove(volumeUUID); });
}

void SessionSaver::write(std::function<void()> work)
{
    // Built before the hand-off, so that a ThreadSanitizer build sees it.
    std::function<void()> task = [this, work = std::move(work)] {
        takeOver(&writeToken);
        work();
        ++m_completed;
    };
    handOff(&writeToken);
    m_writer.start(std::move(task));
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
