#pragma once

#include "delete/FileManager.h"
#include "media/MediaItem.h"

#include <QObject>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// What deleting a set of rejects would remove: how many shots, how many files and how many bytes.
// Counted off the interface thread, because the sizes are read from the card, which can be slow
// on a USB reader. Each recount supersedes the one before: a count that arrives for rejects that
// have changed since is dropped, so what current() shows is always for the rejects last given.
class KillListTally : public QObject {
    Q_OBJECT

public:
    struct Count {
        qint64 rejects = 0;
        qint64 files = 0;
        qint64 bytes = 0;
        friend bool operator==(const Count&, const Count&) = default;
    };

    explicit KillListTally(std::shared_ptr<const FileManager> files, QObject* parent = nullptr);

    // Starts counting these rejects; until the count arrives, current() is none.
    void recount(std::vector<MediaItem> rejected);
    // The count of the rejects last given; none while it is under way.
    const std::optional<Count>& current() const { return m_current; }

signals:
    // current() has arrived.
    void counted();

private:
    void arrived(quint64 generation, Count count);

    std::shared_ptr<const FileManager> m_files;
    // The generation of the latest recount, read by the workers so that superseded ones skip the card.
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    std::optional<Count> m_current;
};
