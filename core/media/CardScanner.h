#pragma once

#include "delete/FileManager.h"
#include "media/CardInventory.h"
#include "media/MediaItem.h"
#include "metadata/MetadataReading.h"

#include <QFuture>
#include <vector>

// Turns a mounted card into its ordered inventory of shots.
namespace CardScanner {

// Reads in flight at most during a scan.
inline constexpr int maxConcurrentReads = 8;

// Does the volume hold a DCIM directory?
bool isCameraCard(const QString& volumeURL, FileManager& fileManager);

// Every regular, non-hidden file below DCIM on the card's own file system, in walk order; files and
// folders whose names are not valid UTF-8 are left out (and counted in a scan's result).
QStringList listFiles(const QString& volumeURL, FileManager& fileManager);

// The card's root and every file listFiles would list, with their identities.
CardRecord recordCard(const QString& volumeURL, FileManager& fileManager);

// Walks, pairs, reads capture dates (at most 8 at once) and sorts by shotOrder, off the calling
// thread. The reader and file manager must outlive the future.
QFuture<CardInventory> scan(const QString& volumeURL, const MetadataReading& metadataReader,
                            FileManager& fileManager);

// The same work on the calling thread.
CardInventory scanBlocking(const QString& volumeURL, const MetadataReading& metadataReader,
                           FileManager& fileManager);

}
