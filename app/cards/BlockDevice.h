#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// What udev tells about the block device behind a mount.
struct BlockDevice {
    QMap<QString, QString> properties; // ID_FS_UUID, ID_FS_LABEL, ID_BUS, UDISKS_IGNORE …
    bool diskRemovable = false;        // the whole disk's "removable" attribute is 1
    QStringList subsystems;            // of the device and every parent: "block", "scsi", "usb", "mmc" …

    friend bool operator==(const BlockDevice&, const BlockDevice&) = default;
};
