#pragma once

#include "sidecar/SidecarResult.h"

#include <QCoreApplication>
#include <QString>

// What a writing of ratings to the card did, in a sentence or two for the user: how many shots have
// their rating on the card, how many sidecars could not be written, or why none was.
class SidecarOutcomeText {
    Q_DECLARE_TR_FUNCTIONS(SidecarOutcomeText)

public:
    static QString of(const SidecarResult& result);
};
