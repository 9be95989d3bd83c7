#pragma once

#include "delete/FileIdentity.h"
#include "delete/FileManager.h"

#include <QList>
#include <QString>
#include <optional>

// What a card's folders looked like at one moment: the card's root, its DCIM folder and every folder
// directly below DCIM (the camera's own folders), each with its identity and modification time. A
// file added, removed or renamed in any of these folders, or a folder replaced, gives another stamp.
// A file rewritten in place, or a change in a folder nested deeper, does not; nor, on FAT with its
// two-second times, a second change within two seconds of the first.
struct CardStamp {
    QStringList folders;
    QList<std::optional<FileIdentity>> identities; // of each folder, in the same order

    static CardStamp read(const QString& volumeURL, const FileManager& fileManager);

    friend bool operator==(const CardStamp&, const CardStamp&) = default;
};
