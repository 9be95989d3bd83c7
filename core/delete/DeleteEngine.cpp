#include "delete/DeleteEngine.h"

#include "delete/CardContainment.h"

#include <QSet>
#include <algorithm>

namespace {

// The resolved entry to remove, or why the location may not be removed.
struct Verdict {
    std::optional<QString> entry;
    QString reason;
};

Verdict judge(const QString& location, const CardContainment& card, const FileManager& fileManager)
{
    const CardContainment::Verdict placed = card.place(location);
    if (!placed.placement)
        return {{}, placed.reason};
    const FileManager::Resolution& real = placed.placement->target;
    // A dangling link exists as an entry but leads nowhere: it counts as the missing file it stood for.
    if (!real.exists)
        return {{}, DeleteResult::fileNotFound};
    switch (fileManager.kindOf(real.path)) {
    case FileManager::Kind::missing:
        return {{}, DeleteResult::fileNotFound};
    case FileManager::Kind::directory:
    case FileManager::Kind::other:
        return {{}, DeleteResult::notARegularFile};
    case FileManager::Kind::regularFile:
        break;
    }
    // A path ending in "/", "." or ".." names a folder by its form, whatever it leads to.
    if (!placed.placement->entry)
        return {{}, DeleteResult::notARegularFile};
    return {placed.placement->entry, {}};
}

}

namespace DeleteEngine {

QStringList killList(std::span<const MediaItem> items)
{
    QStringList files;
    for (const MediaItem& item : items)
        files.append(item.fileURLs());
    return files;
}

qint64 bytesToReclaim(const QStringList& killList, const FileManager& fileManager)
{
    qint64 total = 0;
    for (const QString& location : killList)
        total += fileManager.fileSize(location).value_or(0);
    return total;
}

DeleteResult execute(const QStringList& killList, const QString& expectedVolume, const CardRecord& card,
                     FileManager& fileManager, const Progress& progress)
{
    // Resolved once: the card's place cannot shift under a running delete.
    const CardContainment containment(expectedVolume, fileManager);
    // Whatever is mounted there now must be the card that was read, or nothing is touched. (A root
    // that leads nowhere leaves every location outside.)
    bool wrongCard = containment.rootPath() && !containment.isCard(card.volume);
    DeleteResult result;
    const qsizetype total = killList.size();
    for (qsizetype i = 0; i < total; ++i) {
        const QString& location = killList[i];
        if (wrongCard) {
            result.failures.append({location, DeleteResult::notTheCard});
        } else if (const Verdict verdict = judge(location, containment, fileManager); !verdict.entry) {
            result.failures.append({location, verdict.reason});
        } else if (const auto scanned = card.files.constFind(location); scanned == card.files.cend()) {
            // Nothing says what the file was, so nothing can say it still is.
            result.failures.append({location, DeleteResult::fileChanged});
        } else if (const std::optional<QString> error =
                       fileManager.removeItem(*verdict.entry, {*containment.rootPath(), card.volume, *scanned})) {
            result.failures.append({location, *error});
            wrongCard = *error == DeleteResult::notTheCard;
        } else {
            result.deleted.append(location);
        }
        if (progress)
            progress(i + 1, total);
    }
    return result;
}

QStringList remainingRejects(std::span<const MediaItem> rejectedItems, const DeleteResult& result)
{
    QSet<QString> stillThere;
    for (const DeleteResult::Failure& failure : result.failures)
        if (failure.reason != DeleteResult::fileNotFound)
            stillThere.insert(failure.url);
    QStringList ids;
    for (const MediaItem& item : rejectedItems) {
        const QStringList files = item.fileURLs();
        if (std::any_of(files.begin(), files.end(), [&](const QString& file) { return stillThere.contains(file); }))
            ids.append(item.id());
    }
    return ids;
}

}
