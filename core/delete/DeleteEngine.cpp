#include "delete/DeleteEngine.h"

#include <QSet>
#include <algorithm>

namespace {

// Where the card lies: the prefix that only paths strictly below its root begin with, and the file
// system its root is on.
struct CardRoot {
    QString path;
    QString prefix;
    quint64 fileSystem = 0;
};

// None when the root cannot be resolved, which leaves every location outside.
std::optional<CardRoot> cardRoot(const QString& expectedVolume, const FileManager& fileManager)
{
    const FileManager::ResolveOutcome outcome = fileManager.resolve(expectedVolume);
    if (!outcome.resolution || !outcome.resolution->exists)
        return std::nullopt;
    const std::optional<quint64> fileSystem = fileManager.fileSystemOf(outcome.resolution->path);
    if (!fileSystem)
        return std::nullopt;
    QString prefix = outcome.resolution->path;
    // The slash keeps a sibling such as "/media/CARD 2" out of "/media/CARD".
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    return CardRoot{outcome.resolution->path, prefix, *fileSystem};
}

// The resolved entry to remove, or why the location may not be removed.
struct Verdict {
    std::optional<QString> entry;
    QString reason;
};

Verdict judge(const QString& location, const std::optional<CardRoot>& root, const FileManager& fileManager)
{
    const auto outside = [] { return Verdict{{}, DeleteResult::outsideCardVolume}; };
    const auto inside = [&](const QString& path) { return path.startsWith(root->prefix); };
    // Below the root is not enough: a file system mounted or bound into the card's tree is not the
    // card. An existing entry that cannot be placed counts as elsewhere.
    const auto elsewhere = [&](const FileManager::Resolution& resolution) {
        if (!resolution.exists)
            return false;
        const std::optional<quint64> fileSystem = fileManager.fileSystemOf(resolution.path);
        return !fileSystem || *fileSystem != root->fileSystem;
    };
    // A relative location has no place of its own; a NUL would cut the path short in the system calls.
    if (!root || !location.startsWith(QLatin1Char('/')) || location.contains(QChar(u'\0')))
        return outside();

    // Where the location leads: a link is judged by its target.
    const FileManager::ResolveOutcome real = fileManager.resolve(location);
    if (!real.resolution)
        return {{}, real.error};
    if (!inside(real.resolution->path) || elsewhere(*real.resolution))
        return outside();

    // The entry itself, in its resolved folder: what the removal will take away. A folder on the
    // way that leaves the card and comes back would put that entry elsewhere.
    const qsizetype slash = location.lastIndexOf(QLatin1Char('/'));
    const QString name = location.mid(slash + 1);
    std::optional<QString> entry;
    if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")) {
        const FileManager::ResolveOutcome folder =
            fileManager.resolve(slash == 0 ? QStringLiteral("/") : location.left(slash));
        if (!folder.resolution)
            return {{}, folder.error};
        const QString& folderPath = folder.resolution->path;
        entry = folderPath.endsWith(QLatin1Char('/')) ? folderPath + name : folderPath + QLatin1Char('/') + name;
        // The folder's file system is the entry's: the removal unlinks it there.
        if (!inside(*entry) || elsewhere(*folder.resolution))
            return outside();
    }

    // A dangling link exists as an entry but leads nowhere: it counts as the missing file it stood for.
    if (!real.resolution->exists)
        return {{}, DeleteResult::fileNotFound};
    switch (fileManager.kindOf(real.resolution->path)) {
    case FileManager::Kind::missing:
        return {{}, DeleteResult::fileNotFound};
    case FileManager::Kind::directory:
    case FileManager::Kind::other:
        return {{}, DeleteResult::notARegularFile};
    case FileManager::Kind::regularFile:
        break;
    }
    // A path ending in "/", "." or ".." names a folder by its form, whatever it leads to.
    if (!entry)
        return {{}, DeleteResult::notARegularFile};
    return {entry, {}};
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
    const std::optional<CardRoot> root = cardRoot(expectedVolume, fileManager);
    // Whatever is mounted there now must be the card that was read, or nothing is touched. (A root
    // that leads nowhere leaves every location outside.)
    bool wrongCard = root && (!card.volume.isKnown() || fileManager.volumeIdentity(expectedVolume) != card.volume);
    DeleteResult result;
    const qsizetype total = killList.size();
    for (qsizetype i = 0; i < total; ++i) {
        const QString& location = killList[i];
        if (wrongCard) {
            result.failures.append({location, DeleteResult::notTheCard});
        } else if (const Verdict verdict = judge(location, root, fileManager); !verdict.entry) {
            result.failures.append({location, verdict.reason});
        } else if (const auto scanned = card.files.constFind(location); scanned == card.files.cend()) {
            // Nothing says what the file was, so nothing can say it still is.
            result.failures.append({location, DeleteResult::fileChanged});
        } else if (const std::optional<QString> error =
                       fileManager.removeItem(*verdict.entry, {root->path, card.volume, *scanned})) {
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
