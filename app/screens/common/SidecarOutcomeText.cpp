/*
 * Puts the result of writing ratings into words for the user. A refusal replaces the counts
 * altogether; otherwise the number of shots comes first, and a second sentence follows only when
 * some files failed.
 */
#include "screens/common/SidecarOutcomeText.h"

#include "screens/delete/FailureReason.h"

QString SidecarOutcomeText::of(const SidecarResult& result)
{
    if (result.refusal)
        return tr("No ratings were written: %1").arg(FailureReason::inPlainWords(*result.refusal));
    // English, the source language, has no catalogue to choose the singular from.
    QString text = result.shots == 1 ? tr("Rating written for 1 shot.")
                                     : tr("Ratings written for %n shots.", nullptr, int(result.shots));
    if (const qsizetype failed = result.failed(); failed == 1)
        text += QLatin1Char(' ') + tr("1 sidecar file could not be written.");
    else if (failed > 1)
        text += QLatin1Char(' ') + tr("%n sidecar files could not be written.", nullptr, int(failed));
    return text;
}
