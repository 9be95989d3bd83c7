#include "media/TextOrder.h"

#include <QByteArray>
#include <cstring>

namespace {

bool isAscii(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// ASCII characters are starters that nothing before them combines with.
bool endsOrAsciiAt(QStringView s, qsizetype i)
{
    return i >= s.size() || s[i].unicode() < 0x80;
}

}

namespace TextOrder {

int compare(QStringView a, QStringView b)
{
    // Camera names are ASCII, where UTF-16 order is already code-point order and NFC changes nothing:
    // walk the common ASCII prefix and decide at the first difference while both sides are ASCII.
    // A differing letter decides only when what follows it on both sides is ASCII too (or nothing):
    // a combining mark after it (e + U+0301) would make it another letter (é) under NFC.
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype i = 0;
    for (; i < common; ++i) {
        const char16_t ca = a[i].unicode();
        const char16_t cb = b[i].unicode();
        if (ca >= 0x80 || cb >= 0x80)
            break;
        if (ca != cb) {
            if (!endsOrAsciiAt(a, i + 1) || !endsOrAsciiAt(b, i + 1))
                break;
            return ca < cb ? -1 : 1;
        }
    }
    if (i == common && isAscii(a.mid(i)) && isAscii(b.mid(i)))
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    // UTF-8 byte order equals code-point order.
    const QByteArray ua = a.toString().normalized(QString::NormalizationForm_C).toUtf8();
    const QByteArray ub = b.toString().normalized(QString::NormalizationForm_C).toUtf8();
    const int byBytes = std::memcmp(ua.constData(), ub.constData(), size_t(std::min(ua.size(), ub.size())));
    if (byBytes != 0)
        return byBytes;
    return ua.size() < ub.size() ? -1 : (ua.size() > ub.size() ? 1 : 0);
}

QString upper(QStringView text)
{
    QString out;
    appendUpper(out, text);
    return out;
}

void appendUpper(QString& out, QStringView text)
{
    if (!isAscii(text)) {
        out += text.toString().toUpper();
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + text.size());
    QChar* dst = out.data() + start;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        *dst++ = QChar(u >= 'a' && u <= 'z' ? char16_t(u - 32) : u);
    }
}

}
