#pragma once

#include <QString>

// One detected card volume.
struct CardInfo {
    QString volumeURL;  // the mount point
    QString volumeUUID; // keys the saved cull and the access grant; the mount point's name when none
    QString name;       // the volume name, or the mount point's name

    friend bool operator==(const CardInfo&, const CardInfo&) = default;
};
