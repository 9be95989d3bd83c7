#pragma once

#include <QObject>
#include <functional>

// Runs work posted from any thread on the thread this object lives on. The work is built completely
// before it is handed over, so a ThreadSanitizer build sees the hand-off (Qt's own queue is invisible
// to it). Each piece is owned by its event: work still queued when the object or the application
// goes is let go of, not run.
class WorkReceiver : public QObject {
public:
    using QObject::QObject;

    void post(std::function<void()> work);

protected:
    bool event(QEvent* event) override;
};
