/*
 * Turns a phase into text: the case's name, with the payload in parentheses for the cases that
 * carry one.
 */
#include "state/AppPhase.h"

QString AppPhase::description() const
{
    switch (m_case) {
    case Case::waitingForCard:
        return QStringLiteral("waitingForCard");
    case Case::needsAccess:
        return QStringLiteral("needsAccess");
    case Case::scanning:
        return QStringLiteral("scanning");
    case Case::noMedia:
        return QStringLiteral("noMedia");
    case Case::cardReady:
        return QStringLiteral("cardReady(resumable: %1)").arg(resumable() ? "true" : "false");
    case Case::culling:
        return QStringLiteral("culling");
    case Case::review:
        return QStringLiteral("review");
    case Case::deleting:
        // Each arg() fills the lowest-numbered marker left, so the calls must keep the order of
        // the markers.
        return QStringLiteral("deleting(done: %1, total: %2)").arg(done()).arg(total());
    case Case::summary:
        return QStringLiteral("summary(deleted: %1, failed: %2, kept: %3)").arg(deleted()).arg(failed()).arg(kept());
    }
    // Reached only when m_case matches no case above; the result is then a null string.
    return {};
}
