#pragma once

#include "state/InterfaceThread.h"
#include "threading/ThreadHandoff.h"

#include <QPointer>
#include <QThreadPool>
#include <functional>

// How AppState's operations hand work to the pool and take its results back.
namespace StateTasks {

// Runs f on the interface thread with the state, unless the state is gone by then. Safe to call from
// any thread: only the weak pointer is copied here, it is read on the interface thread.
template <typename State, typename F>
void onInterfaceThread(const QPointer<State>& state, F f)
{
    InterfaceThread::post([state, f = std::move(f)]() mutable {
        if (state)
            f(*state);
    });
}

// Runs f on the shared pool, off the interface thread. The task is built before it is handed over,
// so that a ThreadSanitizer build sees the hand-off.
template <typename F>
void inBackground(F f)
{
    static const char token = 0;
    std::function<void()> task = [f = std::move(f)]() mutable {
        takeOver(&token);
        f();
    };
    handOff(&token);
    QThreadPool::globalInstance()->start(std::move(task));
}

}
