#pragma once

#include <QProcess>

// A QProcess whose child dies with the test process, however that ends (a crash or an abort
// included), so that no X server or program outlives a failed run.
class ChildProcess : public QProcess {
public:
    ChildProcess();
    ~ChildProcess() override;

    // Kills the child at once and reaps it.
    void stop();
};
