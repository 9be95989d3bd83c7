#pragma once

#include "delete/CardRecord.h"
#include "delete/DeleteResult.h"
#include "delete/FileManager.h"
#include "media/MediaItem.h"

#include <QStringList>
#include <functional>
#include <span>

// The only code that removes files from a card, and only files that lie on the card it is given.
namespace DeleteEngine {

// Called after each location has been handled, on the thread running execute.
using Progress = std::function<void(qsizetype done, qsizetype total)>;

// Every file of every item, in item order (RAW, preview, video); nothing checked or merged.
QStringList killList(std::span<const MediaItem> items);

// The sizes of the regular files of the list, summed; a size that cannot be read counts 0.
qint64 bytesToReclaim(const QStringList& killList, const FileManager& fileManager);

// Removes each location that lies on the card at expectedVolume (below its root, on its mount), is
// there, is no directory and is still the file the card's read recorded; records why for every other
// one. When the volume at expectedVolume is not the card of the record, nothing is removed: every
// location fails with DeleteResult::notTheCard, from the start or from the file where that is found.
// Otherwise never stops early, never removes a directory, never follows a link out of the card.
// Blocking: keep it off the interface thread.
DeleteResult execute(const QStringList& killList, const QString& expectedVolume, const CardRecord& card,
                     FileManager& fileManager, const Progress& progress = {});

// Ids, in item order, of the items with a file that is still on the card after the run: one that
// failed for any reason but "file not found".
QStringList remainingRejects(std::span<const MediaItem> rejectedItems, const DeleteResult& result);

}
