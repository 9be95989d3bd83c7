#pragma once

#include <QString>
#include <optional>

// What tells one card from another when the system gives no file system UUID (no udev in a
// container, a FUSE or memory file system). Read by any user from the mounted volume itself: the
// file system's size and the birth time of its DCIM folder, which the camera set when it
// formatted the card (its last change where the file system keeps no birth time). Two cards of
// the same label and size formatted apart have different folder times.
namespace CardFingerprint {

// A short hex text over those facts; none when the volume cannot be read at all.
std::optional<QString> read(const QString& volumeURL);

}
