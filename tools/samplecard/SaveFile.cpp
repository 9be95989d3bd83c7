/*
 * Each step runs only if the one before it succeeded, and the first failure ends the call with
 * false and one message naming the path.
 */
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool saveFile(const QString& path, const QByteArray& bytes, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return false;
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot create its folder"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size())
        return fail(file.errorString());
    // QFile buffers writes, so a full disk may show only here.
    if (!file.flush())
        return fail(file.errorString());
    return true;
}
