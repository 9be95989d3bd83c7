#pragma once

#include <QObject>
#include <functional>

// Runs work on the interface thread, posted from any thread. The work is built completely before it
// is handed over, so a ThreadSanitizer build sees the hand-off (Qt's own queue is invisible to it).
class InterfaceThread : public QObject {
    Q_OBJECT

public:
    static void post(std::function<void()> work);

private:
    InterfaceThread() = default;
    static InterfaceThread& instance();
    Q_INVOKABLE void run(qulonglong work);
};
