#include "delete/ExactPath.h"

#include <QFile>
#include <algorithm>

namespace {

// ASCII converts exactly both ways; it is what cameras write, and it skips the round trip.
bool isAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

}

namespace ExactPath {

// Through QFile's own conversions, the ones every other file access in the program makes, so that
// a path that passes here reaches the same entry wherever it is opened.
std::optional<QByteArray> encode(const QString& path)
{
    QByteArray bytes = QFile::encodeName(path);
    if (!isAscii(path) && QFile::decodeName(bytes) != path)
        return std::nullopt;
    return bytes;
}

std::optional<QString> decode(const QByteArray& path)
{
    QString text = QFile::decodeName(path);
    if (!isAscii(path) && QFile::encodeName(text) != path)
        return std::nullopt;
    return text;
}

}
