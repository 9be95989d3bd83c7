#pragma once

#include "session/SessionSnapshot.h"
#include "session/SessionStore.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// Writes a card's saved cull off the interface thread. A scheduled save waits 300 ms and is replaced
// by the next one, so a burst of changes writes once, with the last state; a steady stream of changes
// still writes at most 1 s after the first change not yet written, so a crash loses at most the last
// second. Every write, removal and read goes through one writer thread in the order asked, so an
// older save can never land after a newer save or a removal, and a read sees every save asked before
// it. Lives on the interface thread, where it also reports how each save went.
class SessionSaver : public QObject {
    Q_OBJECT

public:
    static constexpr int debounceMilliseconds = 300;
    // The longest a scheduled change waits, however closely the next ones follow.
    static constexpr int maxDelayMilliseconds = 1000;

    explicit SessionSaver(QObject* parent = nullptr);
    // A save still waiting is written before the saver goes, so quitting right after a change loses
    // nothing; outcomes not yet reported by then are not reported.
    ~SessionSaver() override;

    // Replaces any waiting save with this one, written 300 ms from now, or earlier when the first
    // of the saves it replaces has waited 1 s by then.
    void schedule(SessionStore store, SessionSnapshot snapshot);
    // Drops the waiting save, if any; a write already under way completes.
    void cancelPending();
    bool hasPending() const { return m_pending.has_value(); }

    void saveNow(SessionStore store, SessionSnapshot snapshot);
    void removeNow(SessionStore store, QString volumeUUID);

    // What load() hands over: SessionStore::load's snapshot and, for a file refused, its reason.
    using Loaded = std::function<void(std::optional<SessionSnapshot> snapshot, QString problem)>;
    // Reads the card's saved cull on the writer thread, after every write asked so far and a waiting
    // save (which is written at once), and hands it to done on this thread; done is dropped when the
    // saver goes first.
    void load(SessionStore store, QString volumeUUID, Loaded done);

    // Writes a waiting save at once and blocks until every write has completed; the outcomes of
    // the saves among them are reported before it returns.
    void flush();
    // The same, reporting nothing: for the last moments of the process, when whoever listens may
    // be half gone.
    void finishWrites();
    // Files written so far (saves and removals).
    int completedWrites() const { return m_completed; }

signals:
    // A save reached the disk.
    void saved(const QString& volumeUUID);
    // A save did not reach the disk, for this reason; the card's previous file stays as it was.
    void saveFailed(const QString& volumeUUID, const QString& reason);

private:
    struct Pending {
        SessionStore store;
        SessionSnapshot snapshot;
    };
    struct Outcome {
        QString volumeUUID;
        std::optional<QString> failure;
    };

    void writePending();
    // Runs one write on the writer thread; a save's outcome is reported back on this thread.
    void write(std::function<std::optional<Outcome>()> work);
    Q_INVOKABLE void reportOutcomes();

    QTimer m_timer;
    // Runs from the first schedule after a write, and is not restarted by the ones that follow.
    QTimer m_deadline;
    std::optional<Pending> m_pending;
    QThreadPool m_writer;
    std::atomic<int> m_completed{0};
    // Outcomes written on the writer thread, not yet reported.
    std::mutex m_outcomesLock;
    std::vector<Outcome> m_outcomes;
};
