#pragma once

#include "media/MediaItem.h"

#include <QStringList>
#include <vector>

// Groups the files found on a card into shots: a RAW and its preview with the same folder and stem
// become one item; every video is an item of its own.
namespace Pairing {

struct Slot {
    std::optional<QString> raw;
    std::optional<QString> preview;
    std::optional<QString> video;
};

// Files in walk order in, items sorted by id out, all without capture date.
std::vector<MediaItem> pair(const QStringList& urls);

}
