#include "screens/delete/FailureReason.h"

#include "delete/DeleteReasonText.h"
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
    // The engine's own reasons in the user's language; any other refusal in the system's own words.
    return DeleteReasonText::translated(reason);
}
