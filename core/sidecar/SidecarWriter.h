#pragma once

#include "delete/CardRecord.h"
#include "delete/DeletionRecord.h"
#include "delete/FileManager.h"
#include "media/MediaItem.h"
#include "sidecar/SidecarResult.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <span>

// Puts the cull's star ratings on the card as XMP sidecars, the files darktable and digiKam read
// on import: "NAME.EXT.xmp" beside each file of a rated shot, holding xmp:Rating. A sidecar that is
// there already (the camera's, another program's) keeps everything else it holds; a new one is
// written under a temporary name in the same folder and renamed into place, and so is an updated
// one, so a sidecar is always whole. Only locations the card's containment places on the card are
// written, and nothing at all when the volume there is not the card that was read.
namespace SidecarWriter {

// The sidecar of a file: its full name with ".xmp" after it.
QString sidecarOf(const QString& file);

// The packet with xmp:Rating set to stars, or taken out for 0, everything else as it was; an
// empty packet stands for a new sidecar. None when the packet cannot be read as XMP.
std::optional<QByteArray> withRating(const QByteArray& packet, int stars);

// The sidecars of the result as the deletions log lists them, by their path below the card's root.
QList<DeletionRecord::Rating> forLog(const SidecarResult& result, const QString& cardRoot);

// Writes the rating of each item that ratings names (0: take the rating out of its sidecars, and
// make none where there is none) beside each of its files. Blocking: keep it off the interface thread.

SidecarResult write(std::span<const MediaItem> items, const QHash<QString, int>& ratings,
                    const QString& expectedVolume, const CardRecord& card, const FileManager& fileManager);

}
