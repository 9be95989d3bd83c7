#pragma once

#include "delete/CardRecord.h"
#include "delete/FileManager.h"

#include <QStringList>

// The record a read of the card would make of these locations were it made now: the card's root
// and each entry the locations name (a link itself, not its target). Locations that name nothing
// have no record.
inline CardRecord recordNow(const QString& card, const QStringList& locations)
{
    const LocalFileManager files;
    CardRecord record{files.volumeIdentity(card).value_or(VolumeIdentity{}), {}};
    for (const QString& location : locations)
        if (const std::optional<FileIdentity> identity = files.fileIdentity(location))
            record.files.insert(location, *identity);
    return record;
}
