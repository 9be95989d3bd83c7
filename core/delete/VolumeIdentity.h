#pragma once

#include <QtGlobal>

// Which mount a card's root folder is: the file system's device, the kernel's mount ID and the
// root's inode. Another card mounted at the same place differs in device or mount ID (a card
// mounted over another, or swapped while the program was stopped); a folder card swapped for
// another folder at the same path differs in its inode.
struct VolumeIdentity {
    quint64 device = 0;
    quint64 mountID = 0; // 0 where the kernel gives none
    quint64 rootInode = 0;

    // Read from nothing: no card is known.
    bool isKnown() const { return device != 0 || mountID != 0 || rootInode != 0; }

    friend bool operator==(const VolumeIdentity&, const VolumeIdentity&) = default;
};
