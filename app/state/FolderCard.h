#pragma once

#include "state/CardInfo.h"

#include <optional>

// A folder offered as a card (a card copied to disk, a reader the system does not report as
// removable): keyed and named by its canonical path.
namespace FolderCard {

// None when the path does not name an existing folder. A folder named DCIM (in any case) that
// holds no DCIM of its own is a card's DCIM folder, given instead of the card: its parent is the
// card.
std::optional<CardInfo> cardFor(const QString& path);

// Is the file system holding the folder mounted read-only? False when that cannot be read.
bool isReadOnly(const QString& path);

}
