#include "shell/SaveAtExit.h"

#include "state/SessionSaver.h"

#include <QThread>
#include <atomic>
#include <cstdlib>

namespace {

std::atomic<SessionSaver*> guarded{nullptr};

extern "C" void writeGuardedSaver()
{
    SessionSaver* saver = guarded.exchange(nullptr);
    // The saver and its timers belong to the interface thread, where Qt's exit is called; from any
    // other thread it is left alone.
    if (saver && saver->thread() == QThread::currentThread())
        saver->finishWrites();
}

}

SaveAtExit::SaveAtExit(SessionSaver& saver)
{
    static const bool registered = std::atexit(writeGuardedSaver) == 0;
    if (registered)
        guarded.store(&saver);
}

SaveAtExit::~SaveAtExit() { guarded.store(nullptr); }
