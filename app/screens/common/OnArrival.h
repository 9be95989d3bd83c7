#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

// Calls f with the future's result on the context's thread once it has arrived; never when the
// future ends without one or the context is gone first. A watcher rather than QFuture::then: the
// continuation then stays on the context's thread and is never touched by the thread that finishes
// the future.
template <typename T, typename F>
void onArrival(QFuture<T> future, QObject* context, F f)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, f = std::move(f)]() mutable {
        watcher->deleteLater();
        if (watcher->future().resultCount() > 0)
            f(watcher->future().result());
    });
    watcher->setFuture(std::move(future));
}
