/*
 * Turns a folder path into a card. Links are resolved first, so one folder reached by two paths
 * gets the same key.
 */
#include "state/FolderCard.h"

#include <QFile>
#include <QFileInfo>
#include <sys/statvfs.h>

namespace {

bool isDcimFolder(const QString& canonical)
{
    return QFileInfo(canonical).fileName().compare(QLatin1String("DCIM"), Qt::CaseInsensitive) == 0 &&
           !QFileInfo(canonical + QLatin1String("/DCIM")).isDir();
}

}

std::optional<CardInfo> FolderCard::cardFor(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return std::nullopt;
    QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    // A path ending in card/DCIM becomes card, unless card/DCIM/DCIM is a folder too.
    if (isDcimFolder(canonical))
        canonical = QFileInfo(canonical).path();
    // The root folder has no last component; it is named by its path.
    const QString name = QFileInfo(canonical).fileName();
    CardInfo card{canonical, canonical, name.isEmpty() ? canonical : name};
    card.locked = isReadOnly(canonical);
    return card;
}

bool FolderCard::isReadOnly(const QString& path)
{
    struct statvfs fs {};
    // The flags are looked at only after statvfs succeeded; a failure reads as writable.
    return ::statvfs(QFile::encodeName(path).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}
