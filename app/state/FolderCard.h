#pragma once

#include "state/CardInfo.h"

#include <optional>

// A folder offered as a card (a card copied to disk, a reader the system does not report as
// removable): keyed and named by its canonical path.
namespace FolderCard {

// None when the path does not name an existing folder.
std::optional<CardInfo> cardFor(const QString& path);

}
