#include "delete/CardContainment.h"

#include "delete/DeleteResult.h"

CardContainment::CardContainment(const QString& expectedVolume, const FileManager& fileManager)
    : m_fileManager(fileManager)
    , m_expectedVolume(expectedVolume)
{
    const FileManager::ResolveOutcome outcome = fileManager.resolve(expectedVolume);
    if (!outcome.resolution || !outcome.resolution->exists)
        return;
    const std::optional<quint64> fileSystem = fileManager.fileSystemOf(outcome.resolution->path);
    if (!fileSystem)
        return;
    m_rootPath = outcome.resolution->path;
    m_fileSystem = *fileSystem;
    m_prefix = *m_rootPath;
    // The slash keeps a sibling such as "/media/CARD 2" out of "/media/CARD".
    if (!m_prefix.endsWith(QLatin1Char('/')))
        m_prefix += QLatin1Char('/');
}

bool CardContainment::isCard(const VolumeIdentity& volume) const
{
    return m_rootPath && volume.isKnown() && m_fileManager.volumeIdentity(m_expectedVolume) == volume;
}

bool CardContainment::elsewhere(const FileManager::Resolution& resolution) const
{
    // Below the root is not enough: a file system mounted or bound into the card's tree is not the
    // card. An existing entry that cannot be placed counts as elsewhere.
    if (!resolution.exists)
        return false;
    const std::optional<quint64> fileSystem = m_fileManager.fileSystemOf(resolution.path);
    return !fileSystem || *fileSystem != m_fileSystem;
}

CardContainment::Verdict CardContainment::place(const QString& location) const
{
    const Verdict outside{std::nullopt, QString(DeleteResult::outsideCardVolume)};
    // A relative location has no place of its own; a NUL would cut the path short in the system calls.
    if (!m_rootPath || !location.startsWith(QLatin1Char('/')) || location.contains(QChar(u'\0')))
        return outside;

    // Where the location leads: a link is judged by its target.
    const FileManager::ResolveOutcome real = m_fileManager.resolve(location);
    if (!real.resolution)
        return {std::nullopt, real.error};
    if (!inside(real.resolution->path) || elsewhere(*real.resolution))
        return outside;

    // The entry itself, in its resolved folder. A folder on the way that leaves the card and comes
    // back would put that entry elsewhere.
    const qsizetype slash = location.lastIndexOf(QLatin1Char('/'));
    const QString name = location.mid(slash + 1);
    std::optional<QString> entry;
    if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")) {
        const FileManager::ResolveOutcome folder =
            m_fileManager.resolve(slash == 0 ? QStringLiteral("/") : location.left(slash));
        if (!folder.resolution)
            return {std::nullopt, folder.error};
        const QString& folderPath = folder.resolution->path;
        entry = folderPath.endsWith(QLatin1Char('/')) ? folderPath + name : folderPath + QLatin1Char('/') + name;
        // The folder's file system is the entry's.
        if (!inside(*entry) || elsewhere(*folder.resolution))
            return outside;
    }
    return {Placement{*real.resolution, entry}, {}};
}
