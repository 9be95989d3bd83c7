#include "state/StoppableFileManager.h"

std::optional<QString> StoppableFileManager::removeItem(const QString& path, const Removal& expected)
{
    if (isStopped())
        return QString(stoppedReason);
    return m_inner->removeItem(path, expected);
}
