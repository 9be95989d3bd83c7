#pragma once

#include <QString>

// Text order of ids and names: code-point order after NFC normalisation. QString::compare orders
// UTF-16 code units, which puts characters outside the BMP before U+E000..U+FFFF; this does not.
namespace TextOrder {
int compare(QStringView a, QStringView b);
inline bool less(QStringView a, QStringView b) { return compare(a, b) < 0; }
// Full Unicode upper-case mapping (ß becomes SS).
QString upper(QStringView text);
// Appends the upper-cased text to out; the ASCII names cameras write take a fast path.
void appendUpper(QString& out, QStringView text);
}
