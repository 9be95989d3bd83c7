/*
 * Ties the child's life to the test process: the kernel kills it when its parent dies, and stop(),
 * which the destructor also calls, kills and reaps it.
 */
#include "ChildProcess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

ChildProcess::ChildProcess()
{
    // Read before the fork, because getpid() in the child would answer the child's own id.
    const pid_t parent = getpid();
    setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone between fork and prctl.
        if (getppid() != parent)
            _exit(1);
    });
}

ChildProcess::~ChildProcess() { stop(); }

void ChildProcess::stop()
{
    if (state() == QProcess::NotRunning)
        return;
    kill();
    waitForFinished(10000);
}
