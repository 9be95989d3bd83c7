/*
 * Turns statx results into the identities that walks compare. One wrapper makes the call, two
 * helpers extract the device and mount ID, and each public function requests the fields it needs
 * beyond the device; a failed call gives nullopt, or false in onVolume.
 */
#include "delete/FileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

std::optional<struct statx> statusOf(int dirFd, const char* name, int flags, unsigned mask)
{
    struct statx st {};
    if (::statx(dirFd, name, flags | AT_STATX_SYNC_AS_STAT, mask, &st) != 0)
        return std::nullopt;
    return st;
}

quint64 deviceOf(const struct statx& st) { return quint64(makedev(st.stx_dev_major, st.stx_dev_minor)); }

// The mask bit tells whether the kernel filled the field; 0 stands for an unknown mount ID.
quint64 mountIDOf(const struct statx& st) { return (st.stx_mask & STATX_MNT_ID) ? quint64(st.stx_mnt_id) : 0; }

}

namespace FileStatus {

std::optional<VolumeIdentity> volumeAt(int fd)
{
    // The empty name with AT_EMPTY_PATH describes fd itself, so no path is walked again.
    const auto st = statusOf(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID);
    if (!st)
        return std::nullopt;
    return VolumeIdentity{deviceOf(*st), mountIDOf(*st), quint64(st->stx_ino)};
}

std::optional<FileIdentity> fileAt(int dirFd, const char* name)
{
    const auto st = statusOf(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_SIZE | STATX_MTIME);
    if (!st)
        return std::nullopt;
    // The time becomes nanoseconds: 2 s and 5 ns give 2,000,000,005.
    return FileIdentity{deviceOf(*st), quint64(st->stx_ino), qint64(st->stx_size),
                        qint64(st->stx_mtime.tv_sec) * 1'000'000'000 + st->stx_mtime.tv_nsec};
}

bool onVolume(int fd, const VolumeIdentity& volume)
{
    const auto st = statusOf(fd, "", AT_EMPTY_PATH, STATX_MNT_ID);
    if (!st || deviceOf(*st) != volume.device)
        return false;
    const quint64 mountID = mountIDOf(*st);
    // With either mount ID unknown, the device match alone decides.
    return mountID == 0 || volume.mountID == 0 || mountID == volume.mountID;
}

}
