#include "state/FolderCard.h"

#include <QFileInfo>

std::optional<CardInfo> FolderCard::cardFor(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return std::nullopt;
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    // The root folder has no last component; it is named by its path.
    const QString name = QFileInfo(canonical).fileName();
    return CardInfo{canonical, canonical, name.isEmpty() ? canonical : name};
}
