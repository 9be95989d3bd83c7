#pragma once

#include "delete/VolumeIdentity.h"

#include <QString>

// One detected card volume.
struct CardInfo {
    CardInfo() = default;
    CardInfo(QString volumeURL, QString volumeUUID, QString name, VolumeIdentity volume = {})
        : volumeURL(std::move(volumeURL)), volumeUUID(std::move(volumeUUID)), name(std::move(name)), volume(volume)
    {
    }

    QString volumeURL;  // the mount point
    QString volumeUUID; // keys the saved cull and the access grant
    QString name;       // the volume name, or the mount point's name
    // Which mount is at volumeURL, read when the volume was listed: another card mounted at the same
    // place has the same three texts but not this.
    VolumeIdentity volume;
    // Mounted read-only, as a card with its lock switch on is: it can be culled, not deleted from.
    // Read with the volume each time the volumes are listed, so a remount shows.
    bool locked = false;
    // The block device the card's file system is on ("/dev/sdb1"), which ejecting it names; empty for
    // a folder card and for file systems without one.
    QString device;

    // The card as the user knows it; which mount it is comes in through isSameMount, and whether
    // it is locked at the moment is a state of the same card.
    friend bool operator==(const CardInfo& a, const CardInfo& b)
    {
        return a.volumeURL == b.volumeURL && a.volumeUUID == b.volumeUUID && a.name == b.name;
    }

    // Is other, listed at the same place, still this very card? Identities that could not be read
    // leave the judgement to the UUID.
    bool isSameMount(const CardInfo& other) const
    {
        return volumeURL == other.volumeURL && volumeUUID == other.volumeUUID &&
               (!volume.isKnown() || !other.volume.isKnown() || volume == other.volume);
    }
};
