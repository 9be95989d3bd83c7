#pragma once

#include <QObject>
#include <functional>

// Runs work on the interface thread, posted from any thread. The work is built completely before it
// is handed over, so a ThreadSanitizer build sees the hand-off (Qt's own queue is invisible to it).
// Work still queued when the application goes is dropped, not run.
class InterfaceThread : public QObject {
    Q_OBJECT

public:
    static void post(std::function<void()> work);

private:
    InterfaceThread() = default;
    static InterfaceThread& instance();
    bool event(QEvent* event) override;
};
