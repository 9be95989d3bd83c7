#include "delete/ListingError.h"

#include <cerrno>
#include <cstring>

QString ListingError::reason() const
{
    QString text = QString::fromLocal8Bit(std::strerror(code));
    // strerror writes a sentence of its own ("Permission denied"); here it follows a colon.
    if (text.size() > 1 && text[0].isUpper() && text[1].isLower())
        text[0] = text[0].toLower();
    return text;
}

bool ListingError::isPermission() const { return code == EACCES || code == EPERM; }
