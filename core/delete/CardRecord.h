#pragma once

#include "delete/FileIdentity.h"
#include "delete/VolumeIdentity.h"

#include <QHash>
#include <QString>

// What the read of a card saw: the card's root and each file it listed, by location. A delete run
// removes only files that are still what this says they were, on the card this says it was.
struct CardRecord {
    VolumeIdentity volume;
    QHash<QString, FileIdentity> files;

    friend bool operator==(const CardRecord&, const CardRecord&) = default;
};
