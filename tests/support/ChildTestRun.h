#pragma once

#include <QString>
#include <QStringList>

// Runs the current test a second time in a child process, started through a launcher program
// (unshare, setpriv …) that is given the test binary and a filter naming the test after its own
// arguments. The child finds variable set in its environment.
namespace ChildTestRun {

struct Outcome {
    bool finished = false; // within the time allowed
    bool passed = false;   // exited normally with 0 and reported the test as passed
    QString output;        // what it wrote, both channels merged
};

QString currentTestName();

Outcome run(const QString& launcher, const QStringList& launcherArguments, const char* variable);

}
