/*
 * Lists a card's root, its DCIM folder and the folders directly in that, then reads the identity
 * of each, for comparing two moments.
 */
#include "state/CardStamp.h"

#include <QDir>

CardStamp CardStamp::read(const QString& volumeURL, const FileManager& fileManager)
{
    CardStamp stamp;
    const QString dcim = QDir(volumeURL).filePath(QStringLiteral("DCIM"));
    // Sorting the names below keeps unchanged folders in the same order.
    stamp.folders = {volumeURL, dcim};
    // Hidden folders are left out, as the scan leaves them out.
    for (const QString& name : QDir(dcim).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        stamp.folders.append(dcim + QLatin1Char('/') + name);
    for (const QString& folder : std::as_const(stamp.folders))
        stamp.identities.append(fileManager.fileIdentity(folder));
    return stamp;
}
