#pragma once

#include "cards/BlockDevices.h"
#include "cards/MountedVolume.h"
#include "state/CardInfo.h"

#include <vector>

// The volumes mounted right now, as the mount table and udev describe them.
namespace MountedVolumes {

std::vector<MountedVolume> current(const BlockDevices& devices);

// The card at a mount point, from the mount on top of it; only the fallbacks when nothing is
// mounted there.
CardInfo cardInfo(const QString& volumeURL, const BlockDevices& devices);

}
