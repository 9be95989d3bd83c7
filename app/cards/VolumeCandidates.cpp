/*
 * Decides which mounts count as cards and names the card at a mount point. candidates() picks the
 * visible mount for each mount point and keeps it if isCandidate() agrees, which needs a local
 * file system, a sign of removable media and no reason to hide it. cardInfo() separately derives a
 * key and a name from udev's properties, the path and the fingerprint. Nothing here reads the
 * mount table or asks udev; the callers pass in what those said.
 */
#include "cards/VolumeCandidates.h"

#include <libmount/libmount.h>

#include <QSet>

namespace {

// Network file systems libmount does not know as such, and FUSE file systems that reach a server.
const QSet<QString>& moreNetworkTypes()
{
    static const QSet<QString> types{
        "sshfs", "ceph", "davfs", "ncpfs", "lustre", "gpfs", "beegfs", "orangefs", "pvfs2", "coda", "ocfs2",
        "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.gcsfuse", "fuse.goofys", "fuse.curlftpfs",
        "fuse.davfs2", "fuse.smbnetfs", "fuse.gvfsd-fuse", "fuse.glusterfs", "fuse.ceph-fuse", "fuse.cephfs",
        "fuse.afpfs", "fuse.afpfs-ng", "fuse.onedriver", "fuse.google-drive-ocamlfuse", "fuse.mfs",
        "fuse.moosefs", "fuse.lizardfs", "fuse.juicefs", "fuse.seaweedfs", "fuse.ipfs", "fuse.httpfs2",
    };
    return types;
}

// Where the running system lives; never a card, whatever udev says about the disk.
bool isSystemMountPoint(const QString& path)
{
    // "/home" is matched exactly, so a mount below it is not ruled out here; "/boot" and "/snap"
    // also cover what lies below them.
    static const QSet<QString> exact{"/", "/boot", "/efi", "/home", "/usr", "/var", "/opt", "/srv", "/tmp",
                                     "/root", "/nix", "/gnu", "/snap", "/recovery", "/usr/local"};
    return exact.contains(path) || path.startsWith(QLatin1String("/boot/")) || path.startsWith(QLatin1String("/snap/"));
}

bool isFlagSet(const BlockDevice& device, const QString& key)
{
    return device.properties.value(key) == QLatin1String("1");
}

bool underMediaFolder(const QString& path)
{
    // The closing slash keeps out "/media" itself and names such as "/media2".
    return path.startsWith(QLatin1String("/media/")) || path.startsWith(QLatin1String("/run/media/"));
}

QString lastComponent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "/media/EOS" gives "EOS"; a path ending in a slash gives an empty text.
    return slash < 0 ? path : path.mid(slash + 1);
}

}

bool VolumeCandidates::isLocal(const MountedVolume& volume)
{
    const QString& type = volume.mount.fsType;
    return !mnt_fstype_is_netfs(type.toUtf8().constData()) && !moreNetworkTypes().contains(type);
}

bool VolumeCandidates::isRemovable(const MountedVolume& volume)
{
    if (volume.device) {
        const BlockDevice& device = *volume.device;
        const QString bus = device.properties.value(QStringLiteral("ID_BUS"));
        // One sign is enough. The subsystems come from the whole parent chain, so a reader behind
        // USB counts even when ID_BUS says something else, such as "scsi".
        if (device.diskRemovable || bus == QLatin1String("usb") || bus == QLatin1String("mmc") ||
            device.subsystems.contains(QLatin1String("usb")) || device.subsystems.contains(QLatin1String("mmc")) ||
            device.subsystems.contains(QLatin1String("memstick")))
            return true;
        for (auto it = device.properties.cbegin(); it != device.properties.cend(); ++it) {
            if ((it.key().startsWith(QLatin1String("ID_DRIVE_FLASH_")) ||
                 it.key().startsWith(QLatin1String("ID_DRIVE_MEDIA_FLASH_"))) &&
                it.value() == QLatin1String("1"))
                return true;
        }
    }
    // Also reached when udev knows the device but none of the signs fit; the mount folder then
    // decides.
    return underMediaFolder(volume.mount.mountPoint);
}

bool VolumeCandidates::isHidden(const MountedVolume& volume)
{
    const QString& type = volume.mount.fsType;
    // Memory file systems hold ordinary files; where they are mounted decides, as for any other.
    const bool memory = type == QLatin1String("tmpfs") || type == QLatin1String("ramfs");
    // libmount lists tmpfs and ramfs as pseudo file systems, so without the exception a memory
    // mount under "/media/" would be hidden at once.
    if (!memory && mnt_fstype_is_pseudofs(type.toUtf8().constData()))
        return true;
    if (volume.device && (isFlagSet(*volume.device, QStringLiteral("UDISKS_IGNORE")) ||
                          isFlagSet(*volume.device, QStringLiteral("UDISKS_PRESENTATION_HIDE"))))
        return true;
    return isSystemMountPoint(volume.mount.mountPoint);
}

bool VolumeCandidates::isCandidate(const MountedVolume& volume)
{
    return !volume.mount.mountPoint.isEmpty() && isLocal(volume) && isRemovable(volume) && !isHidden(volume);
}

QStringList VolumeCandidates::candidates(const std::vector<MountedVolume>& volumes)
{
    // The last mount on a mount point is the one visible there.
    QHash<QString, size_t> top;
    // insert() overwrites, so each mount point ends up with the index of its last mount.
    for (size_t i = 0; i < volumes.size(); ++i)
        top.insert(volumes[i].mount.mountPoint, i);
    QStringList out;
    QSet<QString> seen;
    for (const MountedVolume& volume : volumes) {
        const QString& point = volume.mount.mountPoint;
        if (seen.contains(point))
            continue;
        seen.insert(point);
        // Judges the mount on top, not the one met first: a card at index 4 covered by an sshfs
        // mount at index 7 is not listed.
        if (isCandidate(volumes[top.value(point)]))
            out.append(point);
    }
    return out;
}

bool VolumeCandidates::lacksUUID(const std::optional<BlockDevice>& device)
{
    return !device || device->properties.value(QStringLiteral("ID_FS_UUID")).isEmpty();
}

CardInfo VolumeCandidates::cardInfo(const QString& volumeURL, const std::optional<BlockDevice>& device,
                                    const std::optional<QString>& fingerprint)
{
    const QString fallback = lastComponent(volumeURL);
    QString uuid;
    QString label;
    if (device) {
        uuid = device->properties.value(QStringLiteral("ID_FS_UUID"));
        label = device->properties.value(QStringLiteral("ID_FS_LABEL"));
    }
    // For "/media/EOS" with fingerprint "0123456789abcdef" the key is "EOS-0123456789abcdef"; with
    // no fingerprint it is just "EOS".
    if (uuid.isEmpty())
        uuid = fingerprint ? fallback + QLatin1Char('-') + *fingerprint : fallback;
    return CardInfo{volumeURL, uuid, label.isEmpty() ? fallback : label};
}
