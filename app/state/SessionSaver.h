#pragma once

#include "session/SessionSnapshot.h"
#include "session/SessionStore.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <functional>
#include <optional>

// Writes a card's saved cull off the interface thread. A scheduled save waits 300 ms and is replaced
// by the next one, so a burst of changes writes once, with the last state. Every write and removal
// goes through one writer thread in the order asked, so an older save can never land after a newer
// save or a removal. Lives on the interface thread.
class SessionSaver : public QObject {
    Q_OBJECT

public:
    static constexpr int debounceMilliseconds = 300;

    explicit SessionSaver(QObject* parent = nullptr);
    // A save still waiting is written before the saver goes, so quitting right after a change loses nothing.
    ~SessionSaver() override;

    // Replaces any waiting save with this one, written 300 ms from now.
    void schedule(SessionStore store, SessionSnapshot snapshot);
    // Drops the waiting save, if any; a write already under way completes.
    void cancelPending();
    bool hasPending() const { return m_pending.has_value(); }

    void saveNow(SessionStore store, SessionSnapshot snapshot);
    void removeNow(SessionStore store, QString volumeUUID);

    // Writes a waiting save at once and blocks until every write has completed.
    void flush();
    // Files written so far (saves and removals).
    int completedWrites() const { return m_completed; }

private:
    struct Pending {
        SessionStore store;
        SessionSnapshot snapshot;
    };

    void writePending();
    // Runs one write on the writer thread.
    void write(std::function<void()> work);

    QTimer m_timer;
    std::optional<Pending> m_pending;
    QThreadPool m_writer;
    std::atomic<int> m_completed{0};
};
