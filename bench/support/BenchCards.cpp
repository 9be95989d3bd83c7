/*
 * Builds the sample cards in a forked child and leaves them on disk for later runs, with a marker
 * file telling a finished card from an interrupted one. The parent learns the outcome from the
 * child's exit status alone. A separate helper polls a condition while it keeps Qt events flowing.
 */
#include "BenchCards.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace BenchCards {

QString root()
{
    // Resolved through the process's own link, so it needs neither an application object nor a
    // particular working directory.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() + QStringLiteral("/cards/");
}

bool ensure(const char* name, const SampleCardOptions& options)
{
    const QString dir = root() + QString::fromLatin1(name);
    if (QFileInfo::exists(dir + QStringLiteral("/.complete")))
        return true;
    // A child writes the card, so the caller's process holds no encoder memory afterwards; it makes
    // the application object the encoders want unless it has the caller's already.
    const pid_t child = fork();
    if (child == 0) {
        int argc = 1;
        char program[] = "make-card";
        char* argv[] = {program, nullptr};
        std::optional<QCoreApplication> app;
        if (!QCoreApplication::instance())
            app.emplace(argc, argv);
        // Without the marker, whatever lies here is left from an unfinished write.
        QDir(dir).removeRecursively();
        QString error;
        const bool written = SampleCard::write(dir, options, &error);
        QFile marker(dir + QStringLiteral("/.complete"));
        if (!written || !marker.open(QIODevice::WriteOnly))
            std::fprintf(stderr, "sample card %s: %s\n", name, qUtf8Printable(error));
        // Leaves without running the exit handlers and static destructors inherited from the
        // parent.
        _exit(written ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool spin(const std::function<bool()>& done, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // time of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

}
