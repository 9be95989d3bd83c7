#include "state/SessionSaver.h"

#include "state/InterfaceThread.h"
#include "threading/ThreadHandoff.h"

#include <QPointer>

namespace {
// Marks for ThreadSanitizer the hand-off of each write to the writer thread, and of each snapshot
// read there back to the interface thread.
const char writeToken = 0;
}

SessionSaver::SessionSaver(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(debounceMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &SessionSaver::writePending);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    m_deadline.setInterval(maxDelayMilliseconds);
    connect(&m_deadline, &QTimer::timeout, this, &SessionSaver::writePending);
    // One thread, tasks in the order queued.
    m_writer.setMaxThreadCount(1);
    m_writer.setExpiryTimeout(-1);
}

SessionSaver::~SessionSaver()
{
    // Nothing is reported from here: whoever listens may already be half gone.
    finishWrites();
}

void SessionSaver::schedule(SessionStore store, SessionSnapshot snapshot)
{
    if (!m_pending)
        m_deadline.start();
    m_pending.emplace(Pending{std::move(store), std::move(snapshot)});
    m_timer.start();
}

void SessionSaver::cancelPending()
{
    m_timer.stop();
    m_deadline.stop();
    m_pending.reset();
}

void SessionSaver::saveNow(SessionStore store, SessionSnapshot snapshot)
{
    // A failed save keeps the previous file; the next change tries again.
    write([store = std::move(store), snapshot = std::move(snapshot)] {
        return std::optional<Outcome>(Outcome{snapshot.volumeUUID, store.save(snapshot)});
    });
}

void SessionSaver::removeNow(SessionStore store, QString volumeUUID)
{
    write([store = std::move(store), volumeUUID = std::move(volumeUUID)] {
        store.remove(volumeUUID);
        return std::optional<Outcome>();
    });
}

void SessionSaver::write(std::function<std::optional<Outcome>()> work)
{
    // Built before the hand-off, so that a ThreadSanitizer build sees it. The saver outlives every
    // task (its destructor waits for them); the report posted back carries nothing (the outcome
    // travels under the lock) and goes with the saver if it is still queued then.
    std::function<void()> task = [this, work = std::move(work)] {
        takeOver(&writeToken);
        std::optional<Outcome> outcome = work();
        if (outcome) {
            const std::lock_guard lock(m_outcomesLock);
            m_outcomes.push_back(std::move(*outcome));
        }
        ++m_completed;
        if (outcome)
            QMetaObject::invokeMethod(this, "reportOutcomes", Qt::QueuedConnection);
    };
    handOff(&writeToken);
    m_writer.start(std::move(task));
}

void SessionSaver::reportOutcomes()
{
    std::vector<Outcome> outcomes;
    {
        const std::lock_guard lock(m_outcomesLock);
        outcomes.swap(m_outcomes);
    }
    for (const Outcome& outcome : outcomes) {
        if (outcome.failure)
            emit saveFailed(outcome.volumeUUID, *outcome.failure);
        else
            emit saved(outcome.volumeUUID);
    }
}

void SessionSaver::load(SessionStore store, QString volumeUUID, Loaded done)
{
    writePending();
    // The answer goes unrun once the saver is gone.
    std::function<void()> task = [saver = QPointer<SessionSaver>(this), store = std::move(store),
                                  volumeUUID = std::move(volumeUUID), done = std::move(done)]() mutable {
        takeOver(&writeToken);
        QString problem;
        std::optional<SessionSnapshot> snapshot = store.load(volumeUUID, &problem);
        // Through the interface thread's receiver, which hands the work over where ThreadSanitizer sees it.
        InterfaceThread::post([saver, done = std::move(done), snapshot = std::move(snapshot),
                               problem = std::move(problem)]() mutable {
            if (saver)
                done(std::move(snapshot), std::move(problem));
        });
    };
    handOff(&writeToken);
    m_writer.start(std::move(task));
}

void SessionSaver::flush()
{
    finishWrites();
    reportOutcomes();
}

void SessionSaver::finishWrites()
{
    writePending();
    m_writer.waitForDone();
}

void SessionSaver::writePending()
{
    m_timer.stop();
    m_deadline.stop();
    if (!m_pending)
        return;
    Pending pending = std::move(*m_pending);
    m_pending.reset();
    saveNow(std::move(pending.store), std::move(pending.snapshot));
}
