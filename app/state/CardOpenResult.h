#pragma once

// What opening a card came to.
enum class CardOpenResult {
    opened,      // readable, a camera volume, and now the selected card
    needsAccess, // cannot be listed and no stored grant works
    noMedia,     // readable but holds no DCIM
};
