#pragma once

#include "cards/MountedVolume.h"
#include "state/CardInfo.h"

#include <QStringList>
#include <vector>

// Which mounts can be camera cards: local, removable or ejectable, and not hidden. Pure functions
// over what the mount table and udev said, so the rules can be checked against recorded machines.
namespace VolumeCandidates {

// Not a network or remote file system.
bool isLocal(const MountedVolume& volume);

// The disk is removable, sits on a USB or MMC/SD bus, or — where udev tells nothing (containers,
// FUSE mounts of a card) — it is mounted where the desktop mounts removable media.
bool isRemovable(const MountedVolume& volume);

// Pseudo file systems, devices udisks is told to ignore, and the running system's own mounts.
bool isHidden(const MountedVolume& volume);

bool isCandidate(const MountedVolume& volume);

// The mount points of the candidates, in the table's order; a mount point listed twice (mounted
// over) counts once, at its first place.
QStringList candidates(const std::vector<MountedVolume>& volumes);

// The card a mount point stands for: the file system's UUID and label. Without a label the mount
// point's last path component names it; without a UUID that component and the volume's
// fingerprint (CardFingerprint) key it, so that same-named cards keep their culls apart.
CardInfo cardInfo(const QString& volumeURL, const std::optional<BlockDevice>& device,
                  const std::optional<QString>& fingerprint);

// Does the card need a fingerprint to be told apart: udev gives no UUID for its device?
bool lacksUUID(const std::optional<BlockDevice>& device);

}
