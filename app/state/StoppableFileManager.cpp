/*
 * Refuses removals once stopped, and afterwards rewrites the failure reasons that the stop
 * accounts for.
 */
#include "state/StoppableFileManager.h"

#include <cerrno>
#include <cstring>

std::optional<QString> StoppableFileManager::removeItem(const QString& path, const Removal& expected)
{
    if (isStopped())
        return QString(stoppedReason);
    return m_inner->removeItem(path, expected);
}

DeleteResult StoppableFileManager::explained(DeleteResult result) const
{
    if (!isStopped())
        return result;
    const auto message = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    // Reasons are matched as whole strings, so the system's error texts are built here with
    // strerror. A failure with another reason keeps it even after a stop.
    const QStringList causedByLeaving{DeleteResult::fileNotFound, DeleteResult::notTheCard, message(ENOENT),
                                      message(ENODEV), message(ENXIO), message(EIO)};
    for (DeleteResult::Failure& failure : result.failures)
        if (causedByLeaving.contains(failure.reason))
            failure.reason = stoppedReason;
    return result;
}
