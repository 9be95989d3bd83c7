#pragma once

#include <QDeadlineTimer>
#include <QThread>
#include <functional>

// Asks again every few tens of milliseconds until the condition holds or the deadline passes; the
// program under test runs in its own process, so nothing here needs an event loop.
inline bool pollUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const QDeadlineTimer deadline(timeoutMilliseconds);
    for (;;) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(40);
    }
}
