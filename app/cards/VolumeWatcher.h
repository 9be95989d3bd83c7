#pragma once

#include "cards/BlockDevices.h"
#include "cards/VolumeWatching.h"

#include <QObject>
#include <memory>

class QSocketNotifier;
struct libmnt_monitor;
struct udev_monitor;

// Follows the mount table (libmount's monitor of /proc/self/mountinfo: mount, unmount, remount)
// and udev's block devices (a new label, media changed), both on the thread that creates it.
// Every notification leads to a full rescan; nothing is polled.
class VolumeWatcher : public QObject, public VolumeWatching {
    Q_OBJECT

public:
    // Reports the current candidates once before returning.
    explicit VolumeWatcher(OnChange onChange, QObject* parent = nullptr);
    ~VolumeWatcher() override;

    void rescan() override;
    CardInfo cardInfo(const QString& volumeURL) const override;

    // The candidates of the system now, without a watcher.
    static QStringList currentCandidates();

    // Whether each source of notifications could be set up (a container may have no udev netlink).
    bool watchesMountTable() const { return m_mountNotifier != nullptr; }
    bool watchesBlockDevices() const { return m_udevNotifier != nullptr; }

private:
    void mountTableChanged();
    void blockDevicesChanged();

    OnChange m_onChange;
    BlockDevices m_devices;
    libmnt_monitor* m_mountMonitor = nullptr;
    udev_monitor* m_udevMonitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_mountNotifier;
    std::unique_ptr<QSocketNotifier> m_udevNotifier;
};
