/*
 * Copies what udev knows about a block device into a plain BlockDevice. lookup() opens the device
 * by number, gathers its properties, its disk's removable flag and the subsystems up its parent
 * chain, then releases it, so the result holds no udev memory.
 */
#include "cards/BlockDevices.h"

#include <libudev.h>
#include <sys/sysmacros.h>
#include <cstring>

BlockDevices::BlockDevices() : m_udev(udev_new()) {}

BlockDevices::~BlockDevices() { udev_unref(m_udev); }

std::optional<BlockDevice> BlockDevices::lookup(quint32 major, quint32 minor) const
{
    // m_udev is null when udev_new() failed; then every lookup gives none.
    if (!m_udev || major == 0)
        return std::nullopt;
    udev_device* device = udev_device_new_from_devnum(m_udev, 'b', makedev(major, minor));
    if (!device)
        return std::nullopt;

    BlockDevice out;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device))
    {
        out.properties.insert(QString::fromUtf8(udev_list_entry_get_name(entry)),
                              QString::fromUtf8(udev_list_entry_get_value(entry)));
    }
    // A partition's "removable" flag lives on its disk; a disk without partitions is its own disk.
    const char* devtype = udev_device_get_devtype(device);
    // The parent search starts above the device, so a whole disk must be matched first; for sdb1
    // it finds sdb.
    udev_device* disk = devtype && std::strcmp(devtype, "disk") == 0
        ? device
        : udev_device_get_parent_with_subsystem_devtype(device, "block", "disk");
    if (disk) {
        const char* removable = udev_device_get_sysattr_value(disk, "removable");
        out.diskRemovable = removable && std::strcmp(removable, "1") == 0;
    }
    for (udev_device* d = device; d; d = udev_device_get_parent(d)) {
        if (const char* subsystem = udev_device_get_subsystem(d)) {
            const QString name = QString::fromUtf8(subsystem);
            if (!out.subsystems.contains(name))
                out.subsystems.append(name);
        }
    }
    // Parents belong to the device and go with it.
    udev_device_unref(device);
    return out;
}
