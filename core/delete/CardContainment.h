#pragma once

#include "delete/FileManager.h"
#include "delete/VolumeIdentity.h"

#include <QString>
#include <optional>

// Whether a location lies on a card: below the card's root, on the root's own file system, reached
// through no link or folder that leads elsewhere. The delete engine removes, and the sidecar writer
// writes, only where this says a location is on the card. The root is resolved once, when the
// object is made, so the card's place cannot shift under a run.
class CardContainment {
public:
    // A location judged to lie on the card.
    struct Placement {
        // Where the location leads once links are followed (it may not exist).
        FileManager::Resolution target;
        // The entry the location names, in its resolved folder: what a removal unlinks. None for a
        // location ending in "/", "." or "..", which names a folder by its form.
        std::optional<QString> entry;
    };

    // The outcome of place(): a placement, or why the location is not taken to be on the card
    // (DeleteResult::outsideCardVolume or the system's message).
    struct Verdict {
        std::optional<Placement> placement;
        QString reason;
    };

    CardContainment(const QString& expectedVolume, const FileManager& fileManager);

    // The card root resolved (absolute, free of links); none when it could not be resolved, which
    // leaves every location outside.
    const std::optional<QString>& rootPath() const { return m_rootPath; }
    // The file system the root is on; 0 without a root.
    quint64 fileSystem() const { return m_fileSystem; }

    // True when the root resolved and the volume there now is the card that was read.
    bool isCard(const VolumeIdentity& volume) const;

    Verdict place(const QString& location) const;

private:
    bool inside(const QString& path) const { return path.startsWith(m_prefix); }
    // An existing entry on another file system, or one that cannot be placed.
    bool elsewhere(const FileManager::Resolution& resolution) const;

    const FileManager& m_fileManager;
    QString m_expectedVolume;
    std::optional<QString> m_rootPath;
    // The prefix that only paths strictly below the root begin with.
    QString m_prefix;
    quint64 m_fileSystem = 0;
};
