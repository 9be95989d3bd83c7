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
// by the next one, so a burst of changes writes once, with the last state. Every write and removal
// goes through one writer thread in the order asked, so an older save can never land after a newer
// save or a removal. Lives on the interface thread, where it also reports how each save went.
class SessionSaver : public QObject {
    Q_OBJECT

public:
    static constexpr int debounceMilliseconds = 300;

    explicit SessionSaver(QObject* parent = nullptr);
    // A save still waiting is written before the saver goes, so quitting right after a change loses
    // nothing; outcomes not yet reported by then are not reported.
    ~SessionSaver() override;

    // Replaces any waiting save with this one, written 300 ms from now.
    void schedule(SessionStore store, SessionSnapshot snapshot);
    // Drops the waiting save, if any; a write already under way completes.
    void cancelPending();
    bool hasPending() const { return m_pending.has_value(); }

    void saveNow(SessionStore store, SessionSnapshot snapshot);
    void removeNow(SessionStore store, QString volumeUUID);

    // Writes a waiting save at once and blocks until every write has completed; the outcomes of
    // the saves among them are reported before it returns.
    void flush();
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
    // Writes a waiting save at once and waits for every write.
    void writeAll();
    // Runs one write on the writer thread; a save's outcome is reported back on this thread.
    void write(std::function<std::optional<Outcome>()> work);
    Q_INVOKABLE void reportOutcomes();

    QTimer m_timer;
    std::optional<Pending> m_pending;
    QThreadPool m_writer;
    std::atomic<int> m_completed{0};
    // Outcomes written on the writer thread, not yet reported.
    std::mutex m_outcomesLock;
    std::vector<Outcome> m_outcomes;
};
