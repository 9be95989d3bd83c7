#include "screens/delete/FailureReason.h"

#include "delete/DeleteResult.h"
#include "state/StoppableFileManager.h"

#include <cerrno>
#include <cstring>

namespace {

// The engine hands on the system's own message, made here the same way, so it names its error.
bool isSystemMessage(const QString& reason, int error)
{
    return reason == QString::fromLocal8Bit(std::strerror(error));
}

}

QString FailureReason::inPlainWords(const QString& reason)
{
    if (reason == StoppableFileManager::stoppedReason)
        return tr("the card was removed");
    if (isSystemMessage(reason, EROFS))
        return tr("the card is read-only");
    if (isSystemMessage(reason, EACCES) || isSystemMessage(reason, EPERM))
        return tr("permission denied");
    if (reason == DeleteResult::fileChanged)
        return tr("the file changed since the card was read");
    if (reason == DeleteResult::notTheCard)
        return tr("This is not the card you culled.");
    if (reason == DeleteResult::fileNotFound)
        return tr("file not found");
    if (reason == DeleteResult::outsideCardVolume)
        return tr("outside card volume");
    if (reason == DeleteResult::notARegularFile)
        return tr("not a regular file");
    // Any other refusal in the system's own words.
    return reason;
}
