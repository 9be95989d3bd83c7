/*
 * Joins the mount table with udev. current() pairs each mount with its block device, in table
 * order; cardInfo() describes the card at one mount point. Both read the table afresh on each
 * call.
 */
#include "cards/MountedVolumes.h"

#include "cards/CardFingerprint.h"
#include "cards/MountTable.h"
#include "cards/VolumeCandidates.h"

std::vector<MountedVolume> MountedVolumes::current(const BlockDevices& devices)
{
    std::vector<MountedVolume> out;
    for (MountEntry& entry : MountTable::read()) {
        std::optional<BlockDevice> device = devices.lookup(entry.major, entry.minor);
        out.push_back(MountedVolume{std::move(entry), std::move(device)});
    }
    return out;
}

CardInfo MountedVolumes::cardInfo(const QString& volumeURL, const BlockDevices& devices)
{
    std::optional<MountEntry> top;
    // No break: later mounts cover earlier ones, so the last match is the visible one.
    for (MountEntry& entry : MountTable::read())
        if (entry.mountPoint == volumeURL)
            top = std::move(entry);
    const std::optional<BlockDevice> device = top ? devices.lookup(top->major, top->minor) : std::nullopt;
    CardInfo card = VolumeCandidates::cardInfo(volumeURL, device,
                                               VolumeCandidates::lacksUUID(device) ? CardFingerprint::read(volumeURL)
                                                                                   : std::nullopt);
    card.locked = top && top->readOnly;
    // Left unset for mounts without a block device, such as a tmpfs with major 0.
    if (top && top->major != 0 && top->source.startsWith(QLatin1String("/dev/")))
        card.device = top->source;
    return card;
}
