/*
 * Walks a folder once and stores a short description for each path, so that two snapshots can be
 * compared without touching the disk again. Paths are absolute, so only snapshots of the same root
 * compare usefully.
 */
#include "TreeSnapshot.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

TreeSnapshot::TreeSnapshot(const QString& root)
    : m_root(root)
{
    // Hidden and System bring in dot files, broken links and special files, which would otherwise
    // be missed.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray description;
        // Links come first because isDir() and isFile() answer for a link's target.
        if (info.isSymLink()) {
            char target[4096];
            // readlink adds no closing NUL, so the returned length bounds the text.
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            description = "link:" + QByteArray(target, length < 0 ? 0 : qsizetype(length));
        } else if (info.isDir()) {
            description = "dir";
        } else if (info.isFile()) {
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(&file);
            description = "file:" + hash.result().toHex();
        } else {
            description = "other";
        }
        m_entries.insert(path, description);
    }
}

QStringList TreeSnapshot::vanishedIn(const TreeSnapshot& later) const
{
    QStringList paths;
    // The map is sorted by key, so the paths come out in order.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (!later.m_entries.contains(it.key()))
            paths.append(it.key());
    return paths;
}

QStringList TreeSnapshot::changedIn(const TreeSnapshot& later) const
{
    QStringList paths;
    for (auto it = later.m_entries.cbegin(); it != later.m_entries.cend(); ++it) {
        const auto before = m_entries.constFind(it.key());
        // Kind and content share one description, so a folder replaced by a file differs too:
        // "dir" against "file:" and a hash.
        if (before == m_entries.cend() || *before != *it)
            paths.append(it.key());
    }
    return paths;
}
