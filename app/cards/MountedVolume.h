#pragma once

#include "cards/BlockDevice.h"
#include "cards/MountEntry.h"

#include <optional>

// A mount together with its block device, when it has one udev knows.
struct MountedVolume {
    MountEntry mount;
    std::optional<BlockDevice> device;
};
