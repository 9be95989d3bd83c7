#pragma once

#include <QString>
#include <QtGlobal>

// One line of the mount table, as much of it as card detection needs.
struct MountEntry {
    QString mountPoint; // unescaped ("EOS DIGITAL", not "EOS\040DIGITAL")
    QString fsType;     // "vfat", "exfat", "nfs4", "fuse.sshfs" …
    QString source;     // "/dev/sdb1", "server:/export" …
    quint32 major = 0;  // of the mounted device; 0 for file systems without a block device
    quint32 minor = 0;
    bool readOnly = false; // the mount or its file system is read-only ("ro")

    friend bool operator==(const MountEntry&, const MountEntry&) = default;
};
