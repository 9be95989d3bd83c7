/*
 * Reports the card mount points whenever mounts or block devices change. Two descriptors, one from
 * libmount's monitor and one from udev's, each wake a QSocketNotifier; its slot empties the
 * descriptor and calls rescan(), which builds the list anew and passes it to m_onChange. If a
 * monitor can't be set up, the watcher goes on without it.
 */
#include "cards/VolumeWatcher.h"

#include "cards/MountedVolumes.h"
#include "cards/VolumeCandidates.h"

#include <QSocketNotifier>
#include <libmount/libmount.h>
#include <libudev.h>

VolumeWatcher::VolumeWatcher(OnChange onChange, QObject* parent)
    : QObject(parent)
    , m_onChange(std::move(onChange))
{
    m_mountMonitor = mnt_new_monitor();
    if (m_mountMonitor && mnt_monitor_enable_kernel(m_mountMonitor, 1) == 0) {
        const int fd = mnt_monitor_get_fd(m_mountMonitor);
        if (fd >= 0) {
            m_mountNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            connect(m_mountNotifier.get(), &QSocketNotifier::activated, this, &VolumeWatcher::mountTableChanged);
        }
    }

    // The "udev" source sends events after udev has run its rules, so the properties are there to
    // read.
    if (m_devices.context())
        m_udevMonitor = udev_monitor_new_from_netlink(m_devices.context(), "udev");
    // The filter goes in before receiving starts; a null devtype lets disks and partitions
    // through.
    if (m_udevMonitor && udev_monitor_filter_add_match_subsystem_devtype(m_udevMonitor, "block", nullptr) == 0 &&
        udev_monitor_enable_receiving(m_udevMonitor) == 0) {
        const int fd = udev_monitor_get_fd(m_udevMonitor);
        if (fd >= 0) {
            m_udevNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            connect(m_udevNotifier.get(), &QSocketNotifier::activated, this, &VolumeWatcher::blockDevicesChanged);
        }
    }

    // m_onChange is called here, inside the constructor, so whatever it uses must be ready by
    // then.
    rescan();
}

VolumeWatcher::~VolumeWatcher()
{
    // The notifiers go before the descriptors they watch.
    m_mountNotifier.reset();
    m_udevNotifier.reset();
    if (m_udevMonitor)
        udev_monitor_unref(m_udevMonitor);
    if (m_mountMonitor)
        mnt_unref_monitor(m_mountMonitor);
}

void VolumeWatcher::mountTableChanged()
{
    // Take every pending change so the descriptor stops reporting; one rescan covers them all.
    const char* file = nullptr;
    int type = 0;
    while (mnt_monitor_next_change(m_mountMonitor, &file, &type) == 0) {
    }
    rescan();
}

void VolumeWatcher::blockDevicesChanged()
{
    while (udev_device* device = udev_monitor_receive_device(m_udevMonitor))
        udev_device_unref(device);
    // Candidates depend on udev properties too, so the list can change though the mount table did
    // not.
    rescan();
}

void VolumeWatcher::rescan()
{
    // Called on each rescan, even when the list is the same as before.
    m_onChange(VolumeCandidates::candidates(MountedVolumes::current(m_devices)));
}

CardInfo VolumeWatcher::cardInfo(const QString& volumeURL) const
{
    return MountedVolumes::cardInfo(volumeURL, m_devices);
}

QStringList VolumeWatcher::currentCandidates()
{
    const BlockDevices devices;
    return VolumeCandidates::candidates(MountedVolumes::current(devices));
}
