#include "TextOrder.h"

#include <QByteArray>
#include <cstring>

namespace {

bool isAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

}

namespace TextOrder {

int compare(const QString& a, const QString& b)
{
    // Camera names are ASCII, where UTF-16 order is already code-point order and NFC changes nothing.
    if (isAscii(a) && isAscii(b))
        return a.compare(b, Qt::CaseSensitive);
    // UTF-8 byte order equals code-point order.
    const QByteArray ua = a.normalized(QString::NormalizationForm_C).toUtf8();
    const QByteArray ub = b.normalized(QString::NormalizationForm_C).toUtf8();
    const int common = std::min(ua.size(), ub.size());
    const int byBytes = std::memcmp(ua.constData(), ub.constData(), size_t(common));
    if (byBytes != 0)
        return byBytes;
    return ua.size() < ub.size() ? -1 : (ua.size() > ub.size() ? 1 : 0);
}

QString upper(const QString& text)
{
    return text.toUpper();
}

}
