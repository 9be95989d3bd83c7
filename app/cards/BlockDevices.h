#pragma once

#include "cards/BlockDevice.h"

#include <QtGlobal>
#include <optional>

struct udev;

// Looks block devices up in udev by device number.
class BlockDevices {
public:
    BlockDevices();
    ~BlockDevices();
    BlockDevices(const BlockDevices&) = delete;
    BlockDevices& operator=(const BlockDevices&) = delete;

    // None for major 0 (file systems without a device) and for numbers udev does not know.
    std::optional<BlockDevice> lookup(quint32 major, quint32 minor) const;

    udev* context() const { return m_udev; }

private:
    udev* m_udev;
};
