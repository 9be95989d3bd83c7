#include "delete/ExactPath.h"

#include <QFile>

namespace ExactPath {

// Through QFile's own conversions, the ones every other file access in the program makes, so that
// a path that passes here reaches the same entry wherever it is opened.
std::optional<QByteArray> encode(const QString& path)
{
    QByteArray bytes = QFile::encodeName(path);
    if (QFile::decodeName(bytes) != path)
        return std::nullopt;
    return bytes;
}

std::optional<QString> decode(const QByteArray& path)
{
    QString text = QFile::decodeName(path);
    if (QFile::encodeName(text) != path)
        return std::nullopt;
    return text;
}

}
