#pragma once

#include "delete/DeleteResult.h"
#include "delete/FileManager.h"

#include <QLatin1StringView>
#include <atomic>
#include <memory>

// Passes every call on to another file manager until stopped; from then on it removes nothing and
// says why. A delete run works through one, so that a card that leaves mid-run loses no further
// file, even when another card with the same folder names takes its mount point.
class StoppableFileManager : public FileManager {
public:
    static constexpr QLatin1StringView stoppedReason{QT_TRANSLATE_NOOP("DeleteResult", "card removed")};

    explicit StoppableFileManager(std::shared_ptr<FileManager> inner) : m_inner(std::move(inner)) {}

    // Any thread.
    void stop() { m_stopped.store(true); }
    bool isStopped() const { return m_stopped.load(); }

    // The result of a run through this manager, with every failure that the card's leaving
    // explains saying so once stopped: a card pulled out leaves an empty mount point, where files
    // are not found and no card is, or a device that answers with errors.
    DeleteResult explained(DeleteResult result) const;

    bool isDirectory(const QString& path) const override { return m_inner->isDirectory(path); }
    bool canListDirectory(const QString& path) const override { return m_inner->canListDirectory(path); }
    std::optional<ListingError> listingError(const QString& path) const override
    {
        return m_inner->listingError(path);
    }
    Listing regularFilesBelow(const QString& dir, const QString& volume) const override
    {
        return m_inner->regularFilesBelow(dir, volume);
    }
    Kind kindOf(const QString& path) const override { return m_inner->kindOf(path); }
    std::optional<quint64> fileSystemOf(const QString& path) const override { return m_inner->fileSystemOf(path); }
    std::optional<VolumeIdentity> volumeIdentity(const QString& path) const override
    {
        return m_inner->volumeIdentity(path);
    }
    std::optional<FileIdentity> fileIdentity(const QString& path) const override { return m_inner->fileIdentity(path); }
    std::optional<qint64> fileSize(const QString& path) const override { return m_inner->fileSize(path); }
    ResolveOutcome resolve(const QString& path) const override { return m_inner->resolve(path); }
    std::optional<QString> removeItem(const QString& path, const Removal& expected) override;

private:
    std::shared_ptr<FileManager> m_inner;
    std::atomic<bool> m_stopped{false};
};
