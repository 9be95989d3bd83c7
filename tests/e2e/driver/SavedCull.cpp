/*
 * Turns a volume's identifier into the name of its saved file and loads such a file back into a
 * plain struct. The two functions are independent: read takes a complete path, so the caller joins
 * the folder and the name.
 */
#include "SavedCull.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString SavedCull::fileName(const QString& volumeUUID)
{
    return QString::fromLatin1(QCryptographicHash::hash(volumeUUID.toUtf8(), QCryptographicHash::Sha256).toHex())
         + QStringLiteral(".json");
}

std::optional<SavedCull> SavedCull::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonObject object = document.object();
    // Unparsable JSON yields an empty object and so fails here too, whereas a missing volumeUUID
    // is accepted and stays empty.
    if (!object.value(QStringLiteral("rejectedIDs")).isArray() || !object.value(QStringLiteral("currentIndex")).isDouble())
        return std::nullopt;
    SavedCull cull;
    cull.volumeUUID = object.value(QStringLiteral("volumeUUID")).toString();
    for (const QJsonValue& id : object.value(QStringLiteral("rejectedIDs")).toArray())
        cull.rejectedIDs.insert(id.toString());
    cull.currentIndex = qint64(object.value(QStringLiteral("currentIndex")).toDouble());
    return cull;
}
