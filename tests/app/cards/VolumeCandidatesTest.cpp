/*
 * Checks which mounts are taken for camera cards, and what is reported about them, from recorded
 * mount table lines and hand-made device descriptions. Text goes through MountTable::parse(), the
 * resulting entry is paired with an optional BlockDevice, and VolumeCandidates judges the pair.
 * Nothing is mounted and no hardware is read, so the rows give the same answer on every machine.
 * The later tests cover stacked mounts, the parser itself and the fallbacks for a card's identity
 * and name.
 */
#include "cards/MountTable.h"
#include "cards/VolumeCandidates.h"
#include "CardPrinters.h"
#include "QtPrinters.h"

#include <ostream>

#include <gtest/gtest.h>

// Stays outside the unnamed namespace because gtest finds it by argument-dependent lookup, which
// searches the namespace of MountEntry itself.
inline void PrintTo(const MountEntry& e, std::ostream* os)
{
    *os << e.mountPoint.toStdString() << ' ' << e.fsType.toStdString() << ' ' << e.source.toStdString() << ' '
        << e.major << ':' << e.minor;
}

namespace {

BlockDevice sdCardReader() // an SD card in a USB reader
{
    // The three parts are the udev properties, the removable flag and the subsystems of the device
    // and its parents.
    return BlockDevice{{{"ID_BUS", "usb"}, {"ID_FS_UUID", "3A5F-1C2B"}, {"ID_FS_LABEL", "EOS_DIGITAL"},
                        {"ID_FS_TYPE", "exfat"}},
                       true,
                       {"block", "scsi", "usb"}};
}
BlockDevice builtInSlot() // the laptop's own MMC slot: not removable by sysfs, but on the mmc bus
{
    return BlockDevice{{{"ID_FS_UUID", "0123-4567"}, {"ID_FS_LABEL", "X-T5"}}, false, {"block", "mmc", "platform"}};
}
// The counterexample: neither removable nor on a usb or mmc bus, so nothing about the device
// speaks for a card.
BlockDevice sataDisk()
{
    return BlockDevice{{{"ID_BUS", "ata"}, {"ID_FS_UUID", "9c1e0f7a-52d8-4d5e-8b7a-0f0b7d1c2e3f"}},
                       false,
                       {"block", "scsi", "pci"}};
}

struct Row {
    const char* name;
    const char* mountinfo; // one recorded line
    // Empty where no block device is known for the mount, as with network file systems; the
    // decision then rests on the mount entry alone.
    std::optional<BlockDevice> device;
    bool candidate;
};

class VolumeCandidateRules : public ::testing::TestWithParam<Row> {};

TEST_P(VolumeCandidateRules, DecidesLikeTheDesktop)
{
    const Row& row = GetParam();
    const std::vector<MountEntry> entries = MountTable::parse(row.mountinfo);
    // Has to stop the test, since entries[0] below would be out of bounds if the line did not
    // parse.
    ASSERT_EQ(entries.size(), 1u) << row.mountinfo;
    EXPECT_EQ(VolumeCandidates::isCandidate(MountedVolume{entries[0], row.device}), row.candidate);
}

// The rows pin down which evidence wins. A usb or mmc bus, the flash flag or the removable
// attribute makes a card even outside the media folders, as with 179:1 on /mnt/card. Without a
// device the place decides, so tmpfs counts under /run/media but not under /run/user. Network and
// kernel file systems lose even there, and the type must be told exactly: fuse.exfat passes,
// fuse.sshfs does not. System places such as /home and /boot/efi, and UDISKS_IGNORE, overrule a
// usb bus.
INSTANTIATE_TEST_SUITE_P(
    Recorded, VolumeCandidateRules,
    ::testing::Values(
        Row{"usb_reader", "90 29 8:33 / /run/media/anna/EOS_DIGITAL rw,nosuid,nodev - exfat /dev/sdc1 rw", sdCardReader(), true},
        Row{"mmc_slot_outside_media", "91 29 179:1 / /mnt/card rw - vfat /dev/mmcblk0p1 rw", builtInSlot(), true},
        Row{"flash_sd_flag", "92 29 8:49 / /srv/cards/a rw - vfat /dev/sdd1 rw",
            BlockDevice{{{"ID_DRIVE_FLASH_SD", "1"}}, false, {"block"}}, true},
        Row{"removable_attribute", "93 29 8:65 / /mnt/x rw - vfat /dev/sde1 rw", BlockDevice{{}, true, {"block"}}, true},
        Row{"fuse_card_under_media", "94 29 0:52 / /media/anna/CARD rw - fuse.exfat /dev/sdf1 rw", std::nullopt, true},
        Row{"container_tmpfs_under_run_media", "95 29 0:53 / /run/media/root/EOS_DIGITAL rw - tmpfs tmpfs rw", std::nullopt, true},
        Row{"escaped_space", "96 29 8:81 / /run/media/anna/EOS\\040DIGITAL rw - vfat /dev/sdg1 rw", sdCardReader(), true},
        Row{"internal_disk", "97 29 8:2 / /data rw - ext4 /dev/sda2 rw", sataDisk(), false},
        Row{"root", "26 1 8:1 / / rw - ext4 /dev/sda1 rw", sataDisk(), false},
        Row{"usb_disk_as_home", "27 26 8:97 / /home rw - ext4 /dev/sdh1 rw", sdCardReader(), false},
        Row{"usb_boot", "28 26 8:98 / /boot/efi rw - vfat /dev/sdh2 rw", sdCardReader(), false},
        Row{"udisks_ignore", "98 29 8:113 / /run/media/anna/RECOVERY rw - vfat /dev/sdi1 rw",
            BlockDevice{{{"ID_BUS", "usb"}, {"UDISKS_IGNORE", "1"}}, true, {"block", "usb"}}, false},
        Row{"nfs_under_media", "99 29 0:60 / /media/nas rw - nfs4 nas:/export rw", std::nullopt, false},
        Row{"cifs_under_media", "100 29 0:61 / /media/share rw - cifs //nas/photos rw", std::nullopt, false},
        Row{"sshfs_under_media", "101 29 0:62 / /media/anna/remote rw - fuse.sshfs anna@host:/ rw", std::nullopt, false},
        Row{"sshfs_plain_under_media", "102 29 0:63 / /media/anna/remote2 rw - sshfs anna@host:/ rw", std::nullopt, false},
        Row{"9p_under_media", "103 29 0:64 / /media/shared rw - 9p hostshare rw", std::nullopt, false},
        Row{"ceph_under_media", "104 29 0:65 / /media/ceph rw - ceph 10.0.0.1:/ rw", std::nullopt, false},
        Row{"davfs_under_media", "105 29 0:66 / /media/dav rw - davfs https://dav/ rw", std::nullopt, false},
        Row{"rclone_under_media", "106 29 0:67 / /media/anna/drive rw - fuse.rclone drive: rw", std::nullopt, false},
        Row{"proc", "22 26 0:20 / /proc rw - proc proc rw", std::nullopt, false},
        Row{"sysfs", "21 26 0:19 / /sys rw - sysfs sysfs rw", std::nullopt, false},
        Row{"cgroup_under_media", "107 29 0:26 / /media/cg rw - cgroup2 cgroup2 rw", std::nullopt, false},
        Row{"devtmpfs", "23 26 0:5 / /dev rw - devtmpfs udev rw", std::nullopt, false},
        Row{"tmpfs_run_user", "108 29 0:54 / /run/user/1000 rw - tmpfs tmpfs rw", std::nullopt, false},
        Row{"loop_snap", "109 26 7:3 / /snap/core/123 ro - squashfs /dev/loop3 ro",
            BlockDevice{{}, false, {"block"}}, false}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(VolumeCandidates, KeepTheTablesOrderAndJudgeAMountPointByItsTopMount)
{
    // B is mounted twice, by 90 and 94, and C has an nfs4 mount, 93, on top of its vfat one.
    const std::vector<MountEntry> entries = MountTable::parse(
        "26 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "90 26 0:50 / /run/media/anna/B rw - vfat /dev/sdc1 rw\n"
        "91 26 0:51 / /media/anna/A rw - vfat /dev/sdd1 rw\n"
        "92 26 0:52 / /run/media/anna/C rw - vfat /dev/sde1 rw\n"
        "93 92 0:53 / /run/media/anna/C rw - nfs4 nas:/x rw\n"
        "94 26 0:54 / /run/media/anna/B rw - vfat /dev/sdf1 rw\n");
    std::vector<MountedVolume> volumes;
    for (const MountEntry& entry : entries)
        volumes.push_back(MountedVolume{entry, std::nullopt});
    // B appears once and keeps the place of its first line; placed by its last line it would
    // follow A. C is out because its top mount is a network one, though the vfat mount below would
    // have passed. The root is never a card.
    EXPECT_EQ(VolumeCandidates::candidates(volumes),
              (QStringList{"/run/media/anna/B", "/media/anna/A"}));
    // Empty input gives an empty list.
    EXPECT_TRUE(VolumeCandidates::candidates({}).isEmpty());
}

TEST(VolumeCandidates, MountTableKeepsDeviceNumbersAndUnescapesPaths)
{
    // The doubled backslash puts the four characters \040 into the text, the octal form in which
    // mountinfo writes a space, so the path must come out as "EOS DIGITAL".
    const std::vector<MountEntry> entries =
        MountTable::parse("96 29 179:17 / /run/media/anna/EOS\\040DIGITAL rw - vfat /dev/mmcblk1p1 rw\n");
    ASSERT_EQ(entries.size(), 1u);
    // Major and minor differ, 179 and 17, so swapping them would show.
    EXPECT_EQ(entries[0], (MountEntry{"/run/media/anna/EOS DIGITAL", "vfat", "/dev/mmcblk1p1", 179, 17}));
    EXPECT_TRUE(MountTable::parse("").empty());
}

// A card with its lock switch on is mounted read-only; a read-only bind or remount of the mount
// alone locks it just as well. mountinfo gives the mount's options and the file system's apart.
TEST(VolumeCandidates, MountTableTellsReadOnlyMounts)
{
    // Read-only on either side of the dash is enough: C has ro only among the mount's options, D
    // only among the file system's. E guards against searching for the letters alone, because
    // errors=remount-ro contains "ro" and yet the mount is writable.
    const std::vector<MountEntry> entries = MountTable::parse(
        "96 29 179:17 / /run/media/anna/A rw,nosuid - vfat /dev/mmcblk1p1 rw,fmask=0022\n"
        "97 29 179:18 / /run/media/anna/B ro,nosuid - vfat /dev/mmcblk1p2 ro,fmask=0022\n"
        "98 29 179:19 / /run/media/anna/C ro,relatime - exfat /dev/sdb1 rw\n"
        "99 29 179:20 / /run/media/anna/D rw,relatime - exfat /dev/sdc1 ro,errors=remount-ro\n"
        "100 29 179:21 / /run/media/anna/E rw,relatime - exfat /dev/sdd1 rw,errors=remount-ro\n");
    std::vector<std::pair<QString, bool>> readOnly;
    // Keeps just the last part of the path, so "/run/media/anna/C" becomes "C" and the expected
    // list stays short.
    for (const MountEntry& entry : entries)
        readOnly.emplace_back(entry.mountPoint.mid(entry.mountPoint.lastIndexOf('/') + 1), entry.readOnly);
    EXPECT_EQ(readOnly, (std::vector<std::pair<QString, bool>>{
                            {"A", false}, {"B", true}, {"C", true}, {"D", true}, {"E", false}}));
}

TEST(VolumeCandidates, CardInfoFallsBackToTheMountPointsNameAndTheVolumesFingerprint)
{
    struct InfoRow {
        std::optional<BlockDevice> device;
        std::optional<QString> fingerprint;
        CardInfo expected;
    };
    const QString url = "/run/media/anna/EOS_DIGITAL";
    const QString print = "0123456789abcdef";
    // The second expected value is the file system's UUID if there is one. Otherwise it is the
    // mount point's name joined to the fingerprint, giving "EOS_DIGITAL-0123456789abcdef"; the
    // label is not used for it, as the Holiday row shows. The name falls back on its own, from the
    // label to the mount point. Empty properties count as absent, and a UUID needs no fingerprint.
    const std::vector<InfoRow> rows{
        {sdCardReader(), print, {url, "3A5F-1C2B", "EOS_DIGITAL"}},
        {BlockDevice{{{"ID_FS_LABEL", "Holiday"}}, true, {}}, print, {url, "EOS_DIGITAL-" + print, "Holiday"}},
        {BlockDevice{{{"ID_FS_UUID", "AB12-CD34"}}, true, {}}, std::nullopt, {url, "AB12-CD34", "EOS_DIGITAL"}},
        {BlockDevice{{{"ID_FS_UUID", ""}, {"ID_FS_LABEL", ""}}, true, {}}, print, {url, "EOS_DIGITAL-" + print, "EOS_DIGITAL"}},
        {std::nullopt, print, {url, "EOS_DIGITAL-" + print, "EOS_DIGITAL"}},
        // A volume that cannot be read has nothing to tell it by but its place.
        {std::nullopt, std::nullopt, {url, "EOS_DIGITAL", "EOS_DIGITAL"}},
    };
    for (const InfoRow& row : rows)
        EXPECT_EQ(VolumeCandidates::cardInfo(url, row.device, row.fingerprint), row.expected);
}

}
