#pragma once

#include "delete/CardRecord.h"
#include "delete/ListingError.h"
#include "media/MediaItem.h"

#include <optional>
#include <vector>

// What a scan found on a card.
struct CardInventory {
    std::vector<MediaItem> items; // in shotOrder
    // Files and folders left out because their names are not valid UTF-8 (nothing below such a
    // folder is counted): the only trace they leave, for the caller to tell the user.
    qsizetype skippedNames = 0;
    // The card and every file the walk listed, as they were: what a delete may remove.
    CardRecord record;
    // Why the card's DCIM folder could not be listed: nothing was found because nothing could be
    // read. None when it was listed, or is not there.
    std::optional<ListingError> listingError;

    friend bool operator==(const CardInventory&, const CardInventory&) = default;
};
